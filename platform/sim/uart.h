// A simulated 8250-family UART with the far end of its serial line.
//
// Models the chip as software meets it: DLAB aliasing of offsets 0 and 1,
// IER bits 4-7 reading 0, IIR priority and what clears each source, the
// THR-empty interrupt rules, the 16550A FIFOs as earlier software may have
// left them (with the character timeout), OUT2 gating the interrupt output
// onto the IRQ line, loopback, read-to-clear LSR and MSR bits, and byte
// timing derived from the divisor and line format.
#ifndef MORVANTE_SIM_UART_H
#define MORVANTE_SIM_UART_H

#include <stdint.h>

#include <deque>
#include <vector>

namespace sim {

enum class UartModel { Absent, U8250, U16450, U16550A };

// When writing IER with the THR-empty bit set raises that interrupt while
// THR is empty: real chips and emulators differ.
enum class ThreRule {
    OnEnableEdge,  // only when the bit goes from 0 to 1
    OnEveryWrite,  // on every IER write that has the bit set
};

// One character that left the transmitter (or that the far end sent).
struct LineByte {
    uint64_t done_ns;  // when its last stop bit ended
    uint8_t value;     // the data bits sent
    uint16_t divisor;  // divisor latch when it started
    uint8_t lcr;       // line control (format) when it started
    bool broken;       // the break bit was set at some time while it was sent
};

class Uart {
public:
    explicit Uart(UartModel model = UartModel::U16450, ThreRule rule = ThreRule::OnEveryWrite);

    UartModel model() const { return model_; }

    // Register access at base + offset (0-7), with every read side effect.
    uint8_t read(uint16_t offset);
    void write(uint16_t offset, uint8_t value);

    // Runs transmission, reception and timeouts up to now_ns. Time never
    // goes back.
    void advance_to(uint64_t now_ns);

    // The level the UART drives on its IRQ line: its INTR output while MCR
    // OUT2 is set and loopback is off; false otherwise. An absent UART
    // drives nothing.
    bool irq_line() const;

    // The earliest time after now at which advance_to would change state, or
    // UINT64_MAX when nothing is under way. Lets the clock step to events.
    uint64_t next_event_ns() const;

    // --- the far end of the line -----------------------------------------
    // Characters that have left the transmitter, in order, with their times.
    // In loopback they stay inside the chip and are not recorded here.
    const std::vector<LineByte>& sent() const { return sent_; }
    void clear_sent() { sent_.clear(); }

    // Queues a byte from the far end; it finishes arriving at at_ns (or one
    // character time after the previous far-end byte, if later), framed as
    // the UART's current line format.
    void send_from_far_end(uint8_t value, uint64_t at_ns);
    // Far-end bytes not yet arrived.
    size_t far_end_pending() const;

    // Modem status inputs from the far end (CTS, DSR, RI, DCD as MSR bits 4-7).
    void set_modem_inputs(uint8_t msr_high_bits);

    // --- for tests that set up a state earlier software left ------------
    // A fresh chip after power-on: IER 0, LCR 0, MCR 0, divisor 0, FIFOs off.
    // Register values a test may inspect without side effects.
    uint8_t peek_ier() const;
    uint8_t peek_lcr() const;
    uint8_t peek_mcr() const;
    uint16_t peek_divisor() const;
    bool fifo_enabled() const;
    // True while some interrupt source is pending and enabled (INTR pin,
    // before OUT2 gating).
    bool intr_pin() const;
    // Bytes dropped by overrun since power-on.
    uint32_t overruns() const;

private:
    // Implementation state: see uart.cpp.
    UartModel model_;
    ThreRule rule_;
    std::vector<LineByte> sent_;
    // ... further members as the implementation needs
};

}  // namespace sim

#endif
