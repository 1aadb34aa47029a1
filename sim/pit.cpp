#include "sim/pit.h"

#include <cassert>

namespace sim {

namespace {
constexpr uint64_t NEVER = UINT64_MAX;
// The PC's DRAM refresh request: every 18 clocks, channel 1's reload.
constexpr uint64_t REFRESH_CLOCKS = 18;

uint64_t ns_at(uint64_t clock) {
    // The first nanosecond at which clocks_at() reaches clock.
    return static_cast<uint64_t>((static_cast<unsigned __int128>(clock) * 1000000000u + PIT_INPUT_HZ - 1) /
                                 PIT_INPUT_HZ);
}

uint32_t reload_of(uint16_t written) { return written == 0 ? 65536u : written; }
}  // namespace

uint64_t Pit::clocks_at(uint64_t now_ns) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(now_ns) * PIT_INPUT_HZ) / 1000000000u);
}

Pit::Pit() {
    const auto counting = [](uint8_t control, uint32_t reload, bool gate, uint16_t held) {
        Channel ch{};
        ch.control = control;
        ch.armed = true;
        ch.count_register = reload;
        ch.current = Segment{reload, 0, true};
        ch.gate = gate;
        ch.held = held;
        return ch;
    };
    channels_[0] = counting(PIT_ACCESS_LOW_HIGH | PIT_MODE_3, 65536, true, 0);
    channels_[1] = counting(PIT_ACCESS_LOW | PIT_MODE_2, REFRESH_CLOCKS, true, 0);
    // A beep's square wave (about 896 Hz), stopped part way through.
    channels_[2] = counting(PIT_ACCESS_LOW_HIGH | PIT_MODE_3, 1331, false, 0x02A4);
}

uint8_t Pit::mode_of(const Channel& ch) {
    const uint8_t mode = static_cast<uint8_t>((ch.control & PIT_MODE_MASK) >> PIT_MODE_SHIFT);
    return mode >= 6 ? static_cast<uint8_t>(mode - 4) : mode;  // 110 and 111 are modes 2 and 3
}

bool Pit::counts(const Channel& ch) {
    const uint8_t mode = mode_of(ch);
    return ch.armed && (mode == 2 || mode == 3) && !(ch.control & PIT_BCD);
}

const Pit::Segment& Pit::segment_at(const Channel& ch, uint64_t clock) {
    return ch.has_next && clock >= ch.next.load_clock ? ch.next : ch.current;
}

uint16_t Pit::count_in(const Channel& ch, const Segment& s, uint64_t clock) {
    const uint32_t n = s.reload;
    const uint64_t phase = (clock - s.load_clock) % n;
    if (mode_of(ch) == 2) return static_cast<uint16_t>(n - phase);
    const bool odd = n & 1;
    const uint64_t first_half = s.out_high_first ? (n + 1) / 2 : n / 2;
    const bool high = (phase < first_half) == s.out_high_first;
    const uint64_t j = phase < first_half ? phase : phase - first_half;
    if (j == 0) return static_cast<uint16_t>(n);
    if (!odd) return static_cast<uint16_t>(n - 2 * j);
    return static_cast<uint16_t>(high ? n + 1 - 2 * j : n - 1 - 2 * j);
}

bool Pit::out_in(const Channel& ch, const Segment& s, uint64_t clock) {
    const uint32_t n = s.reload;
    const uint64_t phase = (clock - s.load_clock) % n;
    if (mode_of(ch) == 2) return phase != n - 1;  // low for the clock at count 1
    const uint64_t first_half = s.out_high_first ? (n + 1) / 2 : n / 2;
    return (phase < first_half) == s.out_high_first;
}

uint64_t Pit::cycle_end_after(const Channel& ch, const Segment& s, uint64_t clock) {
    // The first reload after clock: where a newly written count takes over.
    const uint32_t n = s.reload;
    const uint64_t base = clock - (clock - s.load_clock) % n;  // this cycle's start
    if (mode_of(ch) == 2) return base + n;
    const uint64_t half = base + (s.out_high_first ? (n + 1) / 2 : n / 2);
    return clock < half ? half : base + n;
}

