// clib's sscanf "%d" against the host C library's "%hd" on any text (the
// input up to its first NUL): the same count and value wherever the host's
// answer is defined, that is wherever the number fits in 16 bits. Where it
// does not, C leaves the host's value undefined, and clib's answer is the
// documented one: one value stored, 32767 for a number above the range and
// -32768 for one below it. Whether there is a number and how large it is
// comes from strtol, which is defined for any text.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "clib/clib.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* text = input.c_str();
    const std::string what = "sscanf(\"" + fuzz::escaped(text) + "\", \"%d\")";

    constexpr int16_t UNTOUCHED = 1234;
    int16_t value = UNTOUCHED;
    const int count = clib::sscanf(text, "%d", &value);

    errno = 0;
    char* end = nullptr;
    const long number = strtol(text, &end, 10);
    const bool has_number = end != text;
    const bool fits = errno != ERANGE && number >= INT16_MIN && number <= INT16_MAX;
    if (has_number && !fits) {
        fuzz::expect_same(what + "'s count beyond 16 bits", count, 1);
        fuzz::expect_same(what + "'s value beyond 16 bits", value, number < 0 ? INT16_MIN : INT16_MAX);
        return 0;
    }
    short host_value = UNTOUCHED;
    const int host_count = sscanf(text, "%hd", &host_value);
    fuzz::expect_same(what + "'s count", count, host_count);
    fuzz::expect_same(what + "'s value", value, host_value);
    return 0;
}
