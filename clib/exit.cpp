#include "clib.h"
#include "platform.h"

namespace clib {

// printf hands every call's text to DOS before returning, so there is
// nothing left to write out here.
void exit(int status) { dos_exit(static_cast<uint8_t>(status)); }

}  // namespace clib
