// Number text for the DOS test tools: clib knows only 16-bit "%d".
#ifndef MORVANTE_TOOL_TEXT_H
#define MORVANTE_TOOL_TEXT_H

#include <stdint.h>

// A whole decimal number, no sign, of at most max_digits digits; false for
// anything else (empty text, other characters, too many digits).
bool parse_unsigned(const char* text, int max_digits, uint32_t& value);

// The decimal text of value, written into text.
const char* decimal(uint32_t value, char (&text)[11]);

#endif
