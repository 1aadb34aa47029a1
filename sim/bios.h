// The simulated PC's BIOS, as far as a program meets it beside the chips:
// the data area at segment 40h with its keyboard buffer, and what the
// keyboard's interrupt handler (INT 9) does with a key, Ctrl-Break among
// them.
//
// The keyboard handler runs when a test types a key (at the moment the
// test's action runs), as it would on the keyboard's IRQ 1.
#ifndef MORVANTE_SIM_BIOS_H
#define MORVANTE_SIM_BIOS_H

#include <stdint.h>

#include <vector>

namespace sim {

class Machine;

// The data area's fields, as the PC AT's technical reference places them
// (offsets in segment 40h): the keyboard buffer's head (the next key to
// take) and tail (the slot the next key goes in), the buffer itself, 16
// words from 1Eh, the break flag byte (bit 7 set by Ctrl-Break), and the
// buffer's first and past-last offsets. The model's own copy, never the
// program's.
enum : uint16_t {
    BDA_KEYBOARD_HEAD = 0x1A,
    BDA_KEYBOARD_TAIL = 0x1C,
    BDA_KEYBOARD_BUFFER = 0x1E,
    BDA_KEYBOARD_BUFFER_END = 0x3E,
    BDA_BREAK_FLAG = 0x71,
    BDA_KEYBOARD_START = 0x80,
    BDA_KEYBOARD_END = 0x82,
};
constexpr uint8_t BDA_BREAK_SEEN = 0x80;
constexpr uint16_t BDA_SIZE = 0x100;

// A key as the keyboard handler queues it: the scan code in the high byte,
// the ASCII code in the low one.
constexpr uint16_t KEY_CTRL_C = 0x2E03;
constexpr uint16_t KEY_A = 0x1E61;
// What the handler queues after Ctrl-Break.
constexpr uint16_t KEY_BREAK_MARK = 0x0000;

constexpr uint8_t BIOS_CTRL_BREAK_VECTOR = 0x1B;

class Bios {
public:
    explicit Bios(Machine& machine);
    Bios(const Bios&) = delete;
    Bios& operator=(const Bios&) = delete;

    // The data area as memory: little-endian words at any offset.
    uint16_t data_word(uint16_t offset) const;
    void set_data_word(uint16_t offset, uint16_t value);

    // A key pressed: INT 9 puts it in the slot at the tail and moves the
    // tail on, wrapping from the buffer's end to its start; with the buffer
    // full (the tail's next slot is the head) the key is lost, as the BIOS
    // beeps and drops it.
    void type_key(uint16_t key);
    void type_ctrl_c() { type_key(KEY_CTRL_C); }
    // Ctrl-Break pressed: INT 9 empties the buffer (head and tail at its
    // start), sets bit 7 of the break flag, calls INT 1Bh (the program's
    // routine where the vector leads to one; else the system's, which is
    // DOS's, and records the break for DOS's next check), then queues
    // KEY_BREAK_MARK.
    void press_ctrl_break();
    // How often INT 1Bh reached a routine of the program's, and DOS's own.
    int ctrl_break_to_program = 0;
    int ctrl_break_to_dos = 0;

    // The keys waiting, head first.
    std::vector<uint16_t> keys() const;
    // The key at the head, taken out as INT 16h function 00h takes it; false
    // when the buffer is empty.
    bool take_key(uint16_t& key);
    // The key at the head, left where it is; false when there is none.
    bool peek_key(uint16_t& key) const;

private:
    uint16_t next_slot(uint16_t offset) const;

    Machine& machine_;
    uint8_t data_[BDA_SIZE] = {};
};

}  // namespace sim

#endif
