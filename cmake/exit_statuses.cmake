# The exit statuses, from doc/exit_statuses.txt, made by its one generator,
# python/morvante/exit_statuses.py (which the tools import to read the
# file). Included by the build, it writes exit_statuses.h (the enum
# ExitStatus, and EXIT_STATUSES_DOS, _LINUX and _WINDOWS as C strings in
# the help form) and exit_statuses.inc (the names for the assembler's
# .include) into MORVANTE_GENERATED_DIR, and sets the configure_file
# variables EXIT_STATUSES_MAN, EXIT_STATUSES_TEXT_DOS and
# EXIT_STATUSES_TEXT_WINDOWS. README.md's table is checked by the test
# docs_exit_statuses and written by
#   python3 python/morvante/exit_statuses.py readme README.md --update

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(EXIT_STATUSES_SOURCE ${PROJECT_SOURCE_DIR}/doc/exit_statuses.txt)
set(EXIT_STATUSES_TOOL ${PROJECT_SOURCE_DIR}/python/morvante/exit_statuses.py)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${EXIT_STATUSES_SOURCE} ${EXIT_STATUSES_TOOL})

# out: what the generator prints with these arguments.
function(morvante_exit_statuses out)
    execute_process(COMMAND ${Python3_EXECUTABLE} ${EXIT_STATUSES_TOOL} ${ARGN}
                    OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "doc/exit_statuses.txt: ${error}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${MORVANTE_GENERATED_DIR})
morvante_exit_statuses(nothing_printed sources ${MORVANTE_GENERATED_DIR})

morvante_exit_statuses(EXIT_STATUSES_MAN list man linux)
morvante_exit_statuses(EXIT_STATUSES_TEXT_DOS list text dos)
morvante_exit_statuses(EXIT_STATUSES_TEXT_WINDOWS list text windows)
