// clib's formatted output: one formatter, which printf and eprintf each
// hand the writer of their stream.
#include <stdarg.h>

#include "clib/clib.h"
#include "platform/os.h"

namespace clib {

namespace {

// Where the text goes: console_write or error_write (platform/os.h).
using Writer = void (*)(const char* bytes, uint16_t length);

// Output is gathered here and handed to write when full and at the end of
// each call.
struct TextOut {
    Writer write;
    char buffer[64];
    uint16_t used = 0;
    int count = 0;

    explicit TextOut(Writer writer) : write(writer) {}
    void flush() {
        if (used) write(buffer, used);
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

// The text of format with its conversions, written through write.
int format_to(Writer write, const char* format, va_list args) {
    TextOut out(write);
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

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = format_to(console_write, format, args);
    va_end(args);
    return count;
}

int eprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = format_to(error_write, format, args);
    va_end(args);
    return count;
}

}  // namespace clib
