#include <stdarg.h>

#include "clib.h"
#include "platform.h"

namespace clib {

namespace {

// Output is gathered here and handed to DOS when full and at the end of
// each call.
struct TextOut {
    char buffer[64];
    uint16_t used = 0;
    int count = 0;

    void flush() {
        if (used) dos_write_stdout(buffer, used);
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

void put_decimal(TextOut& out, int16_t value) {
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

}  // namespace

int printf(const char* format, ...) {
    TextOut out;
    va_list args;
    va_start(args, format);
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
    va_end(args);
    out.flush();
    return out.count;
}

}  // namespace clib
