// A simulated 8253/8254 channel 0 as the PC BIOS leaves it: mode 3 (square
// wave), reload 0 (65536), lobyte/hibyte access, clocked at 1,193,182 Hz.
// In mode 3 the count falls by two each input clock and reloads every half
// period; OUT goes high at the start of each period, which is IRQ0.
#ifndef MORVANTE_SIM_PIT_H
#define MORVANTE_SIM_PIT_H

#include <stdint.h>

#include "pit_8254.h"

namespace sim {

class Pit {
public:
    uint8_t read(uint16_t port, uint64_t now_ns);
    void write(uint16_t port, uint8_t value, uint64_t now_ns);

    // Channel 0's output at now_ns.
    bool out0(uint64_t now_ns) const;
    // The next time OUT0 changes after now_ns.
    uint64_t next_edge_ns(uint64_t now_ns) const;

    // Commands this model does not know (the program should send none).
    int unknown_commands() const { return unknown_commands_; }

private:
    uint16_t count_at(uint64_t now_ns) const;

    bool latched_ = false;
    uint16_t latch_ = 0;
    bool high_byte_next_ = false;
    int unknown_commands_ = 0;
};

}  // namespace sim

#endif
