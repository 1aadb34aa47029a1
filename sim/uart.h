// A simulated 8250-family UART with the far end of its serial line
// (sim/far_end.h).
//
// Models the chip as software meets it: DLAB aliasing of offsets 0 and 1,
// IER bits 4-7 reading 0, IIR priority and what clears each source, the
// THR-empty interrupt rules, the 16550A FIFOs as earlier software may have
// left them (with the character timeout), OUT2 gating the interrupt output
// onto the IRQ line, loopback, read-to-clear LSR and MSR bits, and byte
// timing derived from the divisor and line format. The transmitter has two
// stages: THR (or the transmit FIFO) and the shift register. An idle shift
// register takes a byte written to THR at once; a byte that waits in THR
// moves on 8 BAUDOUT cycles (half a bit) after the stop bit of the one going
// out begins, so THR is empty (THRE) while that stop bit still goes out, and
// its start bit follows the last stop bit. TEMT is set only when both
// stages are empty.
#ifndef MORVANTE_SIM_UART_H
#define MORVANTE_SIM_UART_H

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <vector>

#include "sim/far_end.h"

namespace sim {

// The chip's registers and bits as the 8250, 16450 and 16550A datasheets
// name them, written down here from the datasheets for the model and for
// the tests that examine the program with it. The program has its own copy
// (hardware/uart_8250.h); this one is a second copy on purpose, never the
// program's, so that a wrong constant there cannot fool the model too.

// Offsets from the base address; 0 and 1 reach the divisor latch instead
// while LCR's DLAB bit is set.
enum : uint16_t {
    UART_RBR = 0,  // read: receiver buffer
    UART_THR = 0,  // write: transmitter holding register
    UART_DLL = 0,  // divisor latch, low byte
    UART_IER = 1,  // interrupt enable
    UART_DLM = 1,  // divisor latch, high byte
    UART_IIR = 2,  // read: interrupt identification
    UART_FCR = 2,  // write: FIFO control (16550A)
    UART_LCR = 3,  // line control
    UART_MCR = 4,  // modem control
    UART_LSR = 5,  // line status
    UART_MSR = 6,  // modem status
    UART_SCR = 7,  // scratch (16450 and 16550A)
};

enum : uint8_t {
    // IER: bits 4-7 are always 0.
    IER_RDA = 0x01,   // received data available
    IER_THRE = 0x02,  // THR empty
    IER_RLS = 0x04,   // receiver line status
    IER_MS = 0x08,    // modem status
    // IIR: bit 0 is 1 when nothing is pending; bits 1-2 (and 3 on the
    // 16550A) give the source of highest priority; bits 6-7 are set while
    // the 16550A's FIFOs are on.
    IIR_NO_INT = 0x01,
    IIR_ID_MASK = 0x06,
    IIR_RLS = 0x06,
    IIR_RDA = 0x04,
    IIR_THRE = 0x02,
    IIR_MS = 0x00,
    IIR_TIMEOUT = 0x0C,
    IIR_FIFO_ON = 0xC0,
    // FCR.
    FCR_ENABLE = 0x01,
    FCR_CLEAR_RX = 0x02,
    FCR_CLEAR_TX = 0x04,
    FCR_TRIGGER_MASK = 0xC0,
    // LCR.
    LCR_WORD_MASK = 0x03,  // 00: 5 bits ... 11: 8 bits
    LCR_STOP2 = 0x04,
    LCR_PARITY = 0x08,
    LCR_EVEN = 0x10,
    LCR_STICK = 0x20,
    LCR_BREAK = 0x40,
    LCR_DLAB = 0x80,
    // MCR.
    MCR_DTR = 0x01,
    MCR_RTS = 0x02,
    MCR_OUT1 = 0x04,
    MCR_OUT2 = 0x08,  // on PC adapters: the interrupt output onto the IRQ line
    MCR_LOOP = 0x10,
    // LSR.
    LSR_DR = 0x01,
    LSR_OE = 0x02,
    LSR_PE = 0x04,
    LSR_FE = 0x08,
    LSR_BI = 0x10,
    LSR_THRE = 0x20,
    LSR_TEMT = 0x40,
    LSR_FIFO_ERR = 0x80,
    // MSR.
    MSR_DCTS = 0x01,
    MSR_DDSR = 0x02,
    MSR_TERI = 0x04,
    MSR_DDCD = 0x08,
    MSR_CTS = 0x10,
    MSR_DSR = 0x20,
    MSR_RI = 0x40,
    MSR_DCD = 0x80,
};

// The PC adapter's clock, 1.8432 MHz, over 16: the bit rate of divisor 1.
constexpr uint32_t UART_CLOCK_OVER_16 = 115200;

enum class UartModel { Absent, U8250, U16450, U16550A };

// When writing IER with the THR-empty bit set raises that interrupt while
// THR is empty: real chips and emulators differ.
enum class ThreRule {
    OnEnableEdge,  // only when the bit goes from 0 to 1
    OnEveryWrite,  // on every IER write that has the bit set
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

