#include "clib.h"
#include "pit_8254.h"
#include "platform.h"

namespace clib {

namespace {
// The 8254 timer: channel 0 counts 1,193,182 Hz input clocks. The BIOS runs
// it in mode 3 (square wave) with reload 0 = 65536: the count falls by two
// each clock, from 65536 to 0, twice per 54.9 ms period.

// Counts (two per clock) in one millisecond: 2 x 1,193,182 / 1000.
constexpr uint32_t COUNTS_PER_MS_WHOLE = 2386;
constexpr uint32_t COUNTS_PER_MS_THOUSANDTHS = 364;

uint16_t read_channel0() {
    // The latch freezes the count so its two bytes belong together.
    port_out(PIT_CONTROL, PIT_LATCH_CHANNEL0);
    const uint8_t low = port_in(PIT_CHANNEL0);
    const uint8_t high = port_in(PIT_CHANNEL0);
    return static_cast<uint16_t>(high << 8 | low);
}
}  // namespace

void delay(uint16_t ms) {
    const uint32_t target = ms * COUNTS_PER_MS_WHOLE + (ms * COUNTS_PER_MS_THOUSANDTHS + 500) / 1000;
    uint32_t elapsed = 0;
    uint16_t last = read_channel0();
    // Each half period runs the count down through 65536 values, so the
    // 16-bit difference between two reads is the counts that passed, as
    // long as reads come less than one half period (27 ms) apart.
    while (elapsed < target) {
        const uint16_t now = read_channel0();
        elapsed += static_cast<uint16_t>(last - now);
        last = now;
    }
}

}  // namespace clib
