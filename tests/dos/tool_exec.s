# The DOS test tools' call of INT 21h function 4B00h (load and run a
# program), for tool_exec.cpp.
#
#   uint16_t dos_exec(const char* path, const void* parameter_block);
#
# path is ASCIIZ, the block the 14-byte EXEC parameter block, both in the
# program's one segment (CS = DS = ES = SS). Returns 0 when the program ran
# and ended, else DOS's error code (never 0).
#
# DOS 2.x returns from EXEC with every register but CS:IP destroyed, SS:SP
# included, so SS and ESP are put back first (tool_frame.inc), and the rest
# from the stack once it is ours again.

    .code16
    .arch i386
    .include "tests/dos/tool_frame.inc"
    .text
    .globl dos_exec
dos_exec:
    tool_frame_enter exec_saved_ss, exec_saved_esp
    movl    TOOL_FRAME_ARGUMENTS(%esp), %edx        # DS:DX the program's path
    movl    TOOL_FRAME_ARGUMENTS + 4(%esp), %ebx    # ES:BX the parameter block
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movw    $0x4B00, %ax
    int     $0x21
    # CF and AX as DOS left them.
    tool_frame_stack_back exec_saved_ss, exec_saved_esp
    jc      exec_failed
    xorl    %eax, %eax
    jmp     exec_done
exec_failed:
    movzwl  %ax, %eax
exec_done:
    tool_frame_leave

    tool_frame_storage exec_saved_ss, exec_saved_esp

# No executable stack wanted: the program runs in real mode, where none exists.
    .section .note.GNU-stack, "", @progbits
