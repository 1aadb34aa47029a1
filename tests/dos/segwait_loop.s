# SEGWAIT's wait on segments and a stack that are not its own.
#
#   uint16_t foreign_wait(uint16_t data_segment, uint16_t stack_segment,
#                         const volatile uint16_t* head, const volatile uint16_t* tail,
#                         uint16_t ticks);
#
# Loads DS and ES with data_segment and SS:ESP with stack_segment:0800h
# (with junk in the upper half of ESP), puts known values in EBX, ESI, EDI
# and EBP, and with interrupts enabled waits until the 16-bit words at
# CS:head and CS:tail are equal or ticks timer ticks have passed (the BIOS
# count at 0040:006Ch, read through FS). Then it checks that every one of
# those registers still holds what it was given, puts the tool's own
# segments and stack back and returns the WAIT_* bits of what it found.

    .code16
    .arch i386
    .include "tests/dos/tool_frame.inc"

    .set    WAIT_TIMED_OUT, 0x01
    .set    WAIT_REGISTERS, 0x02    # EBX, ESI, EDI or EBP changed
    .set    WAIT_STACK, 0x04        # SS or ESP changed
    .set    WAIT_SEGMENTS, 0x08     # DS or ES changed
    .set    FOREIGN_ESP, 0x5A5A0800
    .set    PATTERN_EBX, 0x11112222
    .set    PATTERN_ESI, 0x33334444
    .set    PATTERN_EDI, 0x55556666
    .set    PATTERN_EBP, 0x77778888
    .set    BIOS_DATA, 0x40
    .set    BIOS_TICKS, 0x6C

    .text
    .globl foreign_wait
foreign_wait:
    tool_frame_enter saved_ss, saved_esp
    movl    TOOL_FRAME_ARGUMENTS(%esp), %eax
    movw    %ax, %cs:data_segment
    movl    TOOL_FRAME_ARGUMENTS + 4(%esp), %eax
    movw    %ax, %cs:stack_segment
    movl    TOOL_FRAME_ARGUMENTS + 8(%esp), %eax
    movw    %ax, %cs:head_offset
    movl    TOOL_FRAME_ARGUMENTS + 12(%esp), %eax
    movw    %ax, %cs:tail_offset
    movl    TOOL_FRAME_ARGUMENTS + 16(%esp), %eax
    movw    %ax, %cs:tick_limit

    movw    $BIOS_DATA, %ax
    movw    %ax, %fs
    movw    %fs:BIOS_TICKS, %ax
    movw    %ax, %cs:start_tick

    cli
    movw    %cs:stack_segment, %ss
    movl    $FOREIGN_ESP, %esp
    sti
    movw    %cs:data_segment, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movl    $PATTERN_EBX, %ebx
    movl    $PATTERN_ESI, %esi
    movl    $PATTERN_EDI, %edi
    movl    $PATTERN_EBP, %ebp
    xorw    %dx, %dx

wait_loop:
    movzwl  %cs:head_offset, %ecx
    movw    %cs:(%ecx), %ax
    movzwl  %cs:tail_offset, %ecx
    cmpw    %cs:(%ecx), %ax
    je      check
    movw    %fs:BIOS_TICKS, %ax
    subw    %cs:start_tick, %ax
    cmpw    %cs:tick_limit, %ax
    jb      wait_loop
    orw     $WAIT_TIMED_OUT, %dx

check:
    cmpl    $PATTERN_EBX, %ebx
    jne     registers_changed
    cmpl    $PATTERN_ESI, %esi
    jne     registers_changed
    cmpl    $PATTERN_EDI, %edi
    jne     registers_changed
    cmpl    $PATTERN_EBP, %ebp
    je      check_stack
registers_changed:
    orw     $WAIT_REGISTERS, %dx
check_stack:
    cmpl    $FOREIGN_ESP, %esp
    jne     stack_changed
    movw    %ss, %ax
    cmpw    %cs:stack_segment, %ax
    je      check_segments
stack_changed:
    orw     $WAIT_STACK, %dx
check_segments:
    movw    %ds, %ax
    cmpw    %cs:data_segment, %ax
    jne     segments_changed
    movw    %es, %ax
    cmpw    %cs:data_segment, %ax
    je      done
segments_changed:
    orw     $WAIT_SEGMENTS, %dx

done:
    tool_frame_stack_back saved_ss, saved_esp
    movzwl  %dx, %eax
    tool_frame_leave

    tool_frame_storage saved_ss, saved_esp
data_segment:
    .skip   2
stack_segment:
    .skip   2
head_offset:
    .skip   2
tail_offset:
    .skip   2
tick_limit:
    .skip   2
start_tick:
    .skip   2

# No executable stack wanted: the program runs in real mode, where none exists.
    .section .note.GNU-stack, "", @progbits
