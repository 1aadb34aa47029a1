// The few C library functions the program uses, written for this program
// over the OS seam (platform/os.h). As with DOS compilers, "%d" means a
// 16-bit int.
#ifndef MORVANTE_CLIB_H
#define MORVANTE_CLIB_H

#include <stdint.h>

namespace clib {

// Formatted output to standard output in the platform's text mode: every
// "\n" goes out as CR LF where the platform says so (CONSOLE_CR_LF: on DOS),
// as it stands elsewhere. Knows "%d" (an int argument, printed as 16-bit
// signed), "%s" and "%%"; any other conversion is printed as it stands.
// Everything is written to the system before the call returns. Returns the
// number of characters of the formatted text (before CR LF translation).
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same for the text of an error or interruption message, written where
// the platform puts such messages (error_write): on DOS standard output too,
// so that a batch file's "> FILE" takes every message; on Linux and Windows
// standard error. One formatter makes the text of both.
int eprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Conversion from text. Knows "%d" only, storing into an int16_t*: white
// space skipped, an optional sign, decimal digits up to the first
// non-digit. A value beyond the 16-bit range is clamped to -32768 or 32767.
// Returns how many values were stored, or -1 when the text ended before the
// first conversion.
int sscanf(const char* text, const char* format, ...);

// Ends the program with a status. All output has already been written.
[[noreturn]] void exit(int status);

// Whether two texts are the same, byte for byte up to their terminating
// zero (strcmp's 0, as the option and argument checks need it).
inline bool same_text(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Whether text begins with prefix (every text begins with "").
inline bool begins_with(const char* text, const char* prefix) {
    while (*prefix && *prefix == *text) {
        ++prefix;
        ++text;
    }
    return *prefix == '\0';
}

// Which of words[0] to words[count - 1] text names, as GNU tools read a long
// option: the word text is, or else the one word that begins with text.
// NO_WORD when text is empty or begins none; SEVERAL_WORDS when it begins
// more than one and is none of them.
constexpr int NO_WORD = -1;
constexpr int SEVERAL_WORDS = -2;
inline int word_named(const char* text, const char* const* words, int count) {
    if (*text == '\0') return NO_WORD;
    int named = NO_WORD;
    for (int i = 0; i < count; ++i) {
        if (same_text(text, words[i])) return i;
        if (begins_with(words[i], text)) named = named == NO_WORD ? i : SEVERAL_WORDS;
    }
    return named;
}

}  // namespace clib

#endif
