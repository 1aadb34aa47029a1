# The program's parts, and one function for each kind of program built from
# them: the DOS .COM (cmake/dos.cmake), the command for Linux or Windows, and
# the library the host tests link.
#
# Every source includes the program's headers by their path from the source
# root ("serial/com.h", "platform/os.h"). Three headers are the chosen
# provider's or driver's own and are found by name on the include path:
# "conventions.h" and "pc_io.h" in platform/<provider>/, "com_driver.h" in
# serial/<driver>/. version.h, exit_statuses.h and exit_statuses.inc (for
# the assembler) are generated into the build tree.

# The program's parts, each a list of paths from the source root, and each
# written here alone: the functions below join them into programs.
#
# The front end, and the options and errors of the Linux and Windows tools,
# which the DOS command has none of.
set(MORVANTE_APP_SOURCES app/main.cpp app/command_sequence.cpp app/exits.cpp)
set(MORVANTE_TOOL_SOURCES app/options.cpp)
# clib.
set(MORVANTE_CLIB_SOURCES clib/printf.cpp clib/scan.cpp clib/exit.cpp)

# Each driver's sources, serial/<driver>/.
set(MORVANTE_DRIVER_uart_SOURCES serial/uart/com_state.cpp serial/uart/com_isr.cpp serial/uart/com_control.cpp)
set(MORVANTE_DRIVER_termios_SOURCES serial/termios/com_termios.cpp serial/termios/com_list.cpp)
set(MORVANTE_DRIVER_win32_SOURCES serial/win32/com_win32.cpp serial/win32/com_settings.cpp serial/win32/com_list.cpp)

# Each seam provider's sources, platform/<provider>/. DOS on the real PC and
# the simulated PC share platform/pc/: the 8254 pause, the DOS command tail,
# the INT 23h and INT 24h handlers' installation.
set(MORVANTE_PC_SOURCES platform/pc/pause.cpp platform/pc/cmdline.cpp platform/pc/dos_handlers.cpp)
set(MORVANTE_PROVIDER_dos_SOURCES ${MORVANTE_PC_SOURCES} platform/dos/dos_platform.cpp)
set(MORVANTE_PROVIDER_sim_SOURCES ${MORVANTE_PC_SOURCES} platform/sim/sim_platform.cpp)
set(MORVANTE_PROVIDER_linux_SOURCES platform/linux/linux_platform.cpp platform/linux/pause.cpp)
set(MORVANTE_PROVIDER_win32_SOURCES platform/win32/win32_platform.cpp platform/win32/pause.cpp
    platform/win32/system_text.cpp)

# The simulated PC, which knows nothing of the program.
set(MORVANTE_SIM_SOURCES
    sim/machine.cpp sim/bios.cpp sim/dos.cpp sim/uart.cpp sim/far_end.cpp sim/pic.cpp sim/pit.cpp sim/system_control.cpp)

# What each kind of program links, in the order the objects take in the
# image:
#   a DOS program (add_dos_program, cmake/dos.cmake): its own sources (for
#     MORVANTE.COM the front end), the UART driver, clib, platform/dos/;
#   the Linux or Windows command (add_morvante_command): the front end with
#     its options, clib (MORVANTE_COMMAND_SOURCES), the driver, the
#     provider, then any sources of its own (a test build's fakes);
#   the host tests' library (add_morvante_library): the front end, the
#     driver, clib, the provider.
set(MORVANTE_DOS_BASE_SOURCES ${MORVANTE_DRIVER_uart_SOURCES} ${MORVANTE_CLIB_SOURCES} ${MORVANTE_PROVIDER_dos_SOURCES})
set(MORVANTE_COMMAND_SOURCES ${MORVANTE_APP_SOURCES} ${MORVANTE_TOOL_SOURCES} ${MORVANTE_CLIB_SOURCES})

# Warnings are errors in every build; MORVANTE_WARNING_FLAGS for the DOS
# compiles, which are custom commands, morvante_warnings(TARGET) for a
# target.
set(MORVANTE_WARNING_FLAGS -Wall -Wextra -Werror)
function(morvante_warnings target)
    target_compile_options(${target} PRIVATE ${MORVANTE_WARNING_FLAGS})
endfunction()

set(MORVANTE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in ${MORVANTE_GENERATED_DIR}/version.h @ONLY)
# exit_statuses.h and .inc, and the status lists the manuals take.
include(${PROJECT_SOURCE_DIR}/cmake/exit_statuses.cmake)


# morvante_include_dirs(OUT PROVIDER DRIVER): the one include list, as
# absolute paths, for a build on platform/PROVIDER with serial/DRIVER (or
# none).
function(morvante_include_dirs out provider driver)
    set(dirs ${PROJECT_SOURCE_DIR} ${MORVANTE_GENERATED_DIR} ${PROJECT_SOURCE_DIR}/platform/${provider})
    if(driver)
        list(APPEND dirs ${PROJECT_SOURCE_DIR}/serial/${driver})
    endif()
    set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# morvante_sources(OUT src...): the sources as absolute paths.
function(morvante_sources out)
    set(paths)
    foreach(src ${ARGN})
        list(APPEND paths ${PROJECT_SOURCE_DIR}/${src})
    endforeach()
    set(${out} ${paths} PARENT_SCOPE)
endfunction()

# add_morvante_command(TARGET PROVIDER provider DRIVER driver [SOURCES src...]):
# the command for a host system (Linux, Windows) on platform/PROVIDER over
# serial/DRIVER, and SOURCES after them, built by this tree's own compiler
# and placed at the top of the build tree.
function(add_morvante_command target)
    cmake_parse_arguments(ARG "" "PROVIDER;DRIVER" "SOURCES" ${ARGN})
    morvante_sources(sources ${MORVANTE_COMMAND_SOURCES} ${MORVANTE_DRIVER_${ARG_DRIVER}_SOURCES}
                     ${MORVANTE_PROVIDER_${ARG_PROVIDER}_SOURCES} ${ARG_SOURCES})
    morvante_include_dirs(includes ${ARG_PROVIDER} ${ARG_DRIVER})
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE ${includes})
    morvante_warnings(${target})
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()

# add_morvante_library(TARGET PROVIDER provider DRIVER driver [LINK lib...]):
# the DOS program on platform/PROVIDER over serial/DRIVER, as a static
# library for a host test program, with the include list made public to it.
function(add_morvante_library target)
    cmake_parse_arguments(ARG "" "PROVIDER;DRIVER" "LINK" ${ARGN})
    morvante_sources(sources ${MORVANTE_APP_SOURCES} ${MORVANTE_DRIVER_${ARG_DRIVER}_SOURCES} ${MORVANTE_CLIB_SOURCES}
                     ${MORVANTE_PROVIDER_${ARG_PROVIDER}_SOURCES})
    morvante_include_dirs(includes ${ARG_PROVIDER} ${ARG_DRIVER})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${includes})
    morvante_warnings(${target})
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
endfunction()

# configure_text_file(INPUT OUTPUT [CRLF]): INPUT with its @VARIABLES@
# filled in, written to OUTPUT; with CRLF every line ends with CR LF, as DOS
# and Windows text files do, the lines the variables bring in too.
function(configure_text_file input output)
    cmake_parse_arguments(ARG "CRLF" "" "" ${ARGN})
    if(NOT ARG_CRLF)
        configure_file(${input} ${output} @ONLY)
        return()
    endif()
    get_filename_component(name ${output} NAME)
    set(filled ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.lf)
    configure_file(${input} ${filled} @ONLY)
    configure_file(${filled} ${output} @ONLY NEWLINE_STYLE CRLF)
endfunction()
