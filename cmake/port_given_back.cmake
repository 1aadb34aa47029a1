# What MORVANTE.COM leaves at its port when a run ends, from
# doc/port_given_back.txt, for every text that says it.
#
# Included by the build, it sets PORT_GIVEN_BACK_TEXT, the paragraph with the
# line breaks it has there, for configure_file (MORVANTE.TXT). Run as a
# script,
#   cmake "-DCOPIES=README.md;NEWS" -P cmake/port_given_back.cmake
# it checks that each of those files holds the paragraph word for word,
# whatever its line breaks and indentation there.

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.20)
endif()

set(PORT_GIVEN_BACK_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../doc/port_given_back.txt)
set(PORT_GIVEN_BACK_WIDTH 76)

# The source without its comment lines.
file(READ ${PORT_GIVEN_BACK_SOURCE} text)
set(text "\n${text}")
string(REGEX REPLACE "\n#[^\n]*" "" text "${text}")
string(STRIP "${text}" text)
if(text STREQUAL "" OR text MATCHES "\n[ \t]*\n" OR text MATCHES ";")
    message(FATAL_ERROR "${PORT_GIVEN_BACK_SOURCE}: not one paragraph of text (and no semicolons)")
endif()
string(REGEX MATCHALL "[^\n]+" source_lines "${text}")
foreach(line ${source_lines})
    string(LENGTH "${line}" length)
    if(length GREATER PORT_GIVEN_BACK_WIDTH)
        message(FATAL_ERROR "${PORT_GIVEN_BACK_SOURCE}: a line longer than ${PORT_GIVEN_BACK_WIDTH} columns: ${line}")
    endif()
endforeach()

# text's words, each run of blanks and line ends made one space.
function(morvante_words out text)
    string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
    string(STRIP "${text}" text)
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    if(NOT COPIES)
        message(FATAL_ERROR "usage: cmake \"-DCOPIES=README.md;NEWS\" -P cmake/port_given_back.cmake")
    endif()
    morvante_words(wanted "${text}")
    set(failed FALSE)
    foreach(copy ${COPIES})
        file(READ ${copy} found)
        morvante_words(found "${found}")
        string(FIND "${found}" "${wanted}" at)
        if(at LESS 0)
            message(SEND_ERROR "${copy} does not say what doc/port_given_back.txt says the close leaves")
            set(failed TRUE)
        endif()
    endforeach()
    if(failed)
        string(REPLACE ";" ", " copies "${COPIES}")
        message(FATAL_ERROR "Each of ${copies} must hold, in any line breaks:\n${text}")
    endif()
    return()
endif()

set(PORT_GIVEN_BACK_TEXT "${text}")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PORT_GIVEN_BACK_SOURCE})
