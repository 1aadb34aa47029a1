#include "tests/dos/tool_text.h"

bool parse_unsigned(const char* text, int max_digits, uint32_t& value) {
    if (*text == '\0') return false;
    uint32_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || p - text >= max_digits) return false;
        v = v * 10 + static_cast<uint32_t>(*p - '0');
    }
    value = v;
    return true;
}

const char* decimal(uint32_t value, char (&text)[11]) {
    char* p = &text[10];
    *p = '\0';
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return p;
}