uint64_t Pit::edge_after(const Channel& ch, const Segment& s, uint64_t clock) {
    const uint32_t n = s.reload;
    if (mode_of(ch) == 2) {
        if (n < 2) return NEVER;
        const uint64_t phase = (clock - s.load_clock) % n;
        return phase == n - 1 ? clock + 1 : clock + (n - 1 - phase);
    }
    return cycle_end_after(ch, s, clock);  // mode 3: OUT toggles at every reload
}

uint16_t Pit::count_at(const Channel& ch, uint64_t clock) const {
    if (!ch.gate) return ch.held;
    if (!counts(ch) || clock < ch.current.load_clock) return ch.before_load;
    return count_in(ch, segment_at(ch, clock), clock);
}

bool Pit::out_at(const Channel& ch, uint64_t clock) const {
    if (!ch.gate || !counts(ch) || clock < ch.current.load_clock) return true;
    return out_in(ch, segment_at(ch, clock), clock);
}

bool Pit::out(int channel, uint64_t now_ns) const { return out_at(channels_[channel], clocks_at(now_ns)); }

uint64_t Pit::next_edge_ns(uint64_t now_ns) const {
    const Channel& ch = channels_[0];
    const uint64_t clock = clocks_at(now_ns);
    if (!ch.gate || !counts(ch)) return NEVER;
    uint64_t edge;
    if (clock < ch.current.load_clock) {
        edge = out_in(ch, ch.current, ch.current.load_clock) ? edge_after(ch, ch.current, ch.current.load_clock)
                                                             : ch.current.load_clock;
    } else {
        edge = edge_after(ch, segment_at(ch, clock), clock);
    }
    if (ch.has_next && clock < ch.next.load_clock && edge >= ch.next.load_clock) {
        const uint64_t switch_clock = ch.next.load_clock;
        edge = out_in(ch, ch.current, switch_clock - 1) != out_in(ch, ch.next, switch_clock)
                   ? switch_clock
                   : edge_after(ch, ch.next, switch_clock);
    }
    return edge == NEVER ? NEVER : ns_at(edge);
}

uint8_t Pit::status_at(const Channel& ch, uint64_t clock) const {
    const bool null_count =
        !ch.armed || (ch.gate && clock < ch.current.load_clock) || (ch.has_next && clock < ch.next.load_clock);
    return static_cast<uint8_t>((out_at(ch, clock) ? PIT_STATUS_OUT : 0) | (null_count ? PIT_STATUS_NULL_COUNT : 0) |
                                ch.control);
}

void Pit::settle(Channel& ch, uint64_t clock) {
    // A count waiting for its reload has reached the counting element.
    if (ch.has_next && clock >= ch.next.load_clock) {
        ch.current = ch.next;
        ch.has_next = false;
    }
}

void Pit::set_gate(int channel, bool high, uint64_t now_ns) {
    Channel& ch = channels_[channel];
    const uint64_t clock = clocks_at(now_ns);
    if (high == ch.gate) return;
    settle(ch, clock);
    if (!high) {
        ch.held = count_at(ch, clock);
        ch.gate = false;
        return;
    }
    ch.gate = true;
    ch.before_load = ch.held;
    if (ch.armed) {
        // The rising edge reloads the count register on the next clock.
        ch.current = Segment{ch.count_register, clock + 1, true};
        ch.has_next = false;
    }
}

