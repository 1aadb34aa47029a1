# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE).
#
# For a build for another architecture, the .deb's Depends comes from the
# binary itself: the C library it links, at the newest GLIBC_ version any of
# its symbols asks for. (Debian's libc6 gives each symbol the version its
# GLIBC_ node names, so that is the lowest libc6 with them all.) A binary
# that needs any other library stops the package: its Depends would be
# short.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_MORVANTE_DEPENDS_FROM)
    set(binary ${CPACK_MORVANTE_DEPENDS_FROM})
    execute_process(COMMAND ${CPACK_MORVANTE_READELF} -W --dynamic --version-info ${binary}
                    OUTPUT_VARIABLE elf RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot read ${binary} with ${CPACK_MORVANTE_READELF}")
    endif()
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" needed "${elf}")
    list(TRANSFORM needed REPLACE ".*\\[(.*)\\]" "\\1")
    if(NOT needed STREQUAL "libc.so.6")
        message(FATAL_ERROR "${binary} needs ${needed}: only libc.so.6 is provided for in its Depends")
    endif()
    string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" versions "${elf}")
    set(newest)
    foreach(version ${versions})
        string(REPLACE "Name: GLIBC_" "" version ${version})
        if(NOT newest OR version VERSION_GREATER newest)
            set(newest ${version})
        endif()
    endforeach()
    if(NOT newest)
        message(FATAL_ERROR "${binary} asks for no GLIBC_ symbol version")
    endif()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
endif()
