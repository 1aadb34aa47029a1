#include "sim/uart.h"

#include <algorithm>
#include <cassert>

namespace sim {

namespace {

constexpr uint64_t NEVER = UINT64_MAX;
constexpr uint64_t NS_PER_S = 1000ull * 1000 * 1000;

// The bits each register really stores; the rest read 0.
constexpr uint8_t IER_BITS = IER_RDA | IER_THRE | IER_RLS | IER_MS;
constexpr uint8_t MCR_BITS = MCR_DTR | MCR_RTS | MCR_OUT1 | MCR_OUT2 | MCR_LOOP;
constexpr uint8_t MSR_LINES = MSR_CTS | MSR_DSR | MSR_RI | MSR_DCD;
constexpr uint8_t MSR_DELTAS = MSR_DCTS | MSR_DDSR | MSR_TERI | MSR_DDCD;
// The receiver errors that reading LSR clears and that raise the line
// status interrupt.
constexpr uint8_t LSR_ERRORS = LSR_OE | LSR_PE | LSR_FE | LSR_BI;

// The 16550A's FIFOs are sixteen characters deep; without them RBR and THR
// each hold one.
constexpr size_t FIFO_DEPTH = 16;

// FCR bits 6-7 choose how full the receive FIFO must be before it raises
// the received-data interrupt.
constexpr int FCR_TRIGGER_SHIFT = 6;
constexpr uint8_t RX_TRIGGER_LEVELS[4] = {1, 4, 8, 14};

// The receive timeout fires after four character times with no byte in and
// none taken out.
constexpr uint64_t TIMEOUT_CHARACTERS = 4;

unsigned data_bits(uint8_t lcr) { return 5u + (lcr & LCR_WORD_MASK); }

uint8_t data_mask(uint8_t lcr) { return static_cast<uint8_t>((1u << data_bits(lcr)) - 1u); }

// The stop bits in half bits: 5-bit words with two stop bits selected get
// one and a half.
uint64_t stop_half_bits(uint8_t lcr) { return !(lcr & LCR_STOP2) ? 2 : (data_bits(lcr) == 5 ? 3 : 4); }

// How long half_bits half bits take on the line, in ns, rounded down or up:
// each bit lasts divisor / 115200 seconds, and a divisor of 0 counts down
// through the whole 16-bit range, so it divides by 65536.
uint64_t half_bits_ns(uint64_t half_bits, uint16_t divisor, bool round_up) {
    const uint64_t clocks = divisor ? divisor : 65536u;
    const uint64_t per = 2ull * UART_CLOCK_OVER_16;
    return (half_bits * clocks * NS_PER_S + (round_up ? per - 1 : 0)) / per;
}

// How long one character takes on the line: a start bit, the data bits, the
// parity bit if enabled and the stop bits. Rounded up, so that a character
// is never done before its last stop bit has really ended.
uint64_t character_ns(uint16_t divisor, uint8_t lcr) {
    const uint64_t parity = (lcr & LCR_PARITY) ? 1 : 0;
    return half_bits_ns(2 * (1 + data_bits(lcr) + parity) + stop_half_bits(lcr), divisor, true);
}

// How long before the end of a character a byte waiting in THR moves into
// the shift register: 8 BAUDOUT cycles (half a bit) after the first stop
// bit begins. THR is empty again while that stop bit still goes out; the
// next start bit follows the last stop bit.
uint64_t transfer_before_end_ns(uint16_t divisor, uint8_t lcr) {
    return half_bits_ns(stop_half_bits(lcr) - 1, divisor, false);
}

}  // namespace

Uart::Uart(UartModel model, ThreRule rule) : model_(model), rule_(rule) {
    msr_lines_ = modem_lines();
    update_interrupt();
}

// --- register access -------------------------------------------------------

uint8_t Uart::read(uint16_t offset) {
    assert(offset < 8);
    // Nothing drives the data bus: the pull-ups make every bit 1.
    if (!present()) return 0xFF;
    uint8_t value = 0;
    switch (offset) {
        case UART_RBR:
            if (dlab()) {
                value = static_cast<uint8_t>(divisor_ & 0xFFu);
                break;
            }
            if (!rx_.empty()) {
                rbr_last_ = rx_.front();
                rx_.pop_front();
                // Taking a character out of the FIFO ends a timeout indication
                // and restarts the timeout count.
                timeout_pending_ = false;
                last_read_ns_ = now_ns_;
            }
            value = rbr_last_;  // with nothing new, the latch still holds the last one
            break;
        case UART_IER: value = dlab() ? static_cast<uint8_t>(divisor_ >> 8) : ier_; break;
        case UART_IIR:
            value = iir_id_;
            if (fifo_on_) value |= IIR_FIFO_ON;
            // The THR-empty source is the one cleared by reading IIR itself, and
            // only by the read that reports it.
            if (iir_id_ == IIR_THRE) thre_pending_ = false;
            break;
        case UART_LCR: value = lcr_; break;
        case UART_MCR: value = mcr_; break;
        case UART_LSR:
            value = lsr();
            lsr_errors_ = 0;
            break;
        case UART_MSR:
            value = static_cast<uint8_t>(msr_lines_ | msr_deltas_);
            msr_deltas_ = 0;
            break;
        case UART_SCR:
            // The 8250 has no scratch register: nothing answers at offset 7.
            value = model_ == UartModel::U8250 ? 0xFF : scr_;
            break;
    }
    settle();
    return value;
}

void Uart::write(uint16_t offset, uint8_t value) {
    assert(offset < 8);
    if (!present()) return;
    switch (offset) {
        case UART_THR:
            if (dlab())
                divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00u) | value);
            else
                write_thr(value);
            break;
        case UART_IER:
            if (dlab())
                divisor_ = static_cast<uint16_t>((divisor_ & 0x00FFu) | (value << 8));
            else
                write_ier(value);
            break;
        case UART_FCR: write_fcr(value); break;
        case UART_LCR:
            lcr_ = value;
            // Break holds the line at space; a character being shifted out while
            // it is set is spoiled.
            if (tsr_busy_ && (lcr_ & LCR_BREAK)) tsr_.broken = true;
            break;
        case UART_MCR:
            mcr_ = value & MCR_BITS;
            set_modem_lines(modem_lines());  // loopback feeds MCR into MSR
            break;
        case UART_LSR:
        case UART_MSR: break;  // status registers: writing them is for factory test only
        case UART_SCR:
            if (model_ != UartModel::U8250) scr_ = value;
            break;
    }
    settle();
}

