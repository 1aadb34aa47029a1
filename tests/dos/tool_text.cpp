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

bool parse_hex(const char* text, int max_digits, uint32_t& value) {
    if (*text == '\0') return false;
    uint32_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (p - text >= max_digits) return false;
        const char c = *p;
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            return false;
        v = v * 16 + digit;
    }
    value = v;
    return true;
}

const char* hex(uint16_t value, int16_t digits, char (&text)[5]) {
    static const char DIGITS[] = "0123456789ABCDEF";
    text[digits] = '\0';
    for (int16_t i = static_cast<int16_t>(digits - 1); i >= 0; --i) {
        text[i] = DIGITS[value & 0xF];
        value = static_cast<uint16_t>(value >> 4);
    }
    return text;
}
