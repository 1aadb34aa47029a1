// clib's printf and eprintf against the host C library's snprintf: for any
// format and arguments, byte for byte the same text, and the same count.
//
// The input is the format, a NUL, then the arguments, one field each, the
// fields apart by NULs: "%d" takes its field as a decimal number (any 32-bit
// int: the field's value, wrapped), "%s" takes the field's text. clib's "%d"
// prints an int as 16-bit, as the host's "%hd" does; a '%' before anything
// but 'd', 's' or '%' is printed as it stands, which the host writes "%%".
// The first six conversions are taken; the format ends before a seventh.
//
// Built twice: on the Linux conventions (lines end LF) and on DOS's, where
// each "\n" leaves as CR LF, which the expected text then gets too.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "clib/clib.h"
#include "platform/os.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string console;
std::string errors;
}  // namespace

void console_write(const char* bytes, uint16_t length) { console.append(bytes, length); }
void error_write(const char* bytes, uint16_t length) { errors.append(bytes, length); }

namespace {

constexpr size_t MAX_CONVERSIONS = 6;

struct Argument {
    bool is_text;
    int number;
    const char* text;
};

// call(args...) with each argument typed as its conversion takes it.
template <typename Call, typename... Args>
int call_with(const Call& call, const Argument* arguments, size_t count, Args... args) {
    if constexpr (sizeof...(Args) < MAX_CONVERSIONS) {
        if (count > 0) {
            if (arguments->is_text) return call_with(call, arguments + 1, count - 1, args..., arguments->text);
            return call_with(call, arguments + 1, count - 1, args..., arguments->number);
        }
    }
    return call(args...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t format_end = input.find('\0');
    std::string format = input.substr(0, format_end);
    std::vector<std::string> fields;
    if (format_end != std::string::npos) {
        size_t start = format_end + 1;
        while (start <= input.size()) {
            const size_t end = std::min(input.find('\0', start), input.size());
            fields.push_back(input.substr(start, end - start));
            start = end + 1;
        }
    }

    // The host's format and the arguments, read from the format as the
    // conversions are defined, not as clib reads them.
    std::string host_format;
    std::vector<Argument> arguments;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            host_format += format[i];
            continue;
        }
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (next == 'd' || next == 's') {
            if (arguments.size() == MAX_CONVERSIONS) {
                format.resize(i);
                break;
            }
            static const std::string none;
            const std::string& field = arguments.size() < fields.size() ? fields[arguments.size()] : none;
            Argument a{next == 's', 0, nullptr};
            if (a.is_text) {
                a.text = field.c_str();
                host_format += "%s";
            } else {
                a.number = static_cast<int>(static_cast<uint32_t>(strtoll(field.c_str(), nullptr, 10)));
                host_format += "%hd";
            }
            arguments.push_back(a);
            ++i;
        } else if (next == '%') {
            host_format += "%%";
            ++i;
        } else {
            host_format += "%%";  // printed as it stands; the next byte is read on its own
        }
    }

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#pragma clang diagnostic ignored "-Wformat-security"
    const int expected_count =
        call_with([&](auto... args) { return snprintf(nullptr, 0, host_format.c_str(), args...); }, arguments.data(),
                  arguments.size());
    std::vector<char> text(static_cast<size_t>(expected_count) + 1);
    call_with([&](auto... args) { return snprintf(text.data(), text.size(), host_format.c_str(), args...); },
              arguments.data(), arguments.size());
    const std::string expected =
        fuzz::console_text(std::string(text.data(), static_cast<size_t>(expected_count)), CONSOLE_CR_LF);

    console.clear();
    errors.clear();
    const int printed = call_with([&](auto... args) { return clib::printf(format.c_str(), args...); }, arguments.data(),
                                  arguments.size());
    fuzz::expect_same("printf's text for \"" + fuzz::escaped(format) + "\"", console, expected);
    fuzz::expect_same("printf's count", printed, expected_count);
    fuzz::expect_same("printf's error text", errors, "");

    console.clear();
    const int eprinted = call_with([&](auto... args) { return clib::eprintf(format.c_str(), args...); },
                                   arguments.data(), arguments.size());
#pragma clang diagnostic pop
    fuzz::expect_same("eprintf's text for \"" + fuzz::escaped(format) + "\"", errors, expected);
    fuzz::expect_same("eprintf's count", eprinted, expected_count);
    fuzz::expect_same("eprintf's console text", console, "");
    return 0;
}
