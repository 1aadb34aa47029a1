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

set(MORVANTE_APP_SOURCES app/main.cpp app/command_sequence.cpp)
# The options and the errors of the Linux and Windows tools, which the DOS
# command has none of.
set(MORVANTE_TOOL_SOURCES app/options.cpp)
set(MORVANTE_CLIB_SOURCES clib/printf.cpp clib/scan.cpp clib/exit.cpp)
# clib's eprintf, for the platforms whose error messages go apart from
# standard output; on DOS the linker script makes eprintf printf.
set(MORVANTE_EPRINTF_SOURCES clib/eprintf.cpp)
set(MORVANTE_UART_SOURCES serial/uart/com_state.cpp serial/uart/com_isr.cpp serial/uart/com_control.cpp)
# What DOS on the real PC and the simulated PC share: the 8254 pause, the
# DOS command tail, the INT 23h and INT 24h handlers' installation.
set(MORVANTE_PC_SOURCES platform/pc/pause.cpp platform/pc/cmdline.cpp platform/pc/dos_handlers.cpp)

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

# add_morvante_command(TARGET PROVIDER DRIVER SOURCES src...): the command
# for a host system (Linux, Windows) built by this tree's own compiler,
# placed at the top of the build tree.
function(add_morvante_command target)
    cmake_parse_arguments(ARG "" "PROVIDER;DRIVER" "SOURCES" ${ARGN})
    morvante_sources(sources ${ARG_SOURCES})
    morvante_include_dirs(includes ${ARG_PROVIDER} ${ARG_DRIVER})
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE ${includes})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -fno-exceptions -fno-rtti)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()

# add_morvante_library(TARGET PROVIDER DRIVER SOURCES src... [LINK lib...]):
# the program's sources as a static library for a host test program, with
# the include list made public to it.
function(add_morvante_library target)
    cmake_parse_arguments(ARG "" "PROVIDER;DRIVER" "SOURCES;LINK" ${ARGN})
    morvante_sources(sources ${ARG_SOURCES})
    morvante_include_dirs(includes ${ARG_PROVIDER} "${ARG_DRIVER}")
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${includes})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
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
