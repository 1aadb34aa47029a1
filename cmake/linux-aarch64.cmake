# Toolchain file for the Linux command on 64-bit ARM boards (Debian's arm64),
# with Debian's cross compiler (package g++-aarch64-linux-gnu).
# tools/build.sh uses it for the build tree build/arm64.
set(MORVANTE_TRIPLET aarch64-linux-gnu)
set(MORVANTE_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
