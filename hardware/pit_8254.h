// The PC's 8253/8254 programmable interval timer as its datasheet names it,
// at the addresses the PC gives it, and the PC's system control port (61h),
// which gates channel 2 and joins its output to the speaker, for the
// program's pause and the DOS test tools. The simulated timer names them on
// its own (sim/pit.h, sim/system_control.h), so that a wrong constant here
// makes the two disagree instead of moving both.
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
// BCD counting. Writing a mode resets the channel's lobyte/hibyte order to
// the low byte first.
enum : uint8_t {
    PIT_SELECT_SHIFT = 6,
    PIT_SELECT_MASK = 0xC0,
    PIT_SELECT_CHANNEL0 = 0x00,
    PIT_SELECT_CHANNEL1 = 0x40,
    PIT_SELECT_CHANNEL2 = 0x80,
    PIT_SELECT_READ_BACK = 0xC0,
    PIT_ACCESS_MASK = 0x30,
    PIT_ACCESS_LATCH = 0x00,
    PIT_ACCESS_LOW = 0x10,
    PIT_ACCESS_HIGH = 0x20,
    PIT_ACCESS_LOW_HIGH = 0x30,
    PIT_MODE_SHIFT = 1,
    PIT_MODE_MASK = 0x0E,
    PIT_MODE_0 = 0x00,  // interrupt on terminal count
    PIT_MODE_1 = 0x02,  // hardware retriggerable one-shot
    PIT_MODE_2 = 0x04,  // rate generator: falls by one a clock, OUT low for the clock at 1
    PIT_MODE_3 = 0x06,  // square wave: falls by two a clock, OUT toggles at each reload
    PIT_MODE_4 = 0x08,  // software triggered strobe
    PIT_MODE_5 = 0x0A,  // hardware triggered strobe
    PIT_BCD = 0x01,
};

// The 8254's read-back command (select bits 11): bits 5 and 4 are active
// low (0 = latch the count, 0 = latch the status), bits 1-3 pick the
// channels it acts on.
enum : uint8_t {
    PIT_READ_BACK_NO_COUNT = 0x20,
    PIT_READ_BACK_NO_STATUS = 0x10,
    PIT_READ_BACK_CHANNEL0 = 0x02,
    PIT_READ_BACK_CHANNEL1 = 0x04,
    PIT_READ_BACK_CHANNEL2 = 0x08,
};

// The status byte a read-back latches: the channel's OUT, whether the last
// count written has yet to reach the counter, then the channel's access,
// mode and BCD bits as its control word set them.
enum : uint8_t {
    PIT_STATUS_OUT = 0x80,
    PIT_STATUS_NULL_COUNT = 0x40,
};

// Counter latch for channel 0: its count frozen until both bytes are read.
constexpr uint8_t PIT_LATCH_CHANNEL0 = PIT_SELECT_CHANNEL0 | PIT_ACCESS_LATCH;
// Counter latch for channel 2.
constexpr uint8_t PIT_LATCH_CHANNEL2 = PIT_SELECT_CHANNEL2 | PIT_ACCESS_LATCH;

// The PC's system control port: bits 0-3 are controls, read back as
// written; bits 4-7 read as status. Others' bits are kept by changing it
// read-modify-write.
constexpr uint16_t SYSTEM_CONTROL_PORT = 0x61;

enum : uint8_t {
    SYSCTL_TIMER2_GATE = 0x01,   // channel 2's GATE input
    SYSCTL_SPEAKER_DATA = 0x02,  // 1 joins OUT2 to the speaker
    SYSCTL_PARITY_CHECK_OFF = 0x04,
    SYSCTL_CHANNEL_CHECK_OFF = 0x08,
    SYSCTL_REFRESH_TOGGLE = 0x10,  // read: flips with each DRAM refresh
    SYSCTL_TIMER2_OUT = 0x20,      // read: channel 2's OUT (AT and later)
    SYSCTL_CHANNEL_CHECK = 0x40,   // read: I/O channel check (NMI source)
    SYSCTL_PARITY_ERROR = 0x80,    // read: memory parity error (NMI source)
};

#endif
