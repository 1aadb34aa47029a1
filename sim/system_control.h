// The PC's system control port (61h): channel 2's GATE and the speaker's
// data bit among its controls, the refresh toggle and OUT2 among its status
// bits.
#ifndef MORVANTE_SIM_SYSTEM_CONTROL_H
#define MORVANTE_SIM_SYSTEM_CONTROL_H

#include <stdint.h>

#include "sim/pit.h"

namespace sim {

// The port as the PC's technical reference gives it: bits 0-3 read back as
// written, bits 4-7 are status. The model's own copy, never the program's
// (hardware/pit_8254.h).
constexpr uint16_t SYSTEM_CONTROL_PORT = 0x61;
enum : uint8_t {
    SYSCTL_TIMER2_GATE = 0x01,
    SYSCTL_SPEAKER_DATA = 0x02,
    SYSCTL_PARITY_CHECK_OFF = 0x04,
    SYSCTL_CHANNEL_CHECK_OFF = 0x08,
    SYSCTL_REFRESH_TOGGLE = 0x10,
    SYSCTL_TIMER2_OUT = 0x20,
    SYSCTL_CHANNEL_CHECK = 0x40,
    SYSCTL_PARITY_ERROR = 0x80,
};

// Port 61h: bits 0-3 as last written (channel 2's gate, the speaker data
// bit, the parity and channel check enables), and on reads the status in
// bits 4-7 as an AT gives it: the refresh toggle (every 15 us), OUT2, and
// no check errors.
class SystemControl {
public:
    uint8_t read(const Pit& pit, uint64_t now_ns) const;
    void write(uint8_t value, Pit& pit, uint64_t now_ns);

    // Bits 0-3 as last written.
    uint8_t controls() const { return controls_; }

private:
    uint8_t controls_ = 0;  // channel 2's gate low, as the PC starts
};

}  // namespace sim

#endif
