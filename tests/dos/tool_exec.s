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
# included, so SS and ESP are kept where CS alone reaches them and put back
# first, with interrupts off while the pair is inconsistent. The rest comes
# back from the stack once it is ours again: the registers compiled code
# expects to be kept (EBX, ESI, EDI, EBP), the segment registers, and a
# clear direction flag.

    .code16
    .arch i386
    .text
    .globl dos_exec
dos_exec:
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs
    # 16 + 8 bytes pushed above the 4-byte return address.
    movl    28(%esp), %edx      # DS:DX the program's path
    movl    32(%esp), %ebx      # ES:BX the parameter block
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movw    %ss, %cs:exec_saved_ss
    movl    %esp, %cs:exec_saved_esp
    movw    $0x4B00, %ax
    int     $0x21
    # Neither CLI, STI nor MOV changes CF, and AX is left as DOS set it.
    cli
    movw    %cs:exec_saved_ss, %ss
    movl    %cs:exec_saved_esp, %esp
    sti
    cld
    jc      exec_failed
    xorl    %eax, %eax
    jmp     exec_done
exec_failed:
    movzwl  %ax, %eax
exec_done:
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    retl

    .bss
    .balign 4
exec_saved_esp:
    .skip   4
exec_saved_ss:
    .skip   2

# No executable stack wanted: the program runs in real mode, where none exists.
    .section .note.GNU-stack, "", @progbits
