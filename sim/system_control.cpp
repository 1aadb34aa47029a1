#include "sim/system_control.h"

namespace sim {

namespace {
// The PC's DRAM refresh request: every 18 clocks, channel 1's reload; the
// status bit flips with each.
constexpr uint64_t REFRESH_CLOCKS = 18;
constexpr uint8_t CONTROL_BITS = 0x0F;
}  // namespace

uint8_t SystemControl::read(const Pit& pit, uint64_t now_ns) const {
    const bool refresh = (Pit::clocks_at(now_ns) / REFRESH_CLOCKS) & 1;
    return static_cast<uint8_t>(controls_ | (refresh ? SYSCTL_REFRESH_TOGGLE : 0) |
                                (pit.out(2, now_ns) ? SYSCTL_TIMER2_OUT : 0));
}

void SystemControl::write(uint8_t value, Pit& pit, uint64_t now_ns) {
    controls_ = value & CONTROL_BITS;
    pit.set_gate(2, controls_ & SYSCTL_TIMER2_GATE, now_ns);
}

}  // namespace sim
