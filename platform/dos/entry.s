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

# c_entry NAME, TARGET, STACK_TOP, SAVED_SS, SAVED_ESP[, THEN]: an interrupt
# entry that runs the C++ function TARGET on a stack of its own and, every
# register and the flags as they were, returns with IRET, or jumps to THEN.
    .macro c_entry name, target, stack_top, saved_ss, saved_esp, then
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
    .ifb \then
    iret
    .else
    jmp     \then
    .endif
    .endm

# The port's IRQ. The processor has cleared IF; com_isr keeps it clear.
    c_entry com_isr_entry, com_isr, isr_stack_top, isr_saved_ss, isr_saved_esp, isr_pass_on_tail

# Where com_isr asked for it (interrupt_pass_on, platform/pc.h), the
# interrupt goes on to the handler the vector held before: entered as an
# interrupt, on the interrupted code's stack as that handler expects, and
# only once this entry's own stack is left, so that a handler which enables
# interrupts may see the port's IRQ come again. What is written after the
# call rides on the stack, and isr_pass_on_eoi is cleared before it, for
# the same reason.
isr_pass_on_tail:
    cmpb    $0, %cs:isr_pass_on_eoi
    jne     1f
    iret
1:  pushw   %ax
    pushw   %dx
    pushw   %cs:isr_pass_on_port
    movb    %cs:isr_pass_on_value, %al
    movb    %cs:isr_pass_on_eoi, %ah
    movb    $0, %cs:isr_pass_on_eoi
    pushw   %ax
    pushfw
    lcallw  *%cs:isr_pass_on_to
    popw    %ax
    popw    %dx
    outb    %al, %dx
    movb    %ah, %al
    outb    %al, $0x20          # the master 8259A's command port
    popw    %dx
    popw    %ax
    iret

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
# interrupt_pass_on's handler, as the far call takes it (offset, then
# segment), the write after it, and its EOI command, 0 while nothing is to
# be passed on.
    .globl isr_pass_on_to, isr_pass_on_port, isr_pass_on_value, isr_pass_on_eoi
    .balign 2
isr_pass_on_to:
    .skip   4
isr_pass_on_port:
    .skip   2
isr_pass_on_value:
    .skip   1
isr_pass_on_eoi:
    .skip   1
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
