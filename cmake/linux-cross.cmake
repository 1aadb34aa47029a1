# The part the ARM toolchain files share: Debian's cross compiler and
# binutils for MORVANTE_TRIPLET, the target's libraries and headers under
# /usr/MORVANTE_TRIPLET (the packages libc6-dev-<arch>-cross), and the
# Debian architecture MORVANTE_DEBIAN_ARCH that the .deb names.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${MORVANTE_TRIPLET})
set(CMAKE_CXX_COMPILER ${MORVANTE_TRIPLET}-g++)
# The host's binutils do not know the target's ELF files: its own do.
foreach(tool STRIP OBJCOPY OBJDUMP READELF)
    string(TOLOWER ${tool} name)
    set(CMAKE_${tool} ${MORVANTE_TRIPLET}-${name} CACHE FILEPATH "")
endforeach()
set(CMAKE_FIND_ROOT_PATH /usr/${MORVANTE_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