void Pit::write_control(uint8_t value, uint64_t clock) {
    const uint8_t select = value & PIT_SELECT_MASK;
    if (select == PIT_SELECT_READ_BACK) {
        for (int n = 0; n < 3; ++n) {
            if (!(value & (PIT_READ_BACK_CHANNEL0 << n))) continue;
            Channel& ch = channels_[n];
            settle(ch, clock);
            if (!(value & PIT_READ_BACK_NO_STATUS) && !ch.status_latched) {
                ch.status_latched = true;
                ch.latched_status = status_at(ch, clock);
            }
            if (!(value & PIT_READ_BACK_NO_COUNT) && !ch.count_latched) {
                ch.count_latched = true;
                ch.latched_count = count_at(ch, clock);
            }
        }
        if (value & 0x01) ++unknown_commands_;  // bit 0 must be 0
        return;
    }
    Channel& ch = channels_[select >> PIT_SELECT_SHIFT];
    settle(ch, clock);
    if ((value & PIT_ACCESS_MASK) == PIT_ACCESS_LATCH) {
        if (!ch.count_latched) {
            ch.count_latched = true;
            ch.latched_count = count_at(ch, clock);
        }
        return;
    }
    // A new mode: the channel stops with OUT high until a count is written,
    // and byte access starts again at the low byte.
    ch.before_load = count_at(ch, clock);
    ch.control = value & (PIT_ACCESS_MASK | PIT_MODE_MASK | PIT_BCD);
    ch.armed = false;
    ch.has_next = false;
    ch.write_high_next = false;
    ch.read_high_next = false;
    const uint8_t mode = mode_of(ch);
    if ((mode != 2 && mode != 3) || (value & PIT_BCD)) ++unknown_commands_;
}

void Pit::write_count(Channel& ch, uint8_t value, uint64_t clock) {
    settle(ch, clock);
    uint16_t written;
    switch (ch.control & PIT_ACCESS_MASK) {
        case PIT_ACCESS_LOW: written = value; break;
        case PIT_ACCESS_HIGH: written = static_cast<uint16_t>(value << 8); break;
        default:
            if (!ch.write_high_next) {
                ch.low_written = value;
                ch.write_high_next = true;
                return;
            }
            ch.write_high_next = false;
            written = static_cast<uint16_t>(value << 8 | ch.low_written);
            break;
    }
    ch.count_register = reload_of(written);
    if (!ch.armed) {
        // The first count after a control word reaches the counting element
        // on the next clock (until then it holds what it held when the
        // control word came), with the gate low too, which then holds it.
        ch.armed = true;
        ch.current = Segment{ch.count_register, clock + 1, true};
        if (!ch.gate) ch.held = static_cast<uint16_t>(ch.count_register);
        return;
    }
    if (!ch.gate) return;  // the gate's rising edge will load it
    const Segment& s = segment_at(ch, clock);
    if (clock < s.load_clock) {
        ch.current.reload = ch.count_register;  // not yet loaded: the new count goes in instead
        return;
    }
    const uint64_t switch_clock = cycle_end_after(ch, s, clock);
    // Mode 3's OUT toggles at every reload; mode 2's is high after one.
    const bool high_first = mode_of(ch) == 2 || !out_in(ch, s, switch_clock - 1);
    ch.next = Segment{ch.count_register, switch_clock, high_first};
    ch.has_next = true;
}

uint8_t Pit::read(uint16_t port, uint64_t now_ns) {
    if (port == PIT_CONTROL) {
        ++unknown_commands_;  // write only
        return 0xFF;
    }
    Channel& ch = channels_[port - PIT_CHANNEL0];
    const uint64_t clock = clocks_at(now_ns);
    settle(ch, clock);
    if (ch.status_latched) {
        ch.status_latched = false;
        return ch.latched_status;
    }
    const uint16_t value = ch.count_latched ? ch.latched_count : count_at(ch, clock);
    bool high;
    bool whole;
    switch (ch.control & PIT_ACCESS_MASK) {
        case PIT_ACCESS_LOW:
            high = false;
            whole = true;
            break;
        case PIT_ACCESS_HIGH:
            high = true;
            whole = true;
            break;
        default:
            high = ch.read_high_next;
            ch.read_high_next = !high;
            whole = high;
            break;
    }
    if (whole) ch.count_latched = false;  // the latch holds until the count is read whole
    return static_cast<uint8_t>(high ? value >> 8 : value & 0xFF);
}

void Pit::write(uint16_t port, uint8_t value, uint64_t now_ns) {
    const uint64_t clock = clocks_at(now_ns);
    if (port == PIT_CONTROL) {
        write_control(value, clock);
        return;
    }
    write_count(channels_[port - PIT_CHANNEL0], value, clock);
}

}  // namespace sim
