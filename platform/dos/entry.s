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

# c_entry NAME, TARGET, STACK_TOP, SAVED_SS, SAVED_ESP: an interrupt entry
# that runs the C++ function TARGET on a stack of its own and returns with
# IRET, every register and the flags as they were.
    .macro c_entry name, target, stack_top, saved_ss, saved_esp
    .globl \name
\name:
    pushw   %ds
    pushl   %eax
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ss, \saved_ss
    movl    %esp, \saved_esp
    movw    %ax, %ss
    movl    $\stack_top, %esp
    pushal
    pushw   %es
    pushw   %fs
    pushw   %gs
    pushfl                      # the direction flag and the rest
    movw    %ax, %es
    cld
    calll   \target
    popfl
    popw    %gs
    popw    %fs
    popw    %es
    popal
    movw    \saved_ss, %ss
    movl    \saved_esp, %esp
    popl    %eax
    popw    %ds
    iret
    .endm

# The port's IRQ. The processor has cleared IF; com_isr keeps it clear.
    c_entry com_isr_entry, com_isr, isr_stack_top, isr_saved_ss, isr_saved_esp

# INT 23h, Ctrl-C or Ctrl-Break, which DOS calls from inside a DOS call, on
# its own stack. break_received records the break; the IRET (carry as DOS
# left it) tells DOS to go on with the call, and the program acts on the
# break at its next step. The port's IRQ may come meanwhile, so this entry
# has a stack apart from the handler's.
    c_entry break_entry, break_received, break_stack_top, break_saved_ss, break_saved_esp

# INT 1Bh, Ctrl-Break, which the BIOS's keyboard handler calls from inside
# IRQ 1, before its end of interrupt. Only a flag, which the pauses look at
# (platform/pc/dos_handlers.cpp); nothing else is touched.
    .globl ctrl_break_entry
ctrl_break_entry:
    movb    $1, %cs:ctrl_break_pressed
    iret

# INT 24h, a critical error in a DOS call (a device that fails). AL is the
# answer. critical_error_handler_install (platform/pc/dos_handlers.cpp)
# chose one for each set of answers DOS can allow, AH's bits 3-5, before
# the vector led here; the entry looks its own up. Nothing else is changed
# (IRET puts the flags back).
    .globl critical_error_entry
critical_error_entry:
    pushw   %bx
    movzbw  %ah, %bx
    shrw    $3, %bx             # CRITICAL_ERROR_ALLOWED_SHIFT
    andw    $7, %bx             # CRITICAL_ERROR_ALLOWED_SETS - 1
    movb    %cs:critical_error_answers(%bx), %al
    popw    %bx
    iret

    .bss
    .balign 4
isr_saved_esp:
    .skip   4
isr_saved_ss:
    .skip   2
    .balign 4
break_saved_esp:
    .skip   4
break_saved_ss:
    .skip   2
# com_isr needs a few dozen bytes; the margin is for the compiler's frames.
    .balign 16
isr_stack:
    .skip   512
isr_stack_top:
# The same for break_received (the DOS test tools' break handlers close a
# port and exit).
break_stack:
    .skip   512
break_stack_top:

# No executable stack wanted: the program runs in real mode, where none exists.
    .section .note.GNU-stack, "", @progbits
