# Install rules and packages.
#
# cmake --install puts the Linux command, its manual page and its
# documentation under the prefix (component "linux", the default). The DOS
# files are components of their own, left out of the default install:
# "dos", MORVANTE.COM, MORVANTE.TXT and FILE_ID.DIZ at the top of the
# prefix (a folder DOSBox mounts, a floppy disk), and "freedos", the same
# program and manual laid out as a FreeDOS package with its LSM entry:
#   cmake --install BUILD --component dos --prefix DIR
#
# cpack makes morvante_<version>_<arch>.deb from the default component
# (cmake/cpack_generators.cmake works out its Depends where dpkg-shlibdeps
# cannot); tools/release.sh makes it, the ZIPs of the DOS components, the
# floppy image and the Windows ZIP.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME linux)
set(MORVANTE_DOC_DIR share/doc/morvante)
# Directories as Debian and ZIP files want them, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The Debian changelog, made from NEWS, and the copyright file. Each entry
# ends with its signer's name and mail address, the maintainer's: one set
# without an address (the default) is given one in the reserved domain
# .invalid, which says there is none and still parses as an address.
set(MORVANTE_CHANGELOG ${PROJECT_BINARY_DIR}/doc/changelog)
if(MORVANTE_MAINTAINER MATCHES "<[^<>@ ]+@[^<> ]+>$")
    set(MORVANTE_CHANGELOG_SIGNER "${MORVANTE_MAINTAINER}")
else()
    set(MORVANTE_CHANGELOG_SIGNER "${MORVANTE_MAINTAINER} <no-address@morvante.invalid>")
endif()
# A file that changes with the signer, so that a new maintainer remakes the
# changelog.
file(CONFIGURE OUTPUT ${MORVANTE_CHANGELOG}.signer CONTENT "${MORVANTE_CHANGELOG_SIGNER}\n")
add_custom_command(
    OUTPUT ${MORVANTE_CHANGELOG}.gz
    COMMAND ${Python3_EXECUTABLE} ${MORVANTE_NEWS_TOOL} debian ${MORVANTE_NEWS} morvante "${MORVANTE_CHANGELOG_SIGNER}"
            ${MORVANTE_CHANGELOG}
    COMMAND gzip -9 -n -f ${MORVANTE_CHANGELOG}
    DEPENDS ${MORVANTE_NEWS} ${MORVANTE_NEWS_TOOL} ${MORVANTE_CHANGELOG}.signer
    COMMENT "Making the Debian changelog from NEWS"
    VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${MORVANTE_CHANGELOG}.gz)
configure_file(${PROJECT_SOURCE_DIR}/doc/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)

if(TARGET morvante)
    install(TARGETS morvante RUNTIME DESTINATION bin COMPONENT linux)
    # Where the install strips (cpack does), the compiler's version notes go
    # too: nothing reads them.
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/morvante\" COMMAND_ERROR_IS_FATAL ANY)
        endif()" COMPONENT linux)
    install(FILES ${MANUAL_PAGE_GZ} DESTINATION share/man/man1 COMPONENT linux)
    # README: how to use the command, for its users (the project's
    # README.md is the developers').
    install(FILES doc/README ${PROJECT_BINARY_DIR}/doc/copyright ${MORVANTE_CHANGELOG}.gz
            DESTINATION ${MORVANTE_DOC_DIR} COMPONENT linux)
endif()
if(TARGET MORVANTE_com)
    install(FILES ${PROJECT_BINARY_DIR}/MORVANTE.COM ${PROJECT_BINARY_DIR}/doc/MORVANTE.TXT
                  ${PROJECT_BINARY_DIR}/doc/FILE_ID.DIZ
            DESTINATION . COMPONENT dos EXCLUDE_FROM_ALL)
    install(FILES ${PROJECT_BINARY_DIR}/doc/MORVANTE.LSM DESTINATION APPINFO COMPONENT freedos EXCLUDE_FROM_ALL)
    install(FILES ${PROJECT_BINARY_DIR}/MORVANTE.COM DESTINATION BIN COMPONENT freedos EXCLUDE_FROM_ALL)
    install(FILES ${PROJECT_BINARY_DIR}/doc/MORVANTE.TXT DESTINATION DOC/MORVANTE COMPONENT freedos EXCLUDE_FROM_ALL)
endif()

# What the release files are made of, without the tests and their tools:
# the target tools/release.sh builds (tools/build.sh --release). cpack and
# "make install" then install from it as it is, instead of building the
# whole tree first, one step at a time.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(release_files)
add_dependencies(release_files manual_page debian_changelog)
foreach(program morvante MORVANTE_com)
    if(TARGET ${program})
        add_dependencies(release_files ${program})
    endif()
endforeach()

set(CPACK_PACKAGE_NAME morvante)
set(CPACK_PACKAGE_VENDOR ${MORVANTE_COPYRIGHT_HOLDER})
set(CPACK_PACKAGE_CONTACT ${MORVANTE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MORVANTE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send a serial device its three command packets")
set(CPACK_PACKAGE_DESCRIPTION "morvante opens a serial port (1 to 4 for /dev/ttyS0 to /dev/ttyS3, or a
device path such as /dev/ttyUSB0 or /dev/ttyAMA0), sets it to 9600 baud,
8 data bits, no parity, 1 stop bit, sends three fixed six-byte command
packets with fixed pauses between them and exits with a status a shell
script can test.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generators.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING)
    # dpkg-shlibdeps reads only the host's libraries: the Depends comes
    # from the binary's own C library symbol versions, at cpack time.
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${MORVANTE_DEBIAN_ARCH})
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_MORVANTE_DEPENDS_FROM ${PROJECT_BINARY_DIR}/morvante)
    set(CPACK_MORVANTE_READELF ${CMAKE_READELF})
else()
    # Depends from the libraries the binary links, by dpkg-shlibdeps.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
