// The program's entry point, which every start-up calls: options where the
// platform takes them, the banner, argument checks, then the command
// sequence.
#include "app/command_sequence.h"
#include "app/exits.h"
#include "app/options.h"
#include "app/texts.h"
#include "clib/clib.h"
#include "exit_statuses.h"
#include "platform/os.h"
#include "serial/com.h"

namespace {
// The DOS command's usage message, for a wrong argument count and a first
// argument with no number.
[[noreturn]] void dos_usage() {
    clib::eprintf(DOS_USAGE);
    end_refused();
}

// The port number in argument, after "COM" in any case where the driver
// gives no port a COMn name of its own, so that COM1 to COM4 name ports 1
// to 4 on DOS and Linux as they do on Windows (where the driver has taken
// every COMn name it opens before this). The DOS command reads the number
// as "%d" does, up to its first non-digit, as batch files have had it; a
// tool takes digits alone. False when there is no number.
bool read_port_number(const char* argument, int16_t& port_number) {
    if constexpr (COM_HIGHEST_NUMBERED_NAME == 0) {
        if ((argument[0] | 0x20) == 'c' && (argument[1] | 0x20) == 'o' && (argument[2] | 0x20) == 'm') argument += 3;
    }
    if constexpr (TOOL_COMMAND)
        return read_port_digits(argument, port_number);
    else
        return clib::sscanf(argument, "%d", &port_number) == 1;
}
}  // namespace

void program_main(int argc, char** argv) {
    // A break from the first console write on is the program's own: it ends
    // the run with status 3, never through the system's break exit (status 0
    // on DOS, which a batch file would read as sent).
    break_handler_install();
    // A Linux or Windows tool answers its options, and shows its banner only
    // once the port is open; the DOS command's banner comes first in every
    // outcome.
    if constexpr (TOOL_COMMAND)
        argc = take_options(argc, argv);
    else
        clib::printf(BANNER);
    check_break_before_open();
    // One argument, the port; the DOS command allows a second one and
    // ignores it, as batch files have had it.
    if constexpr (TOOL_COMMAND) {
        if (argc != 2) operand_count_error(argc, argv);
    } else if (argc != 2 && argc != 3) {
        dos_usage();
    }
    // "MORVANTE /?", as DOS's own commands take it: the short help.
    if constexpr (!TOOL_COMMAND) {
        if (argv[1][0] == '/' && argv[1][1] == '?' && argv[1][2] == '\0') {
            clib::printf(DOS_HELP);
            clib::exit(EXIT_ANSWERED);
        }
    }

    // A driver whose system names its ports also takes a name in place of
    // the number: a device file ("/dev/ttyUSB0") on Linux, "COM7" on Windows.
    // A tool warns first of a port that is a system console.
    if (com_names_port(argv[1])) {
        if constexpr (TOOL_COMMAND) warn_of_console(argv[1], false, com_system_console_path(argv[1]));
        run_command_sequence_on_device(argv[1]);
    }

    // A first argument with no number, and no port name, is an error too:
    // the port number would have no value.
    int16_t port_number = 0;
    const bool has_number = read_port_number(argv[1], port_number);
    const bool in_range = has_number && port_number >= 1 && port_number <= 4;
    if (!in_range) {
        if constexpr (TOOL_COMMAND) port_error(argv[1], has_number, port_number);
        if (!has_number) dos_usage();
        clib::eprintf(DOS_OUT_OF_RANGE);
        end_refused();
    }
    if constexpr (TOOL_COMMAND) warn_of_console(argv[1], true, com_system_console(port_number - 1));
    run_command_sequence(port_number);
}
