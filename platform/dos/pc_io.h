// Port I/O and the interrupt flag on the real PC: single instructions.
#ifndef MORVANTE_PC_IO_H
#define MORVANTE_PC_IO_H

#include <stdint.h>

inline uint8_t port_in(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

inline void port_out(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port) : "memory");
}

// The "memory" clobbers keep memory accesses from moving across CLI and STI.
inline void cpu_disable_interrupts() { asm volatile("cli" ::: "memory"); }
inline void cpu_enable_interrupts() { asm volatile("sti" ::: "memory"); }

// One pass of a busy wait. The hardware runs on by itself, so there is
// nothing to do beyond making every pass read memory afresh.
inline void cpu_spin() { asm volatile("" ::: "memory"); }

// A ring position shared with the interrupt handler: every access reaches
// memory, whole.
using RingPosition = volatile uint16_t;

// A word of the BIOS's data area (segment 40h) at offset, and a store to
// one, through FS: compiled code never uses FS and every interrupt entry
// keeps it, so it is loaded here each time and never saved.
inline uint16_t bios_data_word(uint16_t offset) {
    uint16_t value;
    asm volatile(
        "pushw $0x40\n\t"
        "popw %%fs\n\t"
        "movw %%fs:(%%bx), %w0"
        : "=r"(value)
        : "b"(offset)
        : "memory");
    return value;
}

inline void bios_data_word_set(uint16_t offset, uint16_t value) {
    asm volatile(
        "pushw $0x40\n\t"
        "popw %%fs\n\t"
        "movw %w1, %%fs:(%%bx)"
        :
        : "b"(offset), "r"(value)
        : "memory");
}

// Read by the port's IRQ entry once com_isr has returned (entry.s): the
// handler as the far call takes it (offset, then segment), the write after
// it, and its EOI command. An EOI command is never 0, so a nonzero one is
// what asks for the call.
extern "C" uint16_t isr_pass_on_to[2];
extern "C" uint16_t isr_pass_on_port;
extern "C" uint8_t isr_pass_on_value;
extern "C" uint8_t isr_pass_on_eoi;

inline void interrupt_pass_on(uint16_t segment, uint16_t offset, uint16_t port, uint8_t value, uint8_t eoi) {
    isr_pass_on_to[0] = offset;
    isr_pass_on_to[1] = segment;
    isr_pass_on_port = port;
    isr_pass_on_value = value;
    isr_pass_on_eoi = eoi;
}

#endif
