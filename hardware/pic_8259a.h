// The PC's master 8259A interrupt controller as its datasheet names it, at
// the addresses the PC gives it, for the program and its DOS test tools.
#ifndef MORVANTE_HARDWARE_PIC_8259A_H
#define MORVANTE_HARDWARE_PIC_8259A_H

#include <stdint.h>

enum : uint16_t {
    PIC_COMMAND = 0x20,  // OCW2 and OCW3 written here; IRR or ISR read (by OCW3)
    PIC_MASK = 0x21,     // interrupt mask register (OCW1); bit n masks IRQ n
};

enum : uint8_t {
    PIC_EOI = 0x20,           // OCW2: non-specific end of interrupt
    PIC_SPECIFIC_EOI = 0x60,  // OCW2: end of interrupt for the level in bits 0-2
    PIC_READ_IRR = 0x0A,      // OCW3: port 20h reads the request register
    PIC_READ_ISR = 0x0B,      // OCW3: port 20h reads the in-service register
};

// The PC BIOS sets the master's IRQ n to arrive on processor vector 8 + n.
constexpr uint8_t PIC_VECTOR_BASE = 0x08;
constexpr uint8_t pic_vector(uint8_t irq) { return static_cast<uint8_t>(PIC_VECTOR_BASE + irq); }

// The bit of IRQ n in the mask register (OCW1): set masks it.
constexpr uint8_t pic_mask_bit(uint8_t irq) { return static_cast<uint8_t>(1u << irq); }

// The lines the PC's serial ports use: COM1 and COM3 share IRQ4, COM2 and
// COM4 IRQ3.
constexpr uint8_t IRQ3 = 3;
constexpr uint8_t IRQ4 = 4;

#endif
