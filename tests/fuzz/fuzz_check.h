// What the fuzz targets share: a failed check prints what was expected and
// what came, with every byte that is not plain text escaped, and aborts, so
// that libFuzzer keeps the input that made it.
#ifndef MORVANTE_FUZZ_CHECK_H
#define MORVANTE_FUZZ_CHECK_H

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace fuzz {

// text with \n, \r, \t, \\ and any byte outside 20h to 7Eh escaped.
inline std::string escaped(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c > 0x7E) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

[[noreturn]] inline void fail(const std::string& what) {
    fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    abort();
}

inline void expect(bool ok, const std::string& what) {
    if (!ok) fail(what);
}

// Fails unless got equals expected, naming what was compared.
inline void expect_same(const std::string& what, const std::string& got, const std::string& expected) {
    if (got != expected)
        fail(what + ":\n  got      \"" + escaped(got) + "\"\n  expected \"" + escaped(expected) + "\"");
}

inline void expect_same(const std::string& what, long got, long expected) {
    if (got != expected) fail(what + ": got " + std::to_string(got) + ", expected " + std::to_string(expected));
}

// text as the console shows it: each line end LF, or CR LF where the
// console's are (CONSOLE_CR_LF).
inline std::string console_text(const std::string& text, bool cr_lf) {
    std::string out;
    for (const char c : text) {
        if (c == '\n' && cr_lf) out += '\r';
        out += c;
    }
    return out;
}

}  // namespace fuzz

#endif
