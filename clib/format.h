// clib's formatted output, shared by printf (clib/printf.cpp) and eprintf
// (clib/eprintf.cpp), each instantiating it with its own writer. Not for
// use outside clib.
#ifndef MORVANTE_CLIB_FORMAT_H
#define MORVANTE_CLIB_FORMAT_H

#include <stdarg.h>
#include <stdint.h>

#include "platform/os.h"

// In an unnamed namespace: each of the two files gets its own copy, with
// internal linkage, which the compiler can fold into its one caller.
namespace clib {
namespace {

// Where the text goes: console_write or error_write.
using Writer = void (*)(const char* bytes, uint16_t length);

// Output is gathered here and handed to Write when full and at the end of
// each call.
template <Writer Write>
struct TextOut {
    char buffer[64];
    uint16_t used = 0;
    int count = 0;

    void flush() {
        if (used) Write(buffer, used);
        used = 0;
    }
    void raw(char c) {
        if (used == sizeof buffer) flush();
        buffer[used++] = c;
    }
    void put(char c) {
        ++count;
        if (c == '\n' && CONSOLE_CR_LF) raw('\r');  // the platform's text mode
        raw(c);
    }
};

template <Writer Write>
void put_decimal(TextOut<Write>& out, int16_t value) {
    // Work with the negative magnitude so that -32768 needs no special case.
    char digits[6];
    int n = 0;
    int32_t v = value;
    if (v < 0) out.put('-');
    if (v > 0) v = -v;
    do {
        digits[n++] = static_cast<char>('0' - v % 10);
        v /= 10;
    } while (v != 0);
    while (n) out.put(digits[--n]);
}

// The text of format with its conversions, written through Write.
template <Writer Write>
int format_to(const char* format, va_list& args) {
    TextOut<Write> out;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        switch (p[1]) {
            case 'd':
                put_decimal(out, static_cast<int16_t>(va_arg(args, int)));
                ++p;
                break;
            case 's':
                for (const char* s = va_arg(args, const char*); *s; ++s) out.put(*s);
                ++p;
                break;
            case '%':
                out.put('%');
                ++p;
                break;
            default:
                out.put('%');  // not a conversion this library knows
                break;
        }
    }
    out.flush();
    return out.count;
}

}  // namespace
}  // namespace clib

#endif
