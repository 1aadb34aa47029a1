#include "clib.h"
#include "format.h"

namespace clib {

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = format_to<dos_write_stdout>(format, args);
    va_end(args);
    return count;
}

}  // namespace clib
