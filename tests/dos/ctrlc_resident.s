# CTRLC's resident part: a Ctrl-C typed, or Ctrl-Break pressed, some timer
# ticks after the next program's first write, and DOS's check for a Ctrl-C
# at that program's calls.
#
#   [[noreturn]] void go_resident(uint16_t ticks, uint16_t paragraphs,
#                                 bool ctrl_break);
#
# Hooks INT 21h and INT 1Ch and ends the tool with INT 21h function 31h,
# keeping `paragraphs` paragraphs (the PSP and the image: everything here
# lives in .text and .data, none in the BSS). Then:
#   - the first INT 21h call with AH = 40h (a write) starts the count;
#   - the ticks-th INT 1Ch after it puts Ctrl-C (ASCII 03h, scan code 2Eh)
#     into the BIOS keyboard buffer, as the keyboard handler would; or,
#     with ctrl_break, does what the keyboard handler does for Ctrl-Break:
#     empties the buffer, sets bit 7 of the break flag (0040:0071), calls
#     INT 1Bh and queues the word 0000h. Once only;
#   - after a Ctrl-C every INT 21h call but the exit (4Ch) looks at the
#     head of the buffer, as DOS does with BREAK ON, and when it holds
#     Ctrl-C, takes it out and issues INT 23h with the caller's registers.
#     Once only.
# Everything else goes on to the handlers found at installation.

    .code16
    .arch i386

    .set    STATE_IDLE, 0       # waiting for the first write
    .set    STATE_COUNTING, 1
    .set    STATE_TYPED, 2
    .set    STATE_DONE, 3
    .set    BIOS_DATA, 0x40
    .set    KEYBOARD_HEAD, 0x1A
    .set    KEYBOARD_TAIL, 0x1C
    .set    KEYBOARD_START, 0x80  # offsets of the buffer's first and past-last words
    .set    KEYBOARD_END, 0x82
    .set    BIOS_BREAK_FLAG, 0x71
    .set    BIOS_BREAK_SEEN, 0x80
    .set    CTRL_C_KEY, 0x2E03
    .set    BREAK_MARK, 0x0000  # what the keyboard handler queues after Ctrl-Break

    .text
    .globl go_resident
go_resident:
    movl    4(%esp), %eax
    movw    %ax, %cs:ticks_left
    movl    12(%esp), %eax
    movb    %al, %cs:ctrl_break
    movw    $0x3521, %ax
    int     $0x21
    movw    %bx, %cs:old_int21
    movw    %es, %cs:old_int21 + 2
    movw    $0x351C, %ax
    int     $0x21
    movw    %bx, %cs:old_int1c
    movw    %es, %cs:old_int1c + 2
    movw    %cs, %ax
    movw    %ax, %ds
    movw    $int21_hook, %dx
    movw    $0x2521, %ax
    int     $0x21
    movw    $int1c_hook, %dx
    movw    $0x251C, %ax
    int     $0x21
    movl    8(%esp), %edx
    movw    $0x3100, %ax
    int     $0x21

int21_hook:
    cmpb    $STATE_IDLE, %cs:state
    jne     1f
    cmpb    $0x40, %ah
    jne     chain21
    movb    $STATE_COUNTING, %cs:state
    jmp     chain21
1:
    cmpb    $STATE_TYPED, %cs:state
    jne     chain21
    cmpb    $0x4C, %ah
    je      chain21
    pushw   %ds
    pushw   %bx
    movw    $BIOS_DATA, %bx
    movw    %bx, %ds
    movw    KEYBOARD_HEAD, %bx
    cmpw    KEYBOARD_TAIL, %bx
    je      no_break
    cmpb    $0x03, (%bx)
    jne     no_break
    addw    $2, %bx
    cmpw    KEYBOARD_END, %bx
    jb      2f
    movw    KEYBOARD_START, %bx
2:
    movw    %bx, KEYBOARD_HEAD
    popw    %bx
    popw    %ds
    movb    $STATE_DONE, %cs:state
    int     $0x23
    jmp     chain21             # a handler that returns lets the call go on
no_break:
    popw    %bx
    popw    %ds
chain21:
    ljmp    *%cs:old_int21

int1c_hook:
    cmpb    $STATE_COUNTING, %cs:state
    jne     chain1c
    decw    %cs:ticks_left
    jnz     chain1c
    pushw   %ds
    pushw   %bx
    pushw   %ax
    movw    $BIOS_DATA, %bx
    movw    %bx, %ds
    cmpb    $0, %cs:ctrl_break
    jne     5f
    movw    $CTRL_C_KEY, %ax
    call    queue_key
    movb    $STATE_TYPED, %cs:state
    jmp     6f
5:
    movw    KEYBOARD_START, %bx
    movw    %bx, KEYBOARD_HEAD
    movw    %bx, KEYBOARD_TAIL
    orb     $BIOS_BREAK_SEEN, BIOS_BREAK_FLAG
    int     $0x1B
    movw    $BREAK_MARK, %ax
    call    queue_key
    movb    $STATE_DONE, %cs:state
6:
    popw    %ax
    popw    %bx
    popw    %ds
chain1c:
    ljmp    *%cs:old_int1c

# The key in AX into the keyboard buffer (DS = BIOS_DATA) at its tail, as
# the keyboard handler queues one. BX and AX are lost.
queue_key:
    pushw   %ax
    movw    KEYBOARD_TAIL, %bx
    movw    %bx, %ax
    addw    $2, %ax
    cmpw    KEYBOARD_END, %ax
    jb      3f
    movw    KEYBOARD_START, %ax
3:
    cmpw    KEYBOARD_HEAD, %ax
    je      4f                  # full: the key is lost, as when typed
    popw    (%bx)
    movw    %ax, KEYBOARD_TAIL
    ret
4:
    popw    %ax
    ret

    .data
    .balign 4
old_int21:
    .long   0
old_int1c:
    .long   0
ticks_left:
    .word   0
state:
    .byte   STATE_IDLE
ctrl_break:
    .byte   0

# No executable stack wanted: the program runs in real mode, where none exists.
    .section .note.GNU-stack, "", @progbits
