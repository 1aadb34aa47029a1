// Number text for the DOS test tools: clib knows only 16-bit "%d".
#ifndef MORVANTE_TOOL_TEXT_H
#define MORVANTE_TOOL_TEXT_H

#include <stdint.h>

// A whole decimal number, no sign, of at most max_digits digits; false for
// anything else (empty text, other characters, too many digits).
bool parse_unsigned(const char* text, int max_digits, uint32_t& value);

// The decimal text of value, written into text.
const char* decimal(uint32_t value, char (&text)[11]);

// A whole hexadecimal number (digits 0-9, A-F or a-f, no prefix) of at most
// max_digits digits; false for anything else.
bool parse_hex(const char* text, int max_digits, uint32_t& value);

// value as `digits` upper-case hex digits (1 to 4), written into text:
// clib::printf knows no %X.
const char* hex(uint16_t value, int16_t digits, char (&text)[5]);

#endif
