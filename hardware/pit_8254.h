// The PC's 8253/8254 programmable interval timer as its datasheet names it,
// at the addresses the PC gives it. Used by the program's pause and by the
// simulated PC.
#ifndef MORVANTE_HARDWARE_PIT_8254_H
#define MORVANTE_HARDWARE_PIT_8254_H

#include <stdint.h>

// Every channel counts the same 1,193,182 Hz input clock.
constexpr uint32_t PIT_INPUT_HZ = 1193182;

enum : uint16_t {
    PIT_CHANNEL0 = 0x40,  // the system timer: its OUT is IRQ0
    PIT_CHANNEL1 = 0x41,  // DRAM refresh on the original PC
    PIT_CHANNEL2 = 0x42,  // the speaker's counter, gated by port 61h bit 0
    PIT_CONTROL = 0x43,   // the control word register (write only)
};

// The control word: bits 6-7 select the channel (11 = read-back on the
// 8254), bits 4-5 the access (00 = counter latch), bits 1-3 the mode, bit 0
// BCD counting.
enum : uint8_t {
    PIT_SELECT_SHIFT = 6,
    PIT_ACCESS_LATCH = 0x00,
    PIT_ACCESS_LOW = 0x10,
    PIT_ACCESS_HIGH = 0x20,
    PIT_ACCESS_LOW_HIGH = 0x30,
    PIT_MODE_SHIFT = 1,
    PIT_BCD = 0x01,
};

// Counter latch for channel 0: its count frozen until both bytes are read.
constexpr uint8_t PIT_LATCH_CHANNEL0 = 0x00;

#endif
