# Real-mode entries from interrupts into the program's compiled code.
#
# An interrupt can arrive while DOS, the BIOS or a TSR runs: DS and SS are
# theirs and the upper half of ESP is undefined. Compiled code addresses its
# data through DS and its stack through full 32-bit ESP, so each entry loads
# the program's own segment (a .COM has one: CS = DS = SS) and a stack of
# its own before calling in, and puts everything back before IRET.

    .code16
    .arch i386
    .text

# The port's IRQ. The processor has cleared IF; com_isr keeps it clear.
    .globl com_isr_entry
com_isr_entry:
    pushw   %ds
    pushl   %eax
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ss, isr_saved_ss
    movl    %esp, isr_saved_esp
    movw    %ax, %ss
    movl    $isr_stack_top, %esp
    pushal
    pushw   %es
    pushw   %fs
    pushw   %gs
    pushfl                      # the direction flag and the rest
    movw    %ax, %es
    cld
    calll   com_isr
    popfl
    popw    %gs
    popw    %fs
    popw    %es
    popal
    movw    isr_saved_ss, %ss
    movl    isr_saved_esp, %esp
    popl    %eax
    popw    %ds
    iret

# INT 23h, Ctrl-C or Ctrl-Break. DOS calls it from inside a DOS call; the
# program ends in break_handler and never returns here, so the main stack
# can be taken from its top again.
    .globl break_entry
break_entry:
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movw    %ax, %ss
    movl    $__stack_top, %esp
    cld
    sti
    calll   break_handler
    mov     $0x4C03, %ax        # not reached: break_handler exits
    int     $0x21

    .bss
    .balign 4
isr_saved_esp:
    .skip   4
isr_saved_ss:
    .skip   2
# com_isr needs a few dozen bytes; the margin is for the compiler's frames.
    .balign 16
isr_stack:
    .skip   512
isr_stack_top:
