// The PC seam: what the UART driver, the 8254 pause and DOS's break and
// critical-error handling need of an IBM PC under DOS. Two providers:
//   platform/dos/  the real PC: single instructions and INT 21h
//   platform/sim/  the simulated PC of the host tests (sim/)
// Port access, the interrupt flag, the words of the BIOS's data area (where
// it keeps its keyboard buffer: bios_data_word, bios_data_word_set), the
// ring position type and the IRQ entry's passing an interrupt on come from
// the provider's "pc_io.h", found on the same include path: inline
// instructions on the real PC, calls into the machine model on the host.
#ifndef MORVANTE_PLATFORM_PC_H
#define MORVANTE_PLATFORM_PC_H

#include <stdint.h>

#include "pc_io.h"

// A real-mode address: segment and offset.
struct FarAddress {
    uint16_t segment;
    uint16_t offset;
};

inline bool operator==(FarAddress a, FarAddress b) { return a.segment == b.segment && a.offset == b.offset; }

// Keeps the compiler from caching or moving memory accesses across this
// point. The interrupt handler shares the rings with ordinary code, and the
// order "byte in its slot, then position" must reach memory as written.
inline void compiler_barrier() { asm volatile("" ::: "memory"); }

// INT 21h function 35h: the handler address held by an interrupt vector.
FarAddress dos_get_vector(uint8_t vector);

// INT 21h function 25h: make a vector lead to a handler.
void dos_set_vector(uint8_t vector, FarAddress handler);

// INT 21h function 30h: DOS's major version (0 on DOS 1).
uint8_t dos_major_version();

// The addresses a vector must hold for an interrupt to reach the program's
// code: the port's IRQ com_isr, INT 23h break_received, INT 1Bh the
// Ctrl-Break flag, INT 24h the critical-error answer. On the real PC they
// are the assembly entries that set up segments, a stack and the direction
// flag (platform/dos/entry.s), or for INT 1Bh and INT 24h need none.
FarAddress com_isr_entry_address();
FarAddress break_entry_address();
FarAddress ctrl_break_entry_address();
FarAddress critical_error_entry_address();

// The body of the INT 23h entry, and what a pause does with a break it
// finds (platform/pc/dos_handlers.cpp): records that a break has come, which
// ends the pauses (platform/os.h), and runs break_handler().
extern "C" void break_received();

// Set by the INT 1Bh entry, which the BIOS's keyboard handler calls for
// Ctrl-Break from inside its own interrupt: too deep for break_handler, so
// the entry only sets this, and a pause looks at it.
extern "C" volatile uint8_t ctrl_break_pressed;

// Looks for a break that DOS has not seen, as the pauses do at every step:
// a Ctrl-Break that INT 1Bh recorded, and a Ctrl-C at the head of the
// BIOS's keyboard buffer, which it takes out. Runs break_received() for
// either. Returns whether a break has come since the break handler was
// installed. Nothing while the handler is not installed.
bool break_look();

// Provided by the UART driver: the body of the port's interrupt handler,
// which the entry at com_isr_entry_address() calls with interrupts disabled.
extern "C" void com_isr();

// interrupt_pass_on(segment, offset, port, value, eoi), from the provider's
// pc_io.h, is for com_isr, on a line it shares with another port's driver:
// once com_isr has returned, the entry restores the registers and the stack
// the interrupt found and enters the handler at segment:offset as that
// interrupt's own (the flags pushed, then a far call, as a handler that
// shares its IRQ passes one on), with AX, DX and eight bytes of stack its
// own. When that handler returns, the entry makes two writes before its
// IRET: value to port (com_isr's UART set going again: it keeps its
// interrupts off while the other driver runs), then eoi to the master
// 8259A's command port (a specific end of interrupt for the IRQ, which
// clears nothing where the handler sent its own and ends the interrupt
// where it sends none). Called at most once an interrupt.

// INT 24h's AH bits 3-5: the answers DOS 3 and later allow for the error
// at hand (bit 3 Fail, bit 4 Retry, bit 5 Ignore; DOS 2 sets none).
constexpr uint8_t CRITICAL_ERROR_ALLOWED_SHIFT = 3;
constexpr uint8_t CRITICAL_ERROR_ALLOWED_SETS = 8;

// What the INT 24h entry answers in AL, one entry for each set of allowed
// answers, filled in by critical_error_handler_install
// (platform/pc/dos_handlers.cpp) before the vector leads to the entry.
extern "C" uint8_t critical_error_answers[CRITICAL_ERROR_ALLOWED_SETS];

// The entry's answer to an error whose INT 24h AH is ah, as the entry looks
// it up.
inline uint8_t critical_error_answer(uint8_t ah) {
    return critical_error_answers[(ah >> CRITICAL_ERROR_ALLOWED_SHIFT) & (CRITICAL_ERROR_ALLOWED_SETS - 1)];
}

#endif
