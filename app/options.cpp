#include "app/options.h"

#include "app/command_sequence.h"
#include "app/exits.h"
#include "app/texts.h"
#include "clib/clib.h"
#include "exit_statuses.h"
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

// The error's line, argument in it, followed by where help is.
[[noreturn]] void usage_error(UsageError error, const char* argument) {
    clib::eprintf(TOOL_USAGE_ERROR, error.before, argument, error.after, TOOL_TRY_HELP);
    end_refused();
}

// Once a text the user asked for is out: a write the system refused or cut
// short means the user did not get it.
[[noreturn]] void end_answered(int status) {
    if (const char* reason = console_write_error()) {
        clib::eprintf(TOOL_WRITE_ERROR, reason);
        status = EXIT_UNWRITTEN;
    }
    clib::exit(status);
}

void port_line(const char* text) { clib::printf(TOOL_PORT_LINE, text); }

// What an option asks for. The long ones are named by their words, which
// GNU tools let the user shorten to any beginning that no other word shares
// ("--ver", "--li"): this list's order is the requests'.
enum Request { HELP, VERSION, LIST };
constexpr const char* LONG_OPTIONS[] = {"help", "version", "list"};
constexpr int LONG_OPTION_COUNT = sizeof LONG_OPTIONS / sizeof LONG_OPTIONS[0];

// Whether two of the long options begin alike: then "--" and their shared
// beginning would name more than one, and that needs an error of its own.
constexpr bool long_options_share_a_beginning() {
    for (int i = 0; i < LONG_OPTION_COUNT; ++i)
        for (int j = i + 1; j < LONG_OPTION_COUNT; ++j)
            if (LONG_OPTIONS[i][0] == LONG_OPTIONS[j][0]) return true;
    return false;
}
static_assert(!long_options_share_a_beginning(), "every beginning of a long option names one option at most");

// The request option makes: a Request, or clib::NO_WORD for an option that
// asks for nothing known.
int request_of(const char* option) {
    if (option[0] == '-' && option[1] == '-') return clib::word_named(option + 2, LONG_OPTIONS, LONG_OPTION_COUNT);
    if (same_text(option, "-h") || same_text(option, "/?")) return HELP;
    if (same_text(option, "-l")) return LIST;
    return clib::NO_WORD;
}

// --help: the tools' text with this system's facts in it.
void write_help() {
    clib::printf(TOOL_HELP, SECOND_PACKET_AT, THIRD_PACKET_AT - SECOND_PACKET_AT, PLATFORM_PORT_HELP,
                 PLATFORM_SLASH_HELP ? TOOL_HELP_OPTIONS.with_slash : TOOL_HELP_OPTIONS.without_slash,
                 PLATFORM_STATUS_HELP, PLATFORM_HELP_END);
}

// The first option decides, with the first operand (null where there is
// none): only --help and --version take one and ignore it, as GNU tools do.
[[noreturn]] void answer(const char* option, const char* operand) {
    const int request = request_of(option);
    if (request == HELP) {
        write_help();
        end_answered(EXIT_ANSWERED);
    }
    if (request == VERSION) {
        clib::printf(TOOL_VERSION);
        end_answered(EXIT_ANSWERED);
    }
    if (request == LIST) {
        if (operand) usage_error(TOOL_EXTRA_OPERAND, operand);
        if (com_list_ports(port_line) > 0) end_answered(EXIT_ANSWERED);
        clib::eprintf(TOOL_NO_PORTS);
        clib::exit(EXIT_NO_PORT);
    }
    if (option[1] != '-' && option[2] == '\0') usage_error(TOOL_INVALID_OPTION, option + 1);
    usage_error(TOOL_UNRECOGNIZED_OPTION, option);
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
    if (argc < 2) usage_error(TOOL_MISSING_PORT, "");
    usage_error(TOOL_EXTRA_OPERAND, argv[2]);
}

bool read_port_digits(const char* digits, int16_t& port_number) {
    if (*digits == '\0') return false;
    int16_t number = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Above 999 a number names no port and no port's name (COM255 is
        // the highest): 1000 stands for all of them, so none wraps.
        number = number >= 100 ? 1000 : static_cast<int16_t>(number * 10 + (*p - '0'));
    }
    port_number = number;
    return true;
}

void warn_of_console(const char* argument, bool by_number, const char* console) {
    if (!console) return;
    clib::eprintf(TOOL_CONSOLE_WARNING, by_number ? TOOL_CONSOLE_PORT_NUMBER : "", argument, console);
}

void port_error(const char* argument, bool has_number, int16_t port_number) {
    clib::eprintf(has_number ? TOOL_PORT_OUT_OF_RANGE : TOOL_INVALID_PORT, argument, PLATFORM_PORT_FORMS);
    // Where the ports above 4 go by name, the name that would do.
    if (has_number && port_number > 4 && port_number <= COM_HIGHEST_NUMBERED_NAME)
        clib::eprintf(TOOL_PORT_BY_NAME, port_number);
    end_refused();
}
