# Cross-building DOS .COM programs with the host's g++ in 16-bit mode.
#
# g++ -m16 emits real-mode code that uses 32-bit operand and address
# prefixes (so the programs need an 80386). Everything is freestanding: the
# C library layer, the start-up and the platform are the project's own.
#
# -mregparm=3: the first three arguments of a function travel in EAX, EDX
# and ECX rather than as 32-bit pushes, which in 16-bit code saves more
# bytes than any other setting (252 of MORVANTE.COM's, 5,959 to 5,707).
# Functions with a variable argument list (clib's printf) keep theirs on
# the stack, and so do the DOS tools' assembly functions that C++ calls,
# which say so in their declarations (tests/dos/tool_frame.inc).
#
# The stack is kept 4-byte aligned (-mpreferred-stack-boundary=2), not the
# 16 bytes of the Linux i386 ABI: that alignment is for SSE, which a 386 in
# real mode has none of, and keeping it costs padding in every call. Nor is
# EBP kept as a frame pointer (-fomit-frame-pointer): nothing walks the
# stack, and every segment register that compiled code runs with is the
# program's one segment (CS = DS = SS, platform/dos/entry.s), so an address
# in EBP, which the processor takes through SS, reaches the same bytes.

set(DOS_CXX_FLAGS
    -m16 -march=i386 -Os -mregparm=3 -mpreferred-stack-boundary=2 -fomit-frame-pointer -std=c++17
    -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -fno-pic -fno-stack-protector -fno-threadsafe-statics -nostdlib
    -ffunction-sections -fdata-sections
    ${MORVANTE_WARNING_FLAGS})
set(DOS_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/platform/dos/morvante.ld)

# add_dos_program(NAME SOURCES src... [INCLUDES dir...]) builds ${NAME}.COM
# in the build tree from SOURCES, on platform/dos with the UART driver and
# clib (cmake/programs.cmake gives their sources, MORVANTE_DOS_BASE_SOURCES,
# and the include list; INCLUDES adds folders of the source tree). The
# start-up comes first so that _start sits at offset 100h.
function(add_dos_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES" ${ARGN})
    morvante_include_dirs(includes dos uart)
    set(include_flags)
    foreach(dir ${ARG_INCLUDES})
        list(APPEND include_flags -I${PROJECT_SOURCE_DIR}/${dir})
    endforeach()
    foreach(dir ${includes})
        list(APPEND include_flags -I${dir})
    endforeach()
    set(objects)
    foreach(src platform/dos/crt0.s platform/dos/entry.s ${ARG_SOURCES} ${MORVANTE_DOS_BASE_SOURCES})
        string(REPLACE "/" "_" obj_name ${src})
        set(obj ${CMAKE_CURRENT_BINARY_DIR}/dos/${name}/${obj_name}.o)
        # An assembly file is not preprocessed: the assembler itself lists
        # the files it took in with .include.
        if(src MATCHES "\\.s$")
            set(depend_flags -Wa,--MD,${obj}.d)
        else()
            set(depend_flags -MD -MF ${obj}.d)
        endif()
        add_custom_command(
            OUTPUT ${obj}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/dos/${name}
            COMMAND ${CMAKE_CXX_COMPILER} ${DOS_CXX_FLAGS} ${include_flags} ${depend_flags}
                    -c ${PROJECT_SOURCE_DIR}/${src} -o ${obj}
            DEPENDS ${PROJECT_SOURCE_DIR}/${src}
            DEPFILE ${obj}.d
            COMMENT "DOS: compiling ${src}"
            VERBATIM)
        list(APPEND objects ${obj})
    endforeach()
    set(com ${CMAKE_CURRENT_BINARY_DIR}/${name}.COM)
    # The link map beside it, ${name}.map, holds the linker symbols'
    # values (a flat binary keeps none), __paragraphs_needed among them.
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    # Linked as ELF first and then flattened: ld drops the functions nothing
    # calls (--gc-sections) only when it writes ELF, not for the linker
    # script's own binary format.
    set(elf ${CMAKE_CURRENT_BINARY_DIR}/dos/${name}.elf)
    add_custom_command(
        OUTPUT ${com}
        BYPRODUCTS ${map} ${elf}
        COMMAND ld -m elf_i386 --gc-sections --oformat elf32-i386 --no-warn-rwx-segments
                -T ${DOS_LINKER_SCRIPT} -Map ${map} -o ${elf} ${objects}
        COMMAND objcopy -O binary ${elf} ${com}
        DEPENDS ${objects} ${DOS_LINKER_SCRIPT}
        COMMENT "DOS: linking ${name}.COM"
        VERBATIM)
    add_custom_target(${name}_com ALL DEPENDS ${com})
endfunction()
