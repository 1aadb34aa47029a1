# Start-up of MORVANTE.COM. DOS loads the image at offset 100h of one
# segment (CS = DS = ES = SS, the PSP at offset 0) and jumps here.

    .code16
    .include "exit_statuses.inc"    # the exit statuses' names
    .section .text.start, "ax"
    .globl _start

# --- Everything up to cpu_ok runs on any 8086-family processor. ----------
    .arch i8086
_start:
    # FLAGS bits 12-15: always set on the 8086/8088 and 80186, always clear
    # on the 80286 in real mode; the 80386 lets software change them.
    pushf
    pop     %ax
    mov     %ax, %cx            # the flags as found
    and     $0x0FFF, %ax
    push    %ax
    popf
    pushf
    pop     %ax
    and     $0xF000, %ax
    cmp     $0xF000, %ax
    je      too_old
    mov     %cx, %ax
    or      $0xF000, %ax
    push    %ax
    popf
    pushf
    pop     %ax
    test    $0xF000, %ax
    jz      too_old
    push    %cx
    popf
    jmp     cpu_ok

too_old:
    push    %cx
    popf
    mov     $msg_cpu, %dx
    mov     $msg_cpu_len, %cx
    jmp     fail

no_memory:
    mov     $msg_memory, %dx
    mov     $msg_memory_len, %cx
fail:
    mov     $0x40, %ah          # write to handle 1 (standard output)
    mov     $1, %bx
    int     $0x21
    mov     $(0x4C00 | EXIT_CANNOT_RUN), %ax    # exit: cannot run on this machine
    int     $0x21

cpu_ok:
    # PSP offset 2: the first segment past the memory DOS gave us. The image,
    # its BSS and the stack need __paragraphs_needed paragraphs from the PSP.
    mov     2, %ax
    mov     %cs, %bx
    sub     %bx, %ax
    cmp     $__paragraphs_needed, %ax
    jb      no_memory

# --- From here on an 80386 is certain. --------------------------------------
    .arch i386
    cli
    movl    $__stack_top, %esp  # also clears the upper half of ESP
    sti
    cld
    # The loader leaves whatever was in memory past the file: clear the BSS.
    mov     $__bss_start, %di
    mov     $__bss_end, %cx
    sub     %di, %cx
    xor     %al, %al
    rep stosb
    calll   dos_start           # forms argc/argv and calls program_main; never returns
    mov     $0x4C00, %ax
    int     $0x21

    .section .rodata
msg_cpu:
    .ascii  "This program needs an 80386 or later processor.\r\n"
    .set    msg_cpu_len, . - msg_cpu
msg_memory:
    .ascii  "Not enough memory.\r\n"
    .set    msg_memory_len, . - msg_memory

# No executable stack wanted: the program runs in real mode, where none exists.
    .section .note.GNU-stack, "", @progbits
