// The entry point: banner, argument checks, then the command sequence.
#include "clib.h"
#include "com.h"
#include "command_sequence.h"
#include "exit_status.h"
#include "platform.h"

namespace {
[[noreturn]] void usage() {
    clib::printf("\nDOS cmd format: 'MORVANTE p', p=Serial Port, 1 to 4");
    clib::printf("\n   such as 'MORVANTE 1'\n");
    check_break_before_open();
    clib::exit(EXIT_USAGE);
}
}  // namespace

int main(int argc, char** argv) {
    // A break from the first console write on is the program's own: it ends
    // the run with status 3, never through the system's break exit (status 0
    // on DOS, which a batch file would read as sent).
    break_handler_install();
    clib::printf("*****   MORVANTE ver 1.8   *****\n");
    check_break_before_open();
    // One argument, the port; a second one is allowed and ignored.
    if (argc != 2 && argc != 3) usage();

    // A driver whose system names its ports also takes a name in place of
    // the number: a device file ("/dev/ttyUSB0") on Linux, "COM7" on Windows.
    if (com_names_port(argv[1])) run_command_sequence_on_device(argv[1]);

    // A first argument with no number where the conversion starts ("COM1",
    // and "/?" where paths are not taken) is a usage error too: the port
    // number would have no value.
    int16_t port_number;
    if (clib::sscanf(argv[1], "%d", &port_number) != 1) usage();

    if (port_number > 4 || port_number < 1) {
        clib::printf("\nCOM port out of range, must be 1, 2, 3 or 4\n");
        check_break_before_open();
        clib::exit(EXIT_USAGE);
    }
    run_command_sequence(port_number);
}