void Uart::write_thr(uint8_t value) {
    thre_pending_ = false;
    if (tx_.size() < fifo_depth())
        tx_.push_back(value);
    else if (!fifo_on_)
        tx_.back() = value;  // a full THR is simply overwritten
    // else: a full transmit FIFO drops the byte.
    if (!tsr_busy_) {
        // An idle shift register takes the byte at once, so THR is empty
        // again and the THR-empty interrupt latches again.
        const uint8_t next = tx_.front();
        tx_.pop_front();
        start_shift(next);
        if (tx_.empty()) thre_pending_ = true;
    }
}

void Uart::write_ier(uint8_t value) {
    const uint8_t old = ier_;
    ier_ = value & IER_BITS;
    const bool enabling = (ier_ & IER_THRE) && (rule_ == ThreRule::OnEveryWrite || !(old & IER_THRE));
    if (enabling && tx_.empty()) thre_pending_ = true;
}

void Uart::write_fcr(uint8_t value) {
    // The 8250 and 16450 have no FIFOs: offset 2 is read-only IIR there.
    if (model_ != UartModel::U16550A) return;
    // The FIFO clears reach THR and the FIFO only, never a byte already in
    // the shift register.
    const bool enable = (value & FCR_ENABLE) != 0;
    if (enable != fifo_on_) {
        // Switching between character and FIFO mode empties both FIFOs.
        fifo_on_ = enable;
        rx_.clear();
        timeout_pending_ = false;
        if (!tx_.empty()) {
            tx_.clear();
            thre_pending_ = true;
        }
    }
    // The other FCR bits take effect only in a write that also sets the
    // enable bit.
    if (!enable) return;
    if (value & FCR_CLEAR_RX) {
        rx_.clear();
        timeout_pending_ = false;
    }
    if ((value & FCR_CLEAR_TX) && !tx_.empty()) {
        tx_.clear();
        thre_pending_ = true;
    }
    rx_trigger_ = RX_TRIGGER_LEVELS[(value & FCR_TRIGGER_MASK) >> FCR_TRIGGER_SHIFT];
}

// --- state the registers show ----------------------------------------------

size_t Uart::fifo_depth() const { return fifo_on_ ? FIFO_DEPTH : 1; }

uint8_t Uart::lsr() const {
    uint8_t value = lsr_errors_;
    if (!rx_.empty()) value |= LSR_DR;
    if (tx_.empty()) {
        value |= LSR_THRE;
        if (!tsr_busy_) value |= LSR_TEMT;
    }
    return value;
}

