// eprintf, apart from printf so that a platform whose messages all go to
// standard output can link printf under both names (on DOS, the linker
// script) and carry the formatting code once.
#include "clib/clib.h"
#include "clib/format.h"

namespace clib {

int eprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = format_to<error_write>(format, args);
    va_end(args);
    return count;
}

}  // namespace clib
