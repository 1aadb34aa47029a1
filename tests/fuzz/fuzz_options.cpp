// The Linux and Windows command line over any argument vector: the
// program's own entry point (app/main.cpp with app/options.cpp) on a fake
// system and a fake driver, judged against a small model of the command line
// written here from its help text: the options up to "--", the first one
// deciding, a long one by any beginning of its word that no other shares;
// one operand; a port named as the driver names one, or a number 1 to 4 of
// decimal digits alone, after "COM" where the driver has no COMn names.
//
// The input's first byte sets the fake system: bit 0, every console write
// fails; bits 1-2, how many ports the driver lists. The rest is argv[1] on,
// one argument between two NULs.
//
// Built twice, on the Linux conventions and driver, and on the Windows ones
// (with fake_win32_names.cpp for the driver's port names).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "app/command_sequence.h"
#include "app/texts.h"
#include "platform/os.h"
#include "serial/com.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// The fake system: what the program wrote, the driver calls it made, and
// how it ended.
struct ProgramExit {
    int status;
};

struct System {
    bool writes_fail = false;
    int ports = 0;
    bool written = false;
    std::string console;
    std::string errors;
    std::string calls;  // the driver's operations, in order
    std::string device;
};
System sys;

const char* const REFUSAL = "refused by the fuzz target";

}  // namespace

void console_write(const char* bytes, uint16_t length) {
    sys.console.append(bytes, length);
    sys.written = true;
}
void error_write(const char* bytes, uint16_t length) { sys.errors.append(bytes, length); }
const char* console_write_error() { return sys.writes_fail && sys.written ? "fake write error" : nullptr; }
void program_exit(uint8_t status) { throw ProgramExit{status}; }
// The run never gets past a refused open, so it never pauses.
void pause_ms(uint16_t) { fuzz::fail("pause_ms called"); }
void timeline_start() { fuzz::fail("timeline_start called"); }
void pause_until(uint16_t) { fuzz::fail("pause_until called"); }
void run_priority_raise() { fuzz::fail("run_priority_raise called"); }
void break_handler_install() {}
void break_handler_remove() {}
void critical_error_handler_install() {}
void critical_error_handler_remove() {}

// The fake driver: every open is refused, and the list has sys.ports lines.
// Port 1, and a name with "console" in it, are a system console.
int16_t com_open(int16_t index) {
    sys.calls += "open(" + std::to_string(index) + ") ";
    sys.device = "fake port " + std::to_string(index);
    return 1;
}
int16_t com_open_path(const char* path) {
    sys.calls += "open_path(" + std::string(path) + ") ";
    sys.device = path;
    return 1;
}
void com_close() { sys.calls += "close() "; }
void com_set_line(uint16_t, int16_t) { fuzz::fail("com_set_line after a refused open"); }
void com_flush() { fuzz::fail("com_flush after a refused open"); }
void com_put_byte(int16_t) { fuzz::fail("com_put_byte after a refused open"); }
bool com_is_open() { return false; }
int16_t com_unsent() { return 0; }
const char* com_device_name() { return sys.device.c_str(); }
const char* com_error() { return REFUSAL; }
const char* com_open_advice() { return nullptr; }
bool com_not_a_port() { return false; }
const char* com_system_console(int16_t index) { return index == 0 ? "fakecon" : nullptr; }
const char* com_system_console_path(const char* path) { return strstr(path, "console") ? "fakecon" : nullptr; }
int com_list_ports(void (*line)(const char* text)) {
    for (int i = 0; i < sys.ports; ++i) line(("fake port " + std::to_string(i) + "  what it is").c_str());
    return sys.ports;
}