// MSR bits 4-7: the far end's modem lines, or in loopback the chip's own
// MCR outputs wired back internally (RTS to CTS, DTR to DSR, OUT1 to RI,
// OUT2 to DCD).
uint8_t Uart::modem_lines() const {
    if (!(mcr_ & MCR_LOOP)) return modem_inputs_;
    uint8_t lines = 0;
    if (mcr_ & MCR_RTS) lines |= MSR_CTS;
    if (mcr_ & MCR_DTR) lines |= MSR_DSR;
    if (mcr_ & MCR_OUT1) lines |= MSR_RI;
    if (mcr_ & MCR_OUT2) lines |= MSR_DCD;
    return lines;
}

void Uart::set_modem_lines(uint8_t lines) {
    const uint8_t changed = static_cast<uint8_t>(lines ^ msr_lines_);
    if (changed & MSR_CTS) msr_deltas_ |= MSR_DCTS;
    if (changed & MSR_DSR) msr_deltas_ |= MSR_DDSR;
    if (changed & MSR_DCD) msr_deltas_ |= MSR_DDCD;
    // Ring indicator reports only its trailing edge, the end of a ring.
    if ((msr_lines_ & MSR_RI) && !(lines & MSR_RI)) msr_deltas_ |= MSR_TERI;
    msr_lines_ = lines;
}

// --- transmitter and receiver ---------------------------------------------

void Uart::start_shift(uint8_t value) {
    assert(!tsr_busy_ && !tsr_loaded_);
    tsr_busy_ = true;
    tsr_.done_ns = now_ns_ + character_ns(divisor_, lcr_);
    transfer_ns_ = tsr_.done_ns - transfer_before_end_ns(divisor_, lcr_);
    tsr_.value = value & data_mask(lcr_);
    tsr_.divisor = divisor_;
    tsr_.lcr = lcr_;
    tsr_.broken = (lcr_ & LCR_BREAK) != 0;
}

// The byte at the head of THR (or of the transmit FIFO) moves into the
// shift register behind the character still going out.
void Uart::transfer_to_shift() {
    assert(tsr_busy_ && !tsr_loaded_ && !tx_.empty());
    tsr_loaded_ = true;
    tsr_next_ = tx_.front();
    tx_.pop_front();
    if (tx_.empty()) thre_pending_ = true;
}

uint64_t Uart::transfer_due_ns() const {
    if (!tsr_busy_ || tsr_loaded_ || tx_.empty()) return NEVER;
    // A byte written after the moment has come moves at once.
    return std::max(transfer_ns_, now_ns_);
}

void Uart::finish_shift() {
    assert(tsr_busy_ && tsr_.done_ns == now_ns_);
    tsr_busy_ = false;
    const LineByte done = tsr_;
    // In loopback the serial output is held marking and the shift register
    // feeds the receiver inside the chip instead.
    if (mcr_ & MCR_LOOP)
        receive(done.value);
    else
        far_end_.receive(done);
    if (tsr_loaded_) {
        // Its start bit follows the last stop bit, in the format of now.
        tsr_loaded_ = false;
        start_shift(tsr_next_);
    }
}

void Uart::receive(uint8_t value) {
    last_rx_ns_ = now_ns_;
    if (fifo_on_) {
        // A full FIFO keeps what it has; the new character is lost.
        if (rx_.size() == FIFO_DEPTH) {
            lsr_errors_ |= LSR_OE;
            ++overruns_;
        } else {
            rx_.push_back(value);
        }
        return;
    }
    // Without FIFOs the new character overwrites the one not yet read.
    if (!rx_.empty()) {
        rx_.front() = value;
        lsr_errors_ |= LSR_OE;
        ++overruns_;
    } else {
        rx_.push_back(value);
    }
}

uint64_t Uart::timeout_deadline_ns() const {
    if (!fifo_on_ || rx_.empty() || timeout_pending_) return NEVER;
    // The count runs at the present line speed, so a format change moves it.
    return std::max(last_rx_ns_, last_read_ns_) + TIMEOUT_CHARACTERS * character_ns(divisor_, lcr_);
}

// --- time ------------------------------------------------------------------

void Uart::advance_to(uint64_t now_ns) {
    assert(now_ns >= now_ns_);
    if (!present()) {
        now_ns_ = now_ns;
        return;
    }
    for (;;) {
        const uint64_t transfer = transfer_due_ns();
        const uint64_t shift_done = tsr_busy_ ? tsr_.done_ns : NEVER;
        const uint64_t arrival = far_end_.due_ns();
        const uint64_t timeout = timeout_deadline_ns();
        const uint64_t next = std::min({transfer, shift_done, arrival, timeout});
        if (next > now_ns) break;
        // A timeout brought forward by a faster line format falls due at once,
        // never in the past.
        now_ns_ = std::max(now_ns_, next);
        if (next == transfer) {
            transfer_to_shift();
        } else if (next == shift_done) {
            finish_shift();
        } else if (next == arrival) {
            far_end_step();
        } else {
            timeout_pending_ = true;
        }
        update_interrupt();
    }
    now_ns_ = now_ns;
    update_interrupt();
    assert(next_event_ns() > now_ns_);
}

