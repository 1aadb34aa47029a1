# CRITERR's INT 21h hook, in place while the program it runs is running:
# at that program's n-th console write (function 40h) it calls whatever
# INT 24h then holds, the way DOS calls its critical-error handler, and
# records what comes back. criterr.cpp sets the criterr_ variables before
# it hooks INT 21h and reads them once the program has ended.
#
# At the n-th write, first: the INT 24h vector as the IVT holds it and the
# running program's PSP (function 62h, through DOS's own handler).
#
# Probing (criterr_raise 0): INT 24h once for each of the eight values of
# criterr_probe_ah, every other register loaded from criterr_probe_entry
# (AX's low byte for AL); whatever comes back, SP included, is stored in
# criterr_probe_after, ten words a call: AX BX CX DX SI DI BP DS ES SP.
# criterr_probe_entry's tenth word is set here to the SP of each call.
# Then the write goes on to DOS.
#
# Raising (criterr_raise 1): the write meets a device that fails. INT 24h
# is called as DOS calls it for a character device: AH criterr_raise_ah
# (bit 7 set, the allowed answers in bits 3-5, bit 0 for a write), DI the
# error code, BP:SI the device's header; the answer in AL is stored in
# criterr_answer, and criterr_outcome[answer] (entry 4 for any answer
# above 3) says what DOS makes of it, stored in criterr_done:
#   0 Ignore  the write returns as if made: AX = CX, carry clear
#   1 Retry   the device takes the write this time: it goes on to DOS
#   2 Abort   the program ends, as with function 4Ch, status 0
#   3 Fail    the write returns carry set, AX = 53h (failed through INT 24h)
#
# criterr_dos2 1: function 30h answers version 2.11, as DOS 2 did, and
# never reaches DOS. Every other call goes on to DOS untouched.

    .code16
    .arch i386

    .set    ANSWER_IGNORE, 0
    .set    ANSWER_RETRY, 1
    .set    ANSWER_ABORT, 2
    .set    ANSWER_FAIL, 3
    .set    ANSWER_OTHER, 4     # criterr_outcome's entry for any other answer
    .set    DOS_2_11, 0x0B02    # function 30h: AL major, AH minor
    .set    ERROR_FAIL_I24, 0x53
    .set    IVT_INT24, 0x24 * 4
    .set    PROBE_CASES, 8
    .set    PROBE_WORDS, 10     # AX BX CX DX SI DI BP DS ES SP
    .set    CARRY, 0x0001

    .text
    .globl criterr_int21_hook
criterr_int21_hook:
    cmpb    $0x30, %ah
    je      version_call
    cmpb    $0x40, %ah
    jne     chain21
    incw    %cs:criterr_writes_seen
    pushw   %ax
    movw    %cs:criterr_writes_seen, %ax
    cmpw    %cs:criterr_write_number, %ax
    popw    %ax
    jne     chain21
    cmpb    $0, %cs:criterr_raise
    jne     raise
    jmp     probe

version_call:
    cmpb    $0, %cs:criterr_dos2
    je      chain21
    movw    $DOS_2_11, %ax
    xorw    %bx, %bx
    xorw    %cx, %cx
    iret

chain21:
    ljmp    *%cs:criterr_old_int21

# The IVT's INT 24h and the running program's PSP; every register kept.
record_moment:
    pushw   %es
    pushw   %ax
    pushw   %bx
    xorw    %ax, %ax
    movw    %ax, %es
    movw    %es:IVT_INT24, %ax
    movw    %ax, %cs:criterr_handler_offset
    movw    %es:IVT_INT24 + 2, %ax
    movw    %ax, %cs:criterr_handler_segment
    movb    $0x62, %ah
    pushfw
    lcallw  *%cs:criterr_old_int21
    movw    %bx, %cs:criterr_psp
    movb    $1, %cs:criterr_seen
    popw    %bx
    popw    %ax
    popw    %es
    ret

probe:
    pushfw
    pushal
    pushw   %ds
    pushw   %es
    call    record_moment
    movw    $0, %cs:probe_index
