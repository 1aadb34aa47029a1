#include "clib/clib.h"
#include "platform/os.h"

namespace clib {

// printf hands every call's text to the system before returning, so there is
// nothing left to write out here.
void exit(int status) { program_exit(static_cast<uint8_t>(status)); }

}  // namespace clib