void Uart::settle() { advance_to(now_ns_); }

uint64_t Uart::next_event_ns() const {
    if (!present()) return NEVER;
    uint64_t next = std::min(timeout_deadline_ns(), transfer_due_ns());
    if (tsr_busy_) next = std::min(next, tsr_.done_ns);
    return std::min(next, far_end_.due_ns());
}

// --- interrupt output --------------------------------------------------------

// Recomputes IIR and the INTR output from the whole state: the enabled
// source of highest priority wins.
void Uart::update_interrupt() {
    check_invariants();
    uint8_t id = IIR_NO_INT;
    if (!present()) {
        // an absent chip drives nothing
    } else if ((ier_ & IER_RLS) && (lsr_errors_ & LSR_ERRORS)) {
        id = IIR_RLS;
    } else if ((ier_ & IER_RDA) && timeout_pending_) {
        id = IIR_TIMEOUT;
    } else if ((ier_ & IER_RDA) && !rx_.empty() && (!fifo_on_ || rx_.size() >= rx_trigger_)) {
        id = IIR_RDA;
    } else if ((ier_ & IER_THRE) && thre_pending_) {
        id = IIR_THRE;
    } else if ((ier_ & IER_MS) && msr_deltas_) {
        id = IIR_MS;
    }
    iir_id_ = id;
}

bool Uart::intr_pin() const { return iir_id_ != IIR_NO_INT; }

// On PC adapters OUT2 enables the driver onto the IRQ line, and loopback
// forces the OUT2 pin inactive.
bool Uart::drives_irq_line() const { return present() && (mcr_ & MCR_OUT2) && !(mcr_ & MCR_LOOP); }

bool Uart::irq_line() const { return drives_irq_line() && intr_pin(); }

void Uart::check_invariants() const {
    assert(rx_.size() <= fifo_depth());
    assert(tx_.size() <= fifo_depth());
    assert(tsr_busy_ || tx_.empty());  // an idle shift register takes THR at once
    assert(tsr_busy_ || !tsr_loaded_);
    assert(!tsr_loaded_ || transfer_ns_ <= now_ns_);
    assert(!tsr_busy_ || tsr_.done_ns >= now_ns_);
    assert(!timeout_pending_ || (fifo_on_ && !rx_.empty()));
    assert(!fifo_on_ || model_ == UartModel::U16550A);
    assert((ier_ & ~IER_BITS) == 0);
    assert((mcr_ & ~MCR_BITS) == 0);
    assert((msr_deltas_ & ~MSR_DELTAS) == 0);
    assert((lsr_errors_ & ~LSR_ERRORS) == 0);
    assert(msr_lines_ == modem_lines());
    far_end_.check_invariants(now_ns_);
    assert(present() || (far_end_.received().empty() && far_end_.pending() == 0 && !tsr_busy_));
}

// --- far end -----------------------------------------------------------------

void Uart::send_from_far_end(uint8_t value, uint64_t at_ns) {
    if (!present()) {
        ++far_end_lost_;  // no receiver on the line at all
        return;
    }
    // A time already past means now: the line cannot deliver into the past.
    far_end_.send(value, std::max(at_ns, now_ns_));
    settle();
}

// Divisor 0 asks the far end to follow the UART's format.
void Uart::set_far_end_format(uint16_t divisor, uint8_t lcr) {
    far_end_.keep_pace(divisor ? character_ns(divisor, lcr) : 0);
}

// A character from the far end, at the pace of the UART's format of this
// moment unless the far end keeps its own.
void Uart::far_end_step() {
    uint8_t value;
    if (!far_end_.step(now_ns_, character_ns(divisor_, lcr_), value)) return;
    // Loopback disconnects the serial input from the receiver.
    if (mcr_ & MCR_LOOP)
        ++far_end_lost_;
    else
        receive(value);
}

void Uart::set_modem_inputs(uint8_t msr_high_bits) {
    if (!present()) return;
    modem_inputs_ = msr_high_bits & MSR_LINES;
    set_modem_lines(modem_lines());  // in loopback the inputs are cut off
    settle();
}

// --- inspection without side effects -----------------------------------------

uint8_t Uart::peek_ier() const { return ier_; }
uint8_t Uart::peek_lcr() const { return lcr_; }
uint8_t Uart::peek_mcr() const { return mcr_; }
uint16_t Uart::peek_divisor() const { return divisor_; }
bool Uart::fifo_enabled() const { return fifo_on_; }
uint32_t Uart::overruns() const { return overruns_; }

}  // namespace sim
