// The program's entry point, which every start-up calls: options where the
// platform takes them, the banner, argument checks, then the command
// sequence.
#include "app/command_sequence.h"
#include "app/exit_status.h"
#include "clib/clib.h"
#include "platform/os.h"
#include "serial/com.h"
#include "version.h"

namespace {
constexpr int EXIT_ANSWERED = 0;  // --help or --version shown

void banner() { clib::printf("*****   MORVANTE ver " MORVANTE_VERSION "   *****\n"); }

[[noreturn]] void usage() {
    clib::eprintf("%s", PLATFORM_USAGE_TEXT);
    check_break_before_open();
    clib::exit(EXIT_USAGE);
}

// "-h" and "--help" are options; "-1", "--5" and "/dev/ttyS0" are not.
bool is_option(const char* argument) {
    if (argument[0] != '-') return false;
    const char c = argument[1] == '-' ? argument[2] : argument[1];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool same_text(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The first option, wherever it stands, decides: --help and --version
// answer before the banner; any other is a usage error.
void take_options(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!is_option(argv[i])) continue;
        if (same_text(argv[i], "--help") || same_text(argv[i], "-h")) {
            clib::printf("%s", PLATFORM_HELP_TEXT);
            clib::exit(EXIT_ANSWERED);
        }
        if (same_text(argv[i], "--version")) {
            clib::printf("%s", PLATFORM_VERSION_TEXT);
            clib::exit(EXIT_ANSWERED);
        }
        banner();
        usage();
    }
}
}  // namespace

void program_main(int argc, char** argv) {
    // A break from the first console write on is the program's own: it ends
    // the run with status 3, never through the system's break exit (status 0
    // on DOS, which a batch file would read as sent).
    break_handler_install();
    if (PLATFORM_OPTIONS) take_options(argc, argv);
    banner();
    check_break_before_open();
    // One argument, the port; a second one is allowed and ignored.
    if (argc != 2 && argc != 3) usage();

    // A driver whose system names its ports also takes a name in place of
    // the number: a device file ("/dev/ttyUSB0") on Linux, "COM7" on Windows.
    if (com_names_port(argv[1])) run_command_sequence_on_device(argv[1]);

    // A first argument with no number where the conversion starts, and no
    // port name ("COM1" but on Windows, "/?" but on Linux), is a usage error
    // too: the port number would have no value.
    int16_t port_number;
    if (clib::sscanf(argv[1], "%d", &port_number) != 1) usage();

    if (port_number > 4 || port_number < 1) {
        clib::eprintf("\nCOM port out of range, must be 1, 2, 3 or 4\n");
        check_break_before_open();
        clib::exit(EXIT_USAGE);
    }
    run_command_sequence(port_number);
}