    // Whether the UART drives its IRQ line at all: on PC adapters OUT2
    // enables the line driver, and loopback forces the OUT2 pin inactive. A
    // line no UART drives is left to float (the machine decides its level).
    // An absent UART drives nothing.
    bool drives_irq_line() const;
    // The level it drives while it does: its INTR output; false otherwise.
    bool irq_line() const;

    // The earliest time after now at which advance_to would change state, or
    // UINT64_MAX when nothing is under way. Lets the clock step to events.
    // Anything due at the present moment has already happened by the time
    // any public call returns, so this is always later than now_ns().
    uint64_t next_event_ns() const;

    // --- the far end of the line -----------------------------------------
    // Characters that have left the transmitter, in order, with their times.
    // In loopback they stay inside the chip and are not recorded here.
    const std::vector<LineByte>& sent() const { return far_end_.received(); }
    void clear_sent() { far_end_.clear_received(); }

    // Queues a byte from the far end; it finishes arriving at at_ns (or one
    // character time after the previous far-end byte, if later), framed as
    // the UART's current line format. "Current" is the format in force when
    // the byte goes out: once the previous byte is in and at_ns has come (a
    // time already past counts as now). In loopback the line is cut off and
    // arriving bytes are lost (counted in far_end_lost()).
    void send_from_far_end(uint8_t value, uint64_t at_ns);
    // A device with a fixed line format of its own (as divisor and LCR): its
    // bytes keep that pace whatever the UART is set to meanwhile. Divisor 0
    // (the default) follows the UART.
    void set_far_end_format(uint16_t divisor, uint8_t lcr);
    // Far-end bytes not yet arrived.
    size_t far_end_pending() const { return far_end_.pending(); }

    // Modem status inputs from the far end (CTS, DSR, RI, DCD as MSR bits 4-7).
    void set_modem_inputs(uint8_t msr_high_bits);

    // --- for tests that set up a state earlier software left ------------
    // A fresh chip after power-on: IER 0, LCR 0, MCR 0, divisor 0, FIFOs off,
    // LSR 0x60, MSR from the inputs (all low). Tests write registers through
    // write() to reach other states.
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
    // Far-end bytes that found the line disconnected when they arrived
    // (loopback on, or no UART fitted) and were lost.
    uint32_t far_end_lost() const { return far_end_lost_; }
    // The time this chip has been advanced to.
    uint64_t now_ns() const { return now_ns_; }

private:
    bool present() const { return model_ != UartModel::Absent; }
    bool dlab() const { return (lcr_ & LCR_DLAB) != 0; }
    size_t fifo_depth() const;
    uint8_t lsr() const;
    uint8_t modem_lines() const;
    uint64_t timeout_deadline_ns() const;
    void far_end_step();
    void write_thr(uint8_t value);
    void write_ier(uint8_t value);
    void write_fcr(uint8_t value);
    void set_modem_lines(uint8_t lines);
    void start_shift(uint8_t value);
    void transfer_to_shift();
    uint64_t transfer_due_ns() const;
    void finish_shift();
    void receive(uint8_t value);
    void settle();
    void update_interrupt();
    void check_invariants() const;

    UartModel model_;
    ThreRule rule_;

    uint64_t now_ns_ = 0;

    // Registers as the datasheet names them. RBR and THR are the heads of
    // rx_ and tx_: one place deep without FIFOs, sixteen with them.
    uint8_t ier_ = 0;
    uint8_t lcr_ = 0;
    uint8_t mcr_ = 0;
    uint8_t scr_ = 0;
    uint16_t divisor_ = 0;      // DLM:DLL
    uint8_t lsr_errors_ = 0;    // OE, PE, FE, BI until LSR is read
    uint8_t msr_lines_ = 0;     // MSR bits 4-7 as last seen
    uint8_t msr_deltas_ = 0;    // MSR bits 0-3
    uint8_t modem_inputs_ = 0;  // CTS, DSR, RI, DCD from the far end
    uint8_t rbr_last_ = 0;      // what RBR reads when nothing waits
    bool fifo_on_ = false;
    uint8_t rx_trigger_ = 1;
    std::deque<uint8_t> rx_;
    std::deque<uint8_t> tx_;

    // The transmitter's second stage, the shift register: the character now
    // going out, and from half a bit into its stop bit the byte that THR
    // handed on to follow it.
    bool tsr_busy_ = false;
    LineByte tsr_{};
    uint64_t transfer_ns_ = 0;  // when THR may hand on the next byte
    bool tsr_loaded_ = false;
    uint8_t tsr_next_ = 0;

    bool thre_pending_ = false;     // the THR-empty interrupt latch
    bool timeout_pending_ = false;  // character timeout indicated
    uint64_t last_rx_ns_ = 0;       // last byte into the receiver
    uint64_t last_read_ns_ = 0;     // last RBR read

    // The device at the other end of the line, and what it sent that the
    // receiver never got.
    FarEnd far_end_;
    uint32_t far_end_lost_ = 0;

    uint32_t overruns_ = 0;
    uint8_t iir_id_ = IIR_NO_INT;  // recomputed by update_interrupt()
};

}  // namespace sim

#endif
