# Install rules and packages.
#
# cmake --install puts the Linux command and its manual page under the
# prefix (component "linux", the default). The DOS files, MORVANTE.COM and
# MORVANTE.TXT, are a component of their own, "dos", left out of the
# default install; "cmake --install BUILD --component dos --prefix DIR"
# puts both at the top of DIR (a folder DOSBox mounts, a floppy disk).
#
# cpack makes morvante_<version>_<arch>.deb from the default component and
# morvante-<version>-dos.zip from the DOS one (cmake/cpack_generators.cmake
# says which goes where); tools/release.sh makes those and the floppy image.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME linux)
set(MORVANTE_DOC_DIR share/doc/morvante)

if(TARGET morvante)
    install(TARGETS morvante RUNTIME DESTINATION bin COMPONENT linux)
    install(FILES ${MANUAL_PAGE_GZ} DESTINATION share/man/man1 COMPONENT linux)
    install(FILES README.md doc/copyright DESTINATION ${MORVANTE_DOC_DIR} COMPONENT linux)
endif()
install(FILES ${PROJECT_BINARY_DIR}/MORVANTE.COM ${PROJECT_BINARY_DIR}/doc/MORVANTE.TXT
        DESTINATION . COMPONENT dos EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME morvante)
set(CPACK_PACKAGE_VENDOR "the MORVANTE authors")
set(CPACK_PACKAGE_CONTACT "the MORVANTE authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send a serial device its three command packets")
set(CPACK_PACKAGE_DESCRIPTION "morvante opens a serial port (1 to 4 for /dev/ttyS0 to /dev/ttyS3, or a
device path such as /dev/ttyUSB0), sets it to 9600 baud, 8 data bits, no
parity, 1 stop bit, sends three fixed six-byte command packets with fixed
pauses between them and exits with a status a shell script can test.")
set(CPACK_GENERATOR DEB ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generators.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the binary links, by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
