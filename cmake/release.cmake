# What every build tree takes for its release files: the facts NEWS holds
# (cmake/news.py reads it), the copyright line, the maintainer a packager
# sets, and the compiler options that keep the build's paths out of the
# binaries. Included by the top CMakeLists.txt before any build tree's
# targets.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(MORVANTE_NEWS ${PROJECT_SOURCE_DIR}/NEWS)
set(MORVANTE_NEWS_TOOL ${PROJECT_SOURCE_DIR}/cmake/news.py)
# A changed NEWS configures the tree again, so that what is made from it
# follows.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MORVANTE_NEWS} ${MORVANTE_NEWS_TOOL})

function(morvante_news out)
    execute_process(COMMAND ${Python3_EXECUTABLE} ${MORVANTE_NEWS_TOOL} ${ARGN}
                    OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "NEWS: ${error}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The newest release in NEWS is this version: raising the version in
# project() needs its entry there first.
morvante_news(facts facts ${MORVANTE_NEWS})
list(GET facts 0 MORVANTE_NEWS_VERSION)
list(GET facts 1 MORVANTE_RELEASE_DATE)   # YYYY-MM-DD
list(GET facts 2 first_year)
list(GET facts 3 last_year)
if(NOT MORVANTE_NEWS_VERSION STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "NEWS begins with release ${MORVANTE_NEWS_VERSION}, but the project's version is "
                        "${PROJECT_VERSION}: give ${PROJECT_VERSION} its entry at the top of NEWS")
endif()

# The history sections of the DOS manual and the Windows README.txt
# (configure_text_file gives their lines CR LF).
morvante_news(MORVANTE_DOS_HISTORY history ${MORVANTE_NEWS} "All platforms" DOS)
morvante_news(MORVANTE_WINDOWS_HISTORY history ${MORVANTE_NEWS} "All platforms" Windows)

# The copyright notice, for the Debian copyright file, the manuals, the
# FreeDOS entry and the Windows version resource. The years run from the
# first release to the newest.
set(MORVANTE_COPYRIGHT_HOLDER "the MORVANTE authors")
if(first_year STREQUAL last_year)
    set(MORVANTE_COPYRIGHT_YEARS ${first_year})
else()
    set(MORVANTE_COPYRIGHT_YEARS ${first_year}-${last_year})
endif()
set(MORVANTE_COPYRIGHT "Copyright ${MORVANTE_COPYRIGHT_YEARS} ${MORVANTE_COPYRIGHT_HOLDER}. All rights reserved.")

# Who answers for the packages: Debian wants "Name <address>". A packager
# sets it (cmake -DMORVANTE_MAINTAINER="Name <address>", or the environment
# variable of the same name for tools/build.sh and tools/release.sh).
set(MORVANTE_MAINTAINER "the MORVANTE authors" CACHE STRING
    "The packages' maintainer, as Name <address>: the .deb's Maintainer, its changelog's trailer, the FreeDOS entry's Maintained-by")
# Where the release files are published, for the FreeDOS entry.
set(MORVANTE_PRIMARY_SITE "from the MORVANTE authors (no public site yet)" CACHE STRING
    "Where the release files can be downloaded: the FreeDOS entry's Primary-site")

# The version as four numbers, as a Windows version resource holds it.
set(numbers)
foreach(part MAJOR MINOR PATCH TWEAK)
    if(PROJECT_VERSION_${part} STREQUAL "")
        list(APPEND numbers 0)
    else()
        list(APPEND numbers ${PROJECT_VERSION_${part}})
    endif()
endforeach()
list(JOIN numbers "," MORVANTE_VERSION_COMMAS)  # 1,8,0,0: the resource script's
list(JOIN numbers "." MORVANTE_VERSION_DOTS)    # 1.8.0.0: the manifest's

# For the programs that ship: the source and build trees' paths are
# written into the debugging information as "." and "build" (the build ID,
# a hash of the whole linked file, would otherwise change with the path).
# GCC tries the last map first, so the build tree's, often inside the
# source tree, comes last.
set(MORVANTE_RELEASE_COMPILE_OPTIONS
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
