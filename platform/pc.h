// The PC seam: what the UART driver, the 8254 pause and DOS's break and
// critical-error handling need of an IBM PC under DOS. Two providers:
//   platform/dos/  the real PC: single instructions and INT 21h
//   platform/sim/  the simulated PC of the host tests (sim/)
// Port access, the interrupt flag and the ring position type come from the
// provider's "pc_io.h", found on the same include path: inline instructions
// on the real PC, calls into the machine model on the host.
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
// code: the port's IRQ com_isr, INT 23h break_handler, INT 24h the
// critical-error answer. On the real PC they are the assembly entries that
// set up segments, a stack and the direction flag (platform/dos/entry.s).
FarAddress com_isr_entry_address();
FarAddress break_entry_address();
FarAddress critical_error_entry_address();

// Provided by the UART driver: the body of the port's interrupt handler,
// which the entry at com_isr_entry_address() calls with interrupts disabled.
extern "C" void com_isr();

// What the INT 24h entry answers in AL (set by
// critical_error_handler_install, platform/pc/dos_handlers.cpp): 3, Fail,
// on DOS 3 and later, else 0, Ignore. DOS 3 and later say in AH which
// answers an error allows; where Fail is not allowed and Ignore is, the
// entry answers Ignore.
extern "C" uint8_t critical_error_answer;

#endif
