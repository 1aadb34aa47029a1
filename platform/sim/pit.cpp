#include "pit.h"

namespace sim {

namespace {
constexpr uint64_t HALF_PERIOD_CLOCKS = 32768;  // 65536 counts, two per clock

uint64_t clocks_at(uint64_t now_ns) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(now_ns) * PIT_INPUT_HZ) / 1000000000u);
}

uint64_t ns_at(uint64_t clocks) {
    // The first nanosecond at which clocks_at() reaches clocks.
    return static_cast<uint64_t>((static_cast<unsigned __int128>(clocks) * 1000000000u + PIT_INPUT_HZ - 1) /
                                 PIT_INPUT_HZ);
}
}  // namespace

uint16_t Pit::count_at(uint64_t now_ns) const {
    const uint64_t into_half = clocks_at(now_ns) % HALF_PERIOD_CLOCKS;
    return static_cast<uint16_t>(65536 - 2 * into_half);  // 65536 reads as 0
}

bool Pit::out0(uint64_t now_ns) const {
    return (clocks_at(now_ns) / HALF_PERIOD_CLOCKS) % 2 == 0;
}

uint64_t Pit::next_edge_ns(uint64_t now_ns) const {
    const uint64_t half = clocks_at(now_ns) / HALF_PERIOD_CLOCKS;
    return ns_at((half + 1) * HALF_PERIOD_CLOCKS);
}

uint8_t Pit::read(uint16_t port, uint64_t now_ns) {
    if (port != PIT_CHANNEL0) {
        ++unknown_commands_;
        return 0xFF;
    }
    const uint16_t value = latched_ ? latch_ : count_at(now_ns);
    const bool high = high_byte_next_;
    high_byte_next_ = !high_byte_next_;
    if (high) latched_ = false;  // the latch holds until both bytes are read
    return static_cast<uint8_t>(high ? value >> 8 : value & 0xFF);
}

void Pit::write(uint16_t port, uint8_t value, uint64_t now_ns) {
    if (port == PIT_CONTROL && value == PIT_LATCH_CHANNEL0) {
        if (!latched_) {
            latched_ = true;
            latch_ = count_at(now_ns);
            high_byte_next_ = false;
        }
        return;
    }
    ++unknown_commands_;
}

}  // namespace sim