probe_next:
    movw    %cs:probe_index, %bx
    movb    %cs:criterr_probe_ah(%bx), %ah
    movb    %cs:criterr_probe_entry, %al
    movw    %ax, %cs:probe_ax
    movw    %sp, %cs:criterr_probe_entry + 18
    movw    %cs:criterr_probe_entry + 14, %ds
    movw    %cs:criterr_probe_entry + 16, %es
    movw    %cs:criterr_probe_entry + 2, %bx
    movw    %cs:criterr_probe_entry + 4, %cx
    movw    %cs:criterr_probe_entry + 6, %dx
    movw    %cs:criterr_probe_entry + 8, %si
    movw    %cs:criterr_probe_entry + 10, %di
    movw    %cs:criterr_probe_entry + 12, %bp
    movw    %cs:probe_ax, %ax
    int     $0x24
    movw    %ax, %cs:probe_came_back
    movw    %bx, %cs:probe_came_back + 2
    movw    %cx, %cs:probe_came_back + 4
    movw    %dx, %cs:probe_came_back + 6
    movw    %si, %cs:probe_came_back + 8
    movw    %di, %cs:probe_came_back + 10
    movw    %bp, %cs:probe_came_back + 12
    movw    %ds, %cs:probe_came_back + 14
    movw    %es, %cs:probe_came_back + 16
    movw    %sp, %cs:probe_came_back + 18
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movw    probe_index, %ax
    movw    $PROBE_WORDS * 2, %cx
    mulw    %cx
    movw    $criterr_probe_after, %di
    addw    %ax, %di
    movw    $probe_came_back, %si
    movw    $PROBE_WORDS, %cx
    cld
    rep movsw
    incw    probe_index
    cmpw    $PROBE_CASES, probe_index
    jb      probe_next
    popw    %es
    popw    %ds
    popal
    popfw
    jmp     chain21

raise:
    pushfw
    pushal
    pushw   %ds
    pushw   %es
    call    record_moment
    movb    %cs:criterr_raise_ah, %ah
    movb    $0, %al             # the drive: none for a character device
    movw    %cs:criterr_raise_di, %di
    movw    %cs, %bp
    movw    $criterr_device_header, %si
    int     $0x24
    movb    %al, %cs:criterr_answer
    movzbw  %al, %bx
    cmpw    $ANSWER_FAIL, %bx
    jbe     1f
    movw    $ANSWER_OTHER, %bx
1:  movb    %cs:criterr_outcome(%bx), %al
    movb    %al, %cs:criterr_done
    popw    %es
    popw    %ds
    popal
    popfw
    cmpb    $ANSWER_IGNORE, %cs:criterr_done
    je      write_ignored
    cmpb    $ANSWER_FAIL, %cs:criterr_done
    je      write_failed
    cmpb    $ANSWER_ABORT, %cs:criterr_done
    jne     chain21             # Retry
    movw    $0x4C00, %ax
    jmp     chain21
# The caller's flags are the ones in its INT frame: IP, CS, then FLAGS.
write_ignored:
    movw    %cx, %ax
    pushw   %bp
    movw    %sp, %bp
    andw    $~CARRY, 6(%bp)
    popw    %bp
    iret
write_failed:
    movw    $ERROR_FAIL_I24, %ax
    pushw   %bp
    movw    %sp, %bp
    orw     $CARRY, 6(%bp)
    popw    %bp
    iret

# A stand-in for DOS's own INT 24h handler when the user answers A at its
# prompt: Abort.
    .globl criterr_abort_answer
criterr_abort_answer:
    movb    $ANSWER_ABORT, %al
    iret

    .data
    .balign 4
    .globl criterr_old_int21
criterr_old_int21:
    .long   0
    .globl criterr_write_number, criterr_writes_seen, criterr_raise_di
criterr_write_number:
    .word   0
criterr_writes_seen:
    .word   0
criterr_raise_di:
    .word   0
    .globl criterr_handler_offset, criterr_handler_segment, criterr_psp
criterr_handler_offset:
    .word   0
criterr_handler_segment:
    .word   0
criterr_psp:
    .word   0
    .globl criterr_probe_entry, criterr_probe_after
criterr_probe_entry:
    .skip   PROBE_WORDS * 2
criterr_probe_after:
    .skip   PROBE_CASES * PROBE_WORDS * 2
probe_came_back:
    .skip   PROBE_WORDS * 2
probe_index:
    .word   0
probe_ax:
    .word   0
    .globl criterr_raise, criterr_dos2, criterr_raise_ah, criterr_outcome
    .globl criterr_seen, criterr_answer, criterr_done, criterr_probe_ah
criterr_raise:
    .byte   0
criterr_dos2:
    .byte   0
criterr_raise_ah:
    .byte   0
criterr_outcome:
    .skip   5
criterr_seen:
    .byte   0
criterr_answer:
    .byte   0
criterr_done:
    .byte   0
criterr_probe_ah:
    .skip   PROBE_CASES

# The failing device's header: no next driver, a character device (bit 15
# of the attribute word), no strategy or interrupt routine of its own
# (nothing calls them), and its name.
    .balign 2
criterr_device_header:
    .word   0xFFFF, 0xFFFF
    .word   0x8000
    .word   0, 0
    .ascii  "PRN     "

# No executable stack wanted: the program runs in real mode, where none exists.
    .section .note.GNU-stack, "", @progbits
