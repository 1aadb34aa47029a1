#include "clib/clib.h"
#include "clib/format.h"

namespace clib {

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = format_to<console_write>(format, args);
    va_end(args);
    return count;
}

}  // namespace clib
