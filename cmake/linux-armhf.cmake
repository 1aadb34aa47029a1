# Toolchain file for the Linux command on 32-bit ARM boards with a hardware
# floating-point unit (Debian's armhf: ARMv7, hard-float ABI), with Debian's
# cross compiler (package g++-arm-linux-gnueabihf). tools/build.sh uses it
# for the build tree build/armhf.
set(MORVANTE_TRIPLET arm-linux-gnueabihf)
set(MORVANTE_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