namespace {

struct Outcome {
    int status;
    std::string console;
    std::string errors;
    std::string calls;
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// The long options' words, as --help lists them.
const std::vector<std::string> LONG_WORDS = {"help", "version", "list"};

// What a "--" option names: its word whole, or else every word it begins.
std::vector<std::string> long_words_named(const std::string& option) {
    const std::string word = option.substr(2);
    for (const std::string& w : LONG_WORDS)
        if (w == word) return {w};
    std::vector<std::string> named;
    for (const std::string& w : LONG_WORDS)
        if (w.compare(0, word.size(), word) == 0) named.push_back(w);
    return named;
}

// --help: the program's text with this system's facts in it, filled in
// by the host's snprintf.
std::string help_text() {
    const char* const options = PLATFORM_SLASH_HELP ? TOOL_HELP_OPTIONS.with_slash : TOOL_HELP_OPTIONS.without_slash;
    const int pause_after_first = SECOND_PACKET_AT;
    const int pause_after_second = THIRD_PACKET_AT - SECOND_PACKET_AT;
    std::vector<char> text(4096);
    const int length = snprintf(text.data(), text.size(), TOOL_HELP, pause_after_first, pause_after_second,
                                PLATFORM_PORT_HELP, options, PLATFORM_STATUS_HELP, PLATFORM_HELP_END);
    if (length < 0 || static_cast<size_t>(length) >= text.size()) fuzz::fail("the help does not fit");
    return std::string(text.data(), static_cast<size_t>(length));
}

// What the command line's rules say the program does with args (argv[1]
// on), on a system with ports ports and console writes that fail or not.
Outcome model(const std::vector<std::string>& args, int ports, bool writes_fail) {
    const std::string usage = TOOL_TRY_HELP;
    const std::string write_error = "morvante: write error: fake write error\n";
    // Options are "-" or "--" and a letter, and "/?" where it asks for
    // help; "--" ends them, and everything else is an operand.
    std::string option;
    std::vector<std::string> operands;
    bool options_ended = false;
    for (const std::string& a : args) {
        if (!options_ended && a == "--") {
            options_ended = true;
            continue;
        }
        const bool is_option = !options_ended && ((a.size() >= 2 && a[0] == '-' && is_letter(a[1])) ||
                                                  (a.size() >= 3 && a[0] == '-' && a[1] == '-' && is_letter(a[2])) ||
                                                  (PLATFORM_SLASH_HELP && a == "/?"));
        if (!is_option)
            operands.push_back(a);
        else if (option.empty())
            option = a;
    }
    if (!option.empty()) {
        std::string text;
        std::string named = option;
        if (option[1] == '-') {
            const std::vector<std::string> words = long_words_named(option);
            if (words.size() > 1) {
                std::string them;
                for (const std::string& w : words) them += (them.empty() ? "--" : ", --") + w;
                return {1, "", "morvante: option '" + option + "' is ambiguous (" + them + ")\n" + usage, ""};
            }
            if (words.size() == 1) named = "--" + words[0];
        }
        if (named == "--help" || named == "-h" || (PLATFORM_SLASH_HELP && named == "/?")) {
            text = help_text();
        } else if (named == "--version") {
            text = TOOL_VERSION;
        } else if (named == "--list" || named == "-l") {
            // It takes no operand: one is a usage error, before any listing.
            if (!operands.empty()) return {1, "", "morvante: extra operand '" + operands[0] + "'\n" + usage, ""};
            if (ports == 0) return {2, "", "morvante: no serial ports found\n", ""};
            for (int i = 0; i < ports; ++i) text += "fake port " + std::to_string(i) + "  what it is\n";
        } else if (option.size() == 2) {
            return {1, "", "morvante: invalid option -- '" + option.substr(1) + "'\n" + usage, ""};
        } else {
            return {1, "", "morvante: unrecognized option '" + option + "'\n" + usage, ""};
        }
        if (writes_fail) return {1, text, write_error, ""};
        return {0, text, "", ""};
    }
    if (operands.empty()) return {1, "", "morvante: missing port\n" + usage, ""};
    if (operands.size() > 1) return {1, "", "morvante: extra operand '" + operands[1] + "'\n" + usage, ""};
    const std::string& port = operands[0];
    const std::string refused = "': " + std::string(REFUSAL) + "\n";
    // A port that is a system console is warned of before its open.
    const std::string warning = " is a system console (fakecon): its messages share the line\n";
    if (com_names_port(port.c_str())) {
        const std::string warned =
            port.find("console") != std::string::npos ? "morvante: warning: " + port + warning : "";
        return {2, "", warned + "morvante: cannot open '" + port + refused, "open_path(" + port + ") "};
    }
    // Digits alone, after "COM" in any case where no port has a COMn name.
    std::string digits = port;
    if (COM_HIGHEST_NUMBERED_NAME == 0 && port.size() >= 3 && (port[0] | 0x20) == 'c' && (port[1] | 0x20) == 'o' &&
        (port[2] | 0x20) == 'm')
        digits = port.substr(3);
    if (!is_digits(digits)) return {1, "", "morvante: invalid port '" + port + "' (" + PLATFORM_PORT_FORMS + ")\n", ""};
    const std::string significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    const long number = significant.size() > 6 ? 1000000 : atol(significant.c_str());
    if (number >= 1 && number <= 4) {
        const std::string index = std::to_string(number - 1);
        const std::string warned = number == 1 ? "morvante: warning: port " + port + warning : "";
        return {2, "", warned + "morvante: cannot open 'fake port " + index + refused, "open(" + index + ") close() "};
    }
    std::string errors = "morvante: port " + port + " is out of range (" + PLATFORM_PORT_FORMS + ")\n";
    if (number > 4 && number <= COM_HIGHEST_NUMBERED_NAME)
        errors += "morvante: ports above 4 are given by name: morvante COM" + std::to_string(number) + "\n";
    return {1, "", errors, ""};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    sys = System{};
    sys.writes_fail = data[0] & 1;
    sys.ports = (data[0] >> 1) & 3;
    std::vector<std::string> args;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (size_t start = 0; start <= rest.size();) {
        const size_t end = std::min(rest.find('\0', start), rest.size());
        args.push_back(rest.substr(start, end - start));
        start = end + 1;
    }

    // Each argument in a block of its own and argv exactly argc + 1 long, so
    // that AddressSanitizer stops a read past either.
    std::vector<std::unique_ptr<char[]>> texts;
    const int argc = static_cast<int>(args.size()) + 1;
    std::unique_ptr<char*[]> argv(new char*[argc + 1]);
    texts.emplace_back(new char[sizeof "morvante"]);
    memcpy(texts.back().get(), "morvante", sizeof "morvante");
    argv[0] = texts.back().get();
    for (size_t i = 0; i < args.size(); ++i) {
        texts.emplace_back(new char[args[i].size() + 1]);
        memcpy(texts.back().get(), args[i].c_str(), args[i].size() + 1);
        argv[i + 1] = texts.back().get();
    }
    argv[argc] = nullptr;

    int status = -1;
    try {
        program_main(argc, argv.get());
    } catch (const ProgramExit& e) {
        status = e.status;
    }

    std::string what = "morvante";
    for (const std::string& a : args) what += " '" + fuzz::escaped(a) + "'";
    if (sys.writes_fail) what += " (writes failing)";
    what += " with " + std::to_string(sys.ports) + " ports";
    const Outcome expected = model(args, sys.ports, sys.writes_fail);
    fuzz::expect_same(what + ": the status", status, expected.status);
    fuzz::expect_same(what + ": standard output", sys.console, fuzz::console_text(expected.console, CONSOLE_CR_LF));
    fuzz::expect_same(what + ": standard error", sys.errors, fuzz::console_text(expected.errors, CONSOLE_CR_LF));
    fuzz::expect_same(what + ": the driver's calls", sys.calls, expected.calls);
    return 0;
}
