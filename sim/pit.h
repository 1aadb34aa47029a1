// A simulated 8254 timer with its three channels on the PC's 1,193,182 Hz
// clock.
//
// As the PC leaves them at start: channel 0 in mode 3 with reload 65536
// (the BIOS's 18.2 Hz tick, its OUT on IRQ0), channel 1 in mode 2 with
// reload 18 (refresh), and channel 2 in whatever mode and count the last
// beep left, with its gate low, so its count stands still until a program
// raises the gate and runs on in that mode unless the program sets its own.
//
// Counting as the datasheet gives it, in modes 2 and 3 at any reload from 2
// to 65536 (0 written): a count written after a control word is loaded on
// the next clock; mode 2 falls by one a clock and holds OUT low for the
// clock at 1; mode 3 falls by two a clock (an odd reload: one less at the
// start of the high half, three less at the start of the low half) and
// toggles OUT at each reload. A count written while a channel counts takes
// over at the end of the current cycle (mode 2) or half cycle (mode 3).
// GATE low stops the count and holds OUT high; its rising edge reloads on
// the next clock. Byte access alternates low and high in the lobyte/hibyte
// access mode, for reads and writes each, reset only by a control word. A
// latched count (counter latch or read-back) holds until it has been read
// whole; a second latch before that is ignored; a latched status is read
// before a latched count. Modes 0, 1, 4 and 5 and BCD counting are not
// modelled: a control word asking for them is counted as unknown and stops
// the channel.
#ifndef MORVANTE_SIM_PIT_H
#define MORVANTE_SIM_PIT_H

#include <stdint.h>

namespace sim {

// The 8254 as its datasheet gives it, at the PC's addresses: the model's own copy, never the program's
// (hardware/pit_8254.h), so that a wrong constant there cannot fool both.

// Every channel counts the same input clock.
constexpr uint32_t PIT_INPUT_HZ = 1193182;

enum : uint16_t {
    PIT_CHANNEL0 = 0x40,  // the system timer: OUT0 is IRQ0
    PIT_CHANNEL1 = 0x41,  // DRAM refresh
    PIT_CHANNEL2 = 0x42,  // the speaker's counter, gated by port 61h bit 0
    PIT_CONTROL = 0x43,   // the control word register, write only
};

// The control word: SC1-SC0 in bits 7-6 (11: read-back), RW1-RW0 in bits
// 5-4 (00: counter latch), M2-M0 in bits 3-1, BCD in bit 0.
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
    PIT_MODE_0 = 0x00,
    PIT_MODE_1 = 0x02,
    PIT_MODE_2 = 0x04,
    PIT_MODE_3 = 0x06,
    PIT_MODE_4 = 0x08,
    PIT_MODE_5 = 0x0A,
    PIT_BCD = 0x01,
    // The read-back command: COUNT in bit 5 and STATUS in bit 4 are active
    // low; CNT2-CNT0 in bits 3-1 pick the channels.
    PIT_READ_BACK_NO_COUNT = 0x20,
    PIT_READ_BACK_NO_STATUS = 0x10,
    PIT_READ_BACK_CHANNEL0 = 0x02,
    PIT_READ_BACK_CHANNEL1 = 0x04,
    PIT_READ_BACK_CHANNEL2 = 0x08,
    // The status byte: OUT, NULL COUNT, then the control word's bits 5-0.
    PIT_STATUS_OUT = 0x80,
    PIT_STATUS_NULL_COUNT = 0x40,
};

class Pit {
public:
    Pit();

    // Ports 40h to 43h.
    uint8_t read(uint16_t port, uint64_t now_ns);
    void write(uint16_t port, uint8_t value, uint64_t now_ns);

    // A channel's GATE input (channels 0 and 1 have theirs tied high).
    void set_gate(int channel, bool high, uint64_t now_ns);
    bool gate(int channel) const { return channels_[channel].gate; }

    // A channel's output at now_ns.
    bool out(int channel, uint64_t now_ns) const;
    bool out0(uint64_t now_ns) const { return out(0, now_ns); }
    // The next time OUT0 changes after now_ns (UINT64_MAX when it never does).
    uint64_t next_edge_ns(uint64_t now_ns) const;

    // Control words this model does not know, and reads of the write-only
    // control port (the program should make none).
    int unknown_commands() const { return unknown_commands_; }

    // The input clocks that have passed by now_ns.
    static uint64_t clocks_at(uint64_t now_ns);

private:
    // One stretch of counting with one reload.
    struct Segment {
        uint32_t reload;      // 1 to 65536
        uint64_t load_clock;  // the clock at which the counting element took it
        bool out_high_first;  // mode 3: the level of OUT from that clock
    };

    struct Channel {
        uint8_t control;          // the status byte's bits 0-5: access, mode, BCD
        bool armed;               // a count has been written since the control word
        uint32_t count_register;  // the last count written
        Segment current;
        bool has_next;  // a count written while counting, waiting for its reload
        Segment next;
        bool gate;
        uint16_t held;         // the count while the gate is low
        uint16_t before_load;  // what the counting element holds until current.load_clock
        bool write_high_next;
        uint8_t low_written;
        bool read_high_next;
        bool count_latched;
        uint16_t latched_count;
        bool status_latched;
        uint8_t latched_status;
    };

    static uint8_t mode_of(const Channel& ch);
    static bool counts(const Channel& ch);
    static const Segment& segment_at(const Channel& ch, uint64_t clock);
    static uint16_t count_in(const Channel& ch, const Segment& s, uint64_t clock);
    static bool out_in(const Channel& ch, const Segment& s, uint64_t clock);
    static uint64_t edge_after(const Channel& ch, const Segment& s, uint64_t clock);
    static uint64_t cycle_end_after(const Channel& ch, const Segment& s, uint64_t clock);

    uint16_t count_at(const Channel& ch, uint64_t clock) const;
    bool out_at(const Channel& ch, uint64_t clock) const;
    uint8_t status_at(const Channel& ch, uint64_t clock) const;
    void settle(Channel& ch, uint64_t clock);
    void write_control(uint8_t value, uint64_t clock);
    void write_count(Channel& ch, uint8_t value, uint64_t clock);

    Channel channels_[3];
    int unknown_commands_ = 0;
};

}  // namespace sim

#endif
