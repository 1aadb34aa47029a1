# The sanitized build: cmake -DMORVANTE_SANITIZE=ON, in a tree of its own
# (tools/build.sh makes it in build/sanitize with clang). It builds only the
# host tests, the Linux command with its tests, and, with clang, the fuzz
# targets of tests/fuzz; every one with AddressSanitizer and
# UndefinedBehaviorSanitizer, whose first report ends the process. Its tests
# are named "sanitize." and the main tree's name, and labelled sanitize.
#
# In the main tree, ctest runs the sanitized tree's tests as well where
# that tree has been configured, so that one ctest schedules both.

option(MORVANTE_SANITIZE
       "Build the host tests, the Linux command and the fuzz targets with AddressSanitizer and UndefinedBehaviorSanitizer"
       OFF)

if(MORVANTE_SANITIZE)
    set(MORVANTE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    # The simulated PC's invariants (assert) are checked here too.
    add_compile_options(${MORVANTE_SANITIZE_FLAGS} -UNDEBUG)
    add_link_options(${MORVANTE_SANITIZE_FLAGS})
    set(MORVANTE_TEST_PREFIX sanitize.)
    set_property(DIRECTORY PROPERTY LABELS sanitize)
    # For the tests that run a program and judge its exit status: a
    # sanitizer's report ends it with a status that is none of the
    # program's own. MORVANTE_SANITIZED tells them what such a build cannot
    # do: lock its memory (AddressSanitizer makes mlockall do nothing).
    set(MORVANTE_SANITIZE_ENVIRONMENT "ASAN_OPTIONS=exitcode=86" "UBSAN_OPTIONS=exitcode=86:print_stacktrace=1"
        MORVANTE_SANITIZED=1)
elseif(NOT CMAKE_CROSSCOMPILING)
    set(MORVANTE_TEST_PREFIX "")
    set(MORVANTE_SANITIZED_TREE ${PROJECT_BINARY_DIR}/sanitize CACHE PATH
        "The sanitized build tree (MORVANTE_SANITIZE), whose tests ctest runs here too where it is configured")
    file(WRITE ${PROJECT_BINARY_DIR}/sanitized_tests.cmake
         "if(EXISTS \"${MORVANTE_SANITIZED_TREE}/CTestTestfile.cmake\")\n"
         "    subdirs(\"${MORVANTE_SANITIZED_TREE}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_BINARY_DIR}/sanitized_tests.cmake)
endif()
