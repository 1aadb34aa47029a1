#include "sim/bios.h"

#include "sim/machine.h"

namespace sim {

Bios::Bios(Machine& machine) : machine_(machine) {
    // As the BIOS leaves the area at start-up: an empty buffer at 1Eh-3Dh.
    set_data_word(BDA_KEYBOARD_START, BDA_KEYBOARD_BUFFER);
    set_data_word(BDA_KEYBOARD_END, BDA_KEYBOARD_BUFFER_END);
    set_data_word(BDA_KEYBOARD_HEAD, BDA_KEYBOARD_BUFFER);
    set_data_word(BDA_KEYBOARD_TAIL, BDA_KEYBOARD_BUFFER);
}

uint16_t Bios::data_word(uint16_t offset) const {
    return static_cast<uint16_t>(data_[offset % BDA_SIZE] | data_[(offset + 1) % BDA_SIZE] << 8);
}

void Bios::set_data_word(uint16_t offset, uint16_t value) {
    data_[offset % BDA_SIZE] = static_cast<uint8_t>(value & 0xFF);
    data_[(offset + 1) % BDA_SIZE] = static_cast<uint8_t>(value >> 8);
}

uint16_t Bios::next_slot(uint16_t offset) const {
    const uint16_t next = static_cast<uint16_t>(offset + 2);
    return next >= data_word(BDA_KEYBOARD_END) ? data_word(BDA_KEYBOARD_START) : next;
}

void Bios::type_key(uint16_t key) {
    const uint16_t tail = data_word(BDA_KEYBOARD_TAIL);
    const uint16_t next = next_slot(tail);
    if (next == data_word(BDA_KEYBOARD_HEAD)) return;  // full: the key is lost
    set_data_word(tail, key);
    set_data_word(BDA_KEYBOARD_TAIL, next);
}

void Bios::press_ctrl_break() {
    const uint16_t start = data_word(BDA_KEYBOARD_START);
    set_data_word(BDA_KEYBOARD_HEAD, start);
    set_data_word(BDA_KEYBOARD_TAIL, start);
    data_[BDA_BREAK_FLAG] |= BDA_BREAK_SEEN;
    if (const Routine* routine = machine_.vectors.routine_for(BIOS_CTRL_BREAK_VECTOR)) {
        ++ctrl_break_to_program;
        Registers registers;
        machine_.call_routine(*routine, registers);
    } else {
        ++ctrl_break_to_dos;
        machine_.dos.ctrl_break();
    }
    type_key(KEY_BREAK_MARK);
}

std::vector<uint16_t> Bios::keys() const {
    std::vector<uint16_t> out;
    for (uint16_t at = data_word(BDA_KEYBOARD_HEAD); at != data_word(BDA_KEYBOARD_TAIL); at = next_slot(at))
        out.push_back(data_word(at));
    return out;
}

bool Bios::peek_key(uint16_t& key) const {
    const uint16_t head = data_word(BDA_KEYBOARD_HEAD);
    if (head == data_word(BDA_KEYBOARD_TAIL)) return false;
    key = data_word(head);
    return true;
}

bool Bios::take_key(uint16_t& key) {
    if (!peek_key(key)) return false;
    set_data_word(BDA_KEYBOARD_HEAD, next_slot(data_word(BDA_KEYBOARD_HEAD)));
    return true;
}

}  // namespace sim
