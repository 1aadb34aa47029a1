#include <stdarg.h>

#include "clib/clib.h"

namespace clib {

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at *text; false when there is none (the text is
// then left where the number would have begun).
bool scan_decimal(const char*& text, int16_t& value) {
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!is_digit(*p)) return false;
    int32_t magnitude = 0;
    for (; is_digit(*p); ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > 32768) magnitude = 32768;  // clamp: never wraps
    }
    if (negative)
        value = static_cast<int16_t>(-magnitude);
    else
        value = static_cast<int16_t>(magnitude > 32767 ? 32767 : magnitude);
    text = p;
    return true;
}
}  // namespace

int sscanf(const char* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int stored = 0;
    bool any_input = false;
    for (const char* f = format; *f; ++f) {
        if (is_space(*f)) {
            while (is_space(*text)) ++text;
            continue;
        }
        if (f[0] == '%' && f[1] == 'd') {
            ++f;
            while (is_space(*text)) ++text;
            if (*text) any_input = true;
            int16_t value;
            if (!scan_decimal(text, value)) break;
            *va_arg(args, int16_t*) = value;
            ++stored;
            continue;
        }
        if (*text) any_input = true;
        if (*text != *f) break;  // a literal in the format must match
        ++text;
    }
    va_end(args);
    return (stored == 0 && !any_input) ? -1 : stored;
}

}  // namespace clib
