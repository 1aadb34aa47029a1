#include "app/options.h"

#include "app/command_sequence.h"
#include "app/exit_status.h"
#include "clib/clib.h"
#include "platform/os.h"
#include "serial/com.h"

namespace {
using clib::same_text;

// "-h", "--help" and "-Z" are options, and "/?" where the platform takes it;
// "-1", "--5", "-", "--" and "/dev/ttyS0" are not.
bool is_option(const char* argument) {
    if (PLATFORM_SLASH_HELP && same_text(argument, "/?")) return true;
    if (argument[0] != '-') return false;
    const char c = argument[1] == '-' ? argument[2] : argument[1];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// what, argument and after make one line, followed by where help is.
[[noreturn]] void usage_error(const char* what, const char* argument, const char* after) {
    clib::eprintf("morvante: %s%s%s\n%s", what, argument, after, PLATFORM_USAGE_TEXT);
    end_refused();
}

// Once a text the user asked for is out: a write the system refused or cut
// short means the user did not get it.
[[noreturn]] void end_answered(int status) {
    if (const char* reason = console_write_error()) {
        clib::eprintf("morvante: write error: %s\n", reason);
        status = EXIT_UNWRITTEN;
    }
    clib::exit(status);
}

void port_line(const char* text) { clib::printf("%s\n", text); }

// The first option decides, with the first operand (null where there is
// none): only --help and --version take one and ignore it, as GNU tools do.
[[noreturn]] void answer(const char* option, const char* operand) {
    if (same_text(option, "--help") || same_text(option, "-h") || same_text(option, "/?")) {
        clib::printf("%s", PLATFORM_HELP_TEXT);
        end_answered(EXIT_ANSWERED);
    }
    if (same_text(option, "--version")) {
        clib::printf("%s", PLATFORM_VERSION_TEXT);
        end_answered(EXIT_ANSWERED);
    }
    if (same_text(option, "--list") || same_text(option, "-l")) {
        if (operand) usage_error("extra operand '", operand, "'");
        if (com_list_ports(port_line) > 0) end_answered(EXIT_ANSWERED);
        clib::eprintf("morvante: no serial ports found\n");
        clib::exit(EXIT_NO_PORT);
    }
    // As GNU tools say it: a single letter, or a word.
    if (option[1] != '-' && option[2] == '\0') usage_error("invalid option -- '", option + 1, "'");
    usage_error("unrecognized option '", option, "'");
}
}  // namespace

int take_options(int argc, char** argv) {
    const char* first_option = nullptr;
    bool options_ended = false;
    int count = 1;
    for (int i = 1; i < argc; ++i) {
        if (!options_ended && same_text(argv[i], "--")) {
            options_ended = true;
        } else if (!options_ended && is_option(argv[i])) {
            if (!first_option) first_option = argv[i];
        } else {
            argv[count++] = argv[i];
        }
    }
    if (first_option) answer(first_option, count > 1 ? argv[1] : nullptr);
    argv[count] = nullptr;
    return count;
}

void operand_count_error(int argc, char** argv) {
    if (argc < 2) usage_error("missing port", "", "");
    usage_error("extra operand '", argv[3], "'");
}

void port_error(const char* argument, bool has_number, int16_t port_number) {
    if (has_number)
        clib::eprintf("morvante: port %s is out of range (%s)\n", argument, PLATFORM_PORT_FORMS);
    else
        clib::eprintf("morvante: invalid port '%s' (%s)\n", argument, PLATFORM_PORT_FORMS);
    // Where the ports above 4 go by name, the name that would do.
    if (has_number && port_number > 4 && port_number <= COM_HIGHEST_NUMBERED_NAME)
        clib::eprintf("morvante: ports above 4 are given by name: morvante COM%d\n", port_number);
    end_refused();
}
