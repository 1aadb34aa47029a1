// The pause on the PC, for DOS and the simulated PC alike: pause_ms and
// pause_until of the OS seam, timed on the 8254.
#include "hardware/pit_8254.h"
#include "platform/os.h"
#include "platform/pc.h"

// The pause is timed on the 8254's channel 2, the speaker's counter, which
// this code programs itself, so it holds whatever channel 0 runs at: the
// BIOS's mode 3 at 18.2 Hz, mode 2, or a faster rate a resident program has
// set. Channel 0 is never written or latched; its IRQ0 ticks go on as set.
//
// What it relies on of the hardware: all three channels count the same
// 1,193,182 Hz clock; channel 2 counts while port 61h bit 0 (its GATE) is
// high, and in mode 2 a rising GATE reloads it on the next clock; the
// speaker sounds only while port 61h bit 1 joins OUT2 to it, and that bit
// stays off throughout. Channel 2 is programmed with the gate low and then
// started by raising it, so counting begins from the reload whether or not
// the chip took the new count while the gate was low. Channel 2's mode and
// count are left changed (the BIOS programs them afresh for every beep);
// port 61h bits 0-1 are put back as found, its other bits as they read.
//
// Mode 2 with reload 0 (65536) counts down by one a clock and wraps round,
// so the 16-bit difference between two reads is the clocks between them as
// long as reads come less than one period (54.9 ms) apart: only an
// interrupt handler that ran that long would lengthen a pause.
//
// Between two reads the pause looks for a break (break_look: a flag and a
// few words of memory, microseconds). The clocks elapsed are counted all
// the same, so the looking neither shortens nor stretches the pause; a
// break found ends pause_until at that step.

namespace {
// Clocks in one millisecond: 1,193,182 / 1000.
constexpr uint32_t CLOCKS_PER_MS_WHOLE = 1193;
constexpr uint32_t CLOCKS_PER_MS_THOUSANDTHS = 182;

constexpr uint8_t SPEAKER_BITS = SYSCTL_TIMER2_GATE | SYSCTL_SPEAKER_DATA;

uint16_t read_channel2() {
    // The latch freezes the count so its two bytes belong together.
    port_out(PIT_CONTROL, PIT_LATCH_CHANNEL2);
    const uint8_t low = port_in(PIT_CHANNEL2);
    const uint8_t high = port_in(PIT_CHANNEL2);
    return static_cast<uint16_t>(high << 8 | low);
}
}  // namespace

namespace {
void pause_clocks(uint16_t ms, bool to_a_break) {
    const uint32_t target = ms * CLOCKS_PER_MS_WHOLE + (ms * CLOCKS_PER_MS_THOUSANDTHS + 500) / 1000;
    const uint8_t found = port_in(SYSTEM_CONTROL_PORT);
    const uint8_t gate_low = static_cast<uint8_t>(found & ~SPEAKER_BITS);
    port_out(SYSTEM_CONTROL_PORT, gate_low);
    port_out(PIT_CONTROL, PIT_SELECT_CHANNEL2 | PIT_ACCESS_LOW_HIGH | PIT_MODE_2);
    port_out(PIT_CHANNEL2, 0);
    port_out(PIT_CHANNEL2, 0);
    port_out(SYSTEM_CONTROL_PORT, gate_low | SYSCTL_TIMER2_GATE);

    // The count starts from 65536, which reads as 0.
    uint32_t elapsed = 0;
    uint16_t last = 0;
    while (elapsed < target) {
        const uint16_t now = read_channel2();
        elapsed += static_cast<uint16_t>(last - now);
        last = now;
        if (break_look() && to_a_break) break;
    }

    const uint8_t after = port_in(SYSTEM_CONTROL_PORT);
    port_out(SYSTEM_CONTROL_PORT, static_cast<uint8_t>((after & ~SPEAKER_BITS) | (found & SPEAKER_BITS)));
}
}  // namespace

void pause_ms(uint16_t ms) { pause_clocks(ms, false); }

namespace {
// The offset the last pause_until waited for.
uint16_t timeline_reached;
}  // namespace

void timeline_start() { timeline_reached = 0; }

void pause_until(uint16_t offset_ms) {
    pause_clocks(static_cast<uint16_t>(offset_ms - timeline_reached), true);
    timeline_reached = offset_ms;
}

// DOS runs one program: there is nothing to run ahead of.
void run_priority_raise() {}
