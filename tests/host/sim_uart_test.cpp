// The simulated UART against the behaviour of the real chips: if the model
// is lax here, a careless driver would pass against it.
#include <gtest/gtest.h>

#include <vector>

#include "sim/uart.h"

using sim::ThreRule;
using sim::Uart;
using sim::UartModel;

namespace {

// LCR word-length field for 5 to 8 data bits.
constexpr uint8_t word(int bits) { return static_cast<uint8_t>(bits - 5); }
constexpr uint8_t LCR_8N1 = word(8);
// FCR receive trigger field (bits 6-7): 0 to 3 for 1, 4, 8, 14 bytes.
constexpr uint8_t fcr_trigger(int field) { return static_cast<uint8_t>((field << 6) & sim::FCR_TRIGGER_MASK); }

// 9600 baud is divisor 12; one 8N1 character is 10 bits of 1/9600 s,
// 1041666.67 ns, which the model rounds up.
constexpr uint16_t DIV_9600 = 12;
constexpr uint64_t CHAR_9600_8N1 = 1041667;

void set_format(Uart& u, uint16_t divisor, uint8_t lcr) {
    u.write(sim::UART_LCR, sim::LCR_DLAB);
    u.write(sim::UART_DLL, static_cast<uint8_t>(divisor & 0xFF));
    u.write(sim::UART_DLM, static_cast<uint8_t>(divisor >> 8));
    u.write(sim::UART_LCR, lcr);
}

Uart at_9600(UartModel model, ThreRule rule = ThreRule::OnEveryWrite) {
    Uart u(model, rule);
    set_format(u, DIV_9600, LCR_8N1);
    return u;
}

// Lets a byte sent now from the far end arrive (and nothing more).
void receive(Uart& u, uint8_t value) {
    u.send_from_far_end(value, u.now_ns() + CHAR_9600_8N1);
    u.advance_to(u.now_ns() + CHAR_9600_8N1);
}

}  // namespace

// --- registers ---------------------------------------------------------------

TEST(SimUart, PowersOnIdleWithTransmitterEmpty) {
    for (UartModel model : {UartModel::U8250, UartModel::U16450, UartModel::U16550A}) {
        Uart u(model);
        EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_THRE | sim::LSR_TEMT);
        EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_NO_INT);
        EXPECT_EQ(u.read(sim::UART_IER), 0);
        EXPECT_EQ(u.read(sim::UART_LCR), 0);
        EXPECT_EQ(u.read(sim::UART_MCR), 0);
        EXPECT_EQ(u.read(sim::UART_MSR), 0);
        EXPECT_EQ(u.peek_divisor(), 0);
        EXPECT_FALSE(u.fifo_enabled());
        EXPECT_FALSE(u.intr_pin());
        EXPECT_EQ(u.next_event_ns(), UINT64_MAX);
    }
}

TEST(SimUart, DlabTurnsOffsetsZeroAndOneIntoTheDivisorLatch) {
    Uart u(UartModel::U16450);
    u.write(sim::UART_IER, sim::IER_RDA);
    u.write(sim::UART_LCR, sim::LCR_DLAB | LCR_8N1);
    u.write(sim::UART_DLL, 0x34);
    u.write(sim::UART_DLM, 0x12);
    EXPECT_EQ(u.read(sim::UART_DLL), 0x34);
    EXPECT_EQ(u.read(sim::UART_DLM), 0x12);
    EXPECT_EQ(u.peek_divisor(), 0x1234);
    EXPECT_EQ(u.peek_ier(), sim::IER_RDA);  // IER untouched by the DLM write
    EXPECT_TRUE(u.sent().empty());          // nor did the DLL write transmit
    EXPECT_EQ(u.next_event_ns(), UINT64_MAX);

    u.write(sim::UART_LCR, LCR_8N1);
    EXPECT_EQ(u.read(sim::UART_IER), sim::IER_RDA);
    u.write(sim::UART_IER, 0xFF);
    EXPECT_EQ(u.read(sim::UART_IER), sim::IER_RDA | sim::IER_THRE | sim::IER_RLS | sim::IER_MS);  // bits 4-7 read 0
    u.write(sim::UART_THR, 0x55);
    EXPECT_EQ(u.peek_divisor(), 0x1234);
    EXPECT_NE(u.next_event_ns(), UINT64_MAX);  // the byte went to the transmitter
}

TEST(SimUart, McrKeepsFiveBitsAndOnlyThe8250LacksScratch) {
    for (UartModel model : {UartModel::U8250, UartModel::U16450, UartModel::U16550A}) {
        Uart u(model);
        u.write(sim::UART_MCR, 0xFF);
        EXPECT_EQ(u.read(sim::UART_MCR), sim::MCR_DTR | sim::MCR_RTS | sim::MCR_OUT1 | sim::MCR_OUT2 | sim::MCR_LOOP);
        u.write(sim::UART_SCR, 0x5A);
        EXPECT_EQ(u.read(sim::UART_SCR), model == UartModel::U8250 ? 0xFF : 0x5A);
    }
}

TEST(SimUart, AbsentChipReadsFFEverywhereAndDrivesNothing) {
    Uart u(UartModel::Absent);
    u.write(sim::UART_LCR, LCR_8N1);
    u.write(sim::UART_IER, sim::IER_RDA | sim::IER_THRE);
    u.write(sim::UART_MCR, sim::MCR_OUT2);
    u.write(sim::UART_SCR, 0x00);
    u.write(sim::UART_THR, 0x41);
    u.send_from_far_end(0x42, 0);
    u.advance_to(1'000'000'000);
    for (uint16_t offset = 0; offset < 8; ++offset) EXPECT_EQ(u.read(offset), 0xFF) << "offset " << offset;
    EXPECT_FALSE(u.irq_line());
    EXPECT_FALSE(u.intr_pin());
    EXPECT_TRUE(u.sent().empty());
    EXPECT_EQ(u.far_end_pending(), 0u);
    EXPECT_EQ(u.next_event_ns(), UINT64_MAX);
}

// --- interrupt identification -------------------------------------------------

namespace {

// A 16450 with all four sources pending at once: an overrun (line status),
// a byte in RBR, THR empty latched by enabling it, and a CTS change.
Uart all_sources_pending() {
    Uart u = at_9600(UartModel::U16450);
    u.write(sim::UART_MCR, sim::MCR_OUT2);
    u.send_from_far_end(0x11, CHAR_9600_8N1);
    u.send_from_far_end(0x22, 0);  // follows one character time later
    u.advance_to(2 * CHAR_9600_8N1);
    u.set_modem_inputs(sim::MSR_CTS);
    u.write(sim::UART_IER, sim::IER_RDA | sim::IER_THRE | sim::IER_RLS | sim::IER_MS);
    return u;
}

}  // namespace

TEST(SimUart, IirReportsSourcesInPriorityOrderAndEachClearsOnlyByItsOwnAction) {
    Uart u = all_sources_pending();
    struct Step {
        const char* clear_by;
        uint16_t offset;     // register read that clears the source reported
        uint8_t iir_before;  // what IIR reports before that read
    };
    const Step steps[] = {
        {"reading LSR", sim::UART_LSR, sim::IIR_RLS},
        {"reading RBR", sim::UART_RBR, sim::IIR_RDA},
        {"the IIR read itself", sim::UART_IIR, sim::IIR_THRE},
        {"reading MSR", sim::UART_MSR, sim::IIR_MS},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.clear_by);
        EXPECT_TRUE(u.irq_line());
        // Reading IIR again must not clear anything but THR empty.
        EXPECT_EQ(u.read(sim::UART_IIR), s.iir_before);
        if (s.iir_before != sim::IIR_THRE) {
            EXPECT_EQ(u.read(sim::UART_IIR), s.iir_before);
        }
        if (s.offset != sim::UART_IIR) u.read(s.offset);
    }
    EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_NO_INT);
    EXPECT_FALSE(u.intr_pin());
    EXPECT_EQ(u.read(sim::UART_RBR), 0x22);  // the surviving byte, read again: nothing new
    EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_NO_INT);
}

TEST(SimUart, EachSourceShowsOnlyWhileItsIerBitIsSet) {
    const struct {
        uint8_t ier;
        uint8_t iir;
    } cases[] = {
        {0, sim::IIR_NO_INT},           {sim::IER_RLS, sim::IIR_RLS}, {sim::IER_RDA, sim::IIR_RDA},
        {sim::IER_THRE, sim::IIR_THRE}, {sim::IER_MS, sim::IIR_MS},   {sim::IER_THRE | sim::IER_MS, sim::IIR_THRE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "IER " << int(c.ier));
        Uart u = all_sources_pending();
        u.write(sim::UART_IER, c.ier);
        EXPECT_EQ(u.intr_pin(), c.iir != sim::IIR_NO_INT);
        EXPECT_EQ(u.read(sim::UART_IIR), c.iir);
    }
}

TEST(SimUart, ModemStatusDeltasFollowInputChangesAndRingOnlyOnItsTrailingEdge) {
    const struct {
        uint8_t from, to, deltas;
    } cases[] = {
        {0, sim::MSR_CTS, sim::MSR_DCTS},
        {sim::MSR_CTS | sim::MSR_DSR, sim::MSR_CTS, sim::MSR_DDSR},
        {0, sim::MSR_DCD | sim::MSR_DSR, sim::MSR_DDCD | sim::MSR_DDSR},
        {0, sim::MSR_RI, 0},
        {sim::MSR_RI, 0, sim::MSR_TERI},
        {sim::MSR_DCD, sim::MSR_DCD, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << int(c.from) << " to " << int(c.to));
        Uart u(UartModel::U16450);
        u.set_modem_inputs(c.from);
        u.read(sim::UART_MSR);
        u.write(sim::UART_IER, sim::IER_MS);
        u.set_modem_inputs(c.to);
        EXPECT_EQ(u.intr_pin(), c.deltas != 0);
        EXPECT_EQ(u.read(sim::UART_MSR), c.to | c.deltas);
        EXPECT_EQ(u.read(sim::UART_MSR), c.to);  // the read cleared the deltas
        EXPECT_FALSE(u.intr_pin());
    }
}

// --- THR empty -------------------------------------------------------------------

TEST(SimUart, IerWriteRaisesThreOnlyOnRisingEdgeUnderEdgeRule) {
    const struct {
        ThreRule rule;
        bool rewrite_raises;
    } cases[] = {{ThreRule::OnEnableEdge, false}, {ThreRule::OnEveryWrite, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule == ThreRule::OnEnableEdge ? "edge rule" : "every-write rule");
        Uart u = at_9600(UartModel::U16450, c.rule);
        u.write(sim::UART_IER, sim::IER_RDA);
        EXPECT_FALSE(u.intr_pin());
        u.write(sim::UART_IER, sim::IER_RDA | sim::IER_THRE);  // 0 -> 1 with THR empty: both rules
        EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_THRE);
        EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_NO_INT);     // that read cleared it
        u.write(sim::UART_IER, sim::IER_RDA | sim::IER_THRE);  // the bit already set
        EXPECT_EQ(u.intr_pin(), c.rewrite_raises);
        EXPECT_EQ(u.read(sim::UART_IIR), c.rewrite_raises ? sim::IIR_THRE : sim::IIR_NO_INT);
    }
}

TEST(SimUart, ThreLatchesWhenTheHoldingRegisterEmptiesAndShowsOnlyWhileEnabled) {
    for (ThreRule rule : {ThreRule::OnEnableEdge, ThreRule::OnEveryWrite}) {
        SCOPED_TRACE(rule == ThreRule::OnEnableEdge ? "edge rule" : "every-write rule");
        Uart u = at_9600(UartModel::U16450, rule);
        u.write(sim::UART_THR, 0x01);  // straight into the idle shift register
        u.write(sim::UART_THR, 0x02);  // waits in THR
        EXPECT_EQ(u.read(sim::UART_LSR), 0);
        u.write(sim::UART_IER, sim::IER_THRE);  // THR is full: no interrupt from the write
        EXPECT_FALSE(u.intr_pin());

        u.write(sim::UART_IER, 0);
        u.advance_to(u.now_ns() + CHAR_9600_8N1);         // 0x02 moves on: THR empties
        EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_THRE);  // the shift register is still busy
        EXPECT_FALSE(u.intr_pin());                       // latched but not enabled
        u.write(sim::UART_IER, sim::IER_THRE);
        EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_THRE);

        // A THR write clears the latch, and the byte moving into an idle
        // shift register sets it again; a byte left waiting does not.
        u.advance_to(u.now_ns() + CHAR_9600_8N1);
        EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_THRE | sim::LSR_TEMT);
        u.write(sim::UART_THR, 0x03);
        EXPECT_TRUE(u.intr_pin());
        u.write(sim::UART_THR, 0x04);
        EXPECT_FALSE(u.intr_pin());
        EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_NO_INT);
    }
}

// --- timing on the line ------------------------------------------------------------

TEST(SimUart, ByteAt9600Baud8N1TakesTenBitTimes) {
    Uart u = at_9600(UartModel::U16450);
    const uint64_t t0 = 5'000'000;
    u.advance_to(t0);
    u.write(sim::UART_THR, 0xA5);
    EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_THRE);  // in the shift register: TEMT clear
    EXPECT_EQ(u.next_event_ns(), t0 + CHAR_9600_8N1);
    u.advance_to(t0 + CHAR_9600_8N1 - 1);
    EXPECT_TRUE(u.sent().empty());
    u.advance_to(t0 + CHAR_9600_8N1);
    ASSERT_EQ(u.sent().size(), 1u);
    EXPECT_EQ(u.sent()[0].done_ns, t0 + CHAR_9600_8N1);
    EXPECT_EQ(u.sent()[0].value, 0xA5);
    EXPECT_EQ(u.sent()[0].divisor, DIV_9600);
    EXPECT_EQ(u.sent()[0].lcr, LCR_8N1);
    EXPECT_FALSE(u.sent()[0].broken);
    EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_THRE | sim::LSR_TEMT);
    EXPECT_EQ(u.next_event_ns(), UINT64_MAX);
}

TEST(SimUart, BackToBackBytesLeaveOneCharacterApartThroughThrAndShiftRegister) {
    Uart u = at_9600(UartModel::U16450);
    u.write(sim::UART_THR, 0x10);
    u.write(sim::UART_THR, 0x20);
    u.advance_to(10 * CHAR_9600_8N1);  // one call: each byte at its own time
    ASSERT_EQ(u.sent().size(), 2u);
    EXPECT_EQ(u.sent()[0].value, 0x10);
    EXPECT_EQ(u.sent()[1].value, 0x20);
    EXPECT_EQ(u.sent()[0].done_ns, CHAR_9600_8N1);
    EXPECT_EQ(u.sent()[1].done_ns, 2 * CHAR_9600_8N1);
}

TEST(SimUart, ThrEmptiesHalfABitIntoTheStopBitAndTemtOnlyWhenTheLastStopBitEnds) {
    // At 9600 baud: the start bit, 8 data bits and half the first stop bit,
    // whether one or two stop bits follow.
    constexpr uint64_t HANDOVER_NS = 989584;
    for (uint8_t lcr : {LCR_8N1, static_cast<uint8_t>(LCR_8N1 | sim::LCR_STOP2)}) {
        SCOPED_TRACE(lcr);
        Uart u(UartModel::U16450);
        set_format(u, DIV_9600, lcr);
        u.write(sim::UART_IER, sim::IER_THRE);
        u.write(sim::UART_THR, 0x01);  // straight into the idle shift register
        u.write(sim::UART_THR, 0x02);  // waits in THR
        u.read(sim::UART_IIR);

        u.advance_to(HANDOVER_NS - 1);
        EXPECT_EQ(u.read(sim::UART_LSR), 0);
        EXPECT_FALSE(u.intr_pin());
        u.advance_to(HANDOVER_NS);
        EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_THRE);  // 0x01's stop bit is still going out
        EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_THRE);
        EXPECT_TRUE(u.sent().empty());

        u.advance_to(u.next_event_ns());
        ASSERT_EQ(u.sent().size(), 1u);
        const uint64_t first_done = u.sent()[0].done_ns;
        EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_THRE);  // 0x02 in the shift register
        u.advance_to(u.next_event_ns());
        ASSERT_EQ(u.sent().size(), 2u);
        EXPECT_EQ(u.sent()[1].done_ns, 2 * first_done);  // its start bit right after the stop bits
        EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_THRE | sim::LSR_TEMT);
    }
}

TEST(SimUart, CharacterTimeAndValueFollowTheLineFormat) {
    // Times in bit periods of 1/9600 s (104166.67 ns), twice over for the
    // one and a half stop bits of 5-bit words.
    const struct {
        const char* name;
        uint16_t divisor;
        uint8_t lcr;
        uint64_t half_bits;
        uint8_t value_out;  // 0xFF as it leaves
    } cases[] = {
        {"8N1", DIV_9600, LCR_8N1, 20, 0xFF},
        {"8N2", DIV_9600, static_cast<uint8_t>(LCR_8N1 | sim::LCR_STOP2), 22, 0xFF},
        {"7E1", DIV_9600, static_cast<uint8_t>(word(7) | sim::LCR_PARITY | sim::LCR_EVEN), 20, 0x7F},
        {"8O2", DIV_9600, static_cast<uint8_t>(LCR_8N1 | sim::LCR_PARITY | sim::LCR_STOP2), 24, 0xFF},
        {"5N1.5", DIV_9600, static_cast<uint8_t>(word(5) | sim::LCR_STOP2), 15, 0x1F},
        {"6N1", DIV_9600, word(6), 16, 0x3F},
        {"8N1 at 115200", 1, LCR_8N1, 20, 0xFF},
        {"8N1 with divisor 0", 0, LCR_8N1, 20, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Uart u(UartModel::U16450);
        set_format(u, c.divisor, c.lcr);
        u.write(sim::UART_THR, 0xFF);
        u.advance_to(60'000'000'000ull);
        ASSERT_EQ(u.sent().size(), 1u);
        const double expected_ns = c.half_bits * (c.divisor ? c.divisor : 65536) * 1e9 / (2.0 * 115200);
        EXPECT_NEAR(static_cast<double>(u.sent()[0].done_ns), expected_ns, 1.0);
        EXPECT_EQ(u.sent()[0].value, c.value_out);
        EXPECT_EQ(u.sent()[0].lcr, c.lcr);
        EXPECT_EQ(u.sent()[0].divisor, c.divisor);
    }
}

TEST(SimUart, BreakSetDuringACharacterMarksItBroken) {
    Uart u = at_9600(UartModel::U16450);
    u.write(sim::UART_THR, 0x01);
    u.write(sim::UART_THR, 0x02);
    u.advance_to(CHAR_9600_8N1 / 2);
    u.write(sim::UART_LCR, LCR_8N1 | sim::LCR_BREAK);
    u.write(sim::UART_LCR, LCR_8N1);  // off again well before the character ends
    u.advance_to(3 * CHAR_9600_8N1);
    ASSERT_EQ(u.sent().size(), 2u);
    EXPECT_TRUE(u.sent()[0].broken);
    EXPECT_EQ(u.sent()[0].lcr, LCR_8N1);  // the format when it started
    EXPECT_FALSE(u.sent()[1].broken);
}

TEST(SimUart, FarEndBytesArriveNoSoonerThanOneCharacterApartAtTheSpeedThen) {
    Uart u(UartModel::U16450);
    u.send_from_far_end(0x31, 2'000'000);
    u.send_from_far_end(0x32, 0);  // asked for earlier: follows the first
    // Queued while the divisor was still 0 (a character of several seconds);
    // the line is at 9600 by the time they are sent.
    set_format(u, DIV_9600, LCR_8N1);
    u.write(sim::UART_IER, sim::IER_RDA);
    EXPECT_EQ(u.far_end_pending(), 2u);
    EXPECT_EQ(u.next_event_ns(), 2'000'000u);
    u.advance_to(2'000'000);
    EXPECT_EQ(u.far_end_pending(), 1u);
    EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_RDA);
    EXPECT_EQ(u.read(sim::UART_RBR), 0x31);
    EXPECT_FALSE(u.intr_pin());
    EXPECT_EQ(u.next_event_ns(), 2'000'000 + CHAR_9600_8N1);
    u.advance_to(2'000'000 + CHAR_9600_8N1);
    EXPECT_EQ(u.read(sim::UART_RBR), 0x32);
    EXPECT_EQ(u.far_end_pending(), 0u);
}

// --- overrun and FIFOs ----------------------------------------------------------

TEST(SimUart, Overrun16450KeepsTheNewestByteAndReportsOeOnce) {
    Uart u = at_9600(UartModel::U16450);
    for (uint8_t v : {0x01, 0x02, 0x03}) u.send_from_far_end(v, 0);
    u.advance_to(3 * CHAR_9600_8N1);
    EXPECT_EQ(u.overruns(), 2u);
    EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_DR | sim::LSR_OE | sim::LSR_THRE | sim::LSR_TEMT);
    EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_DR | sim::LSR_THRE | sim::LSR_TEMT);  // OE cleared by the read
    EXPECT_EQ(u.read(sim::UART_RBR), 0x03);
    EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_THRE | sim::LSR_TEMT);
    EXPECT_EQ(u.read(sim::UART_RBR), 0x03);  // nothing new: the last value again
}

TEST(SimUart, Overrun16550AFifoKeepsTheFirstSixteenAndLosesTheNext) {
    Uart u = at_9600(UartModel::U16550A);
    u.write(sim::UART_FCR, sim::FCR_ENABLE | sim::FCR_CLEAR_RX | sim::FCR_CLEAR_TX);
    ASSERT_TRUE(u.fifo_enabled());
    for (int i = 0; i < 17; ++i) u.send_from_far_end(static_cast<uint8_t>(0x40 + i), 0);
    u.advance_to(17 * CHAR_9600_8N1);
    EXPECT_EQ(u.overruns(), 1u);
    EXPECT_TRUE(u.read(sim::UART_LSR) & sim::LSR_OE);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(u.read(sim::UART_LSR) & sim::LSR_DR);
        EXPECT_EQ(u.read(sim::UART_RBR), 0x40 + i);
    }
    EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_THRE | sim::LSR_TEMT);
}

TEST(SimUart, FcrIsIgnoredByChipsWithoutFifos) {
    for (UartModel model : {UartModel::U8250, UartModel::U16450}) {
        Uart u = at_9600(model);
        u.write(sim::UART_FCR, sim::FCR_ENABLE);
        EXPECT_FALSE(u.fifo_enabled());
        EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_NO_INT);  // bits 6-7 stay 0
        receive(u, 0x01);
        receive(u, 0x02);
        EXPECT_EQ(u.overruns(), 1u);  // one-byte RBR, not a FIFO
    }
}

TEST(SimUart, FifoRaisesReceivedDataAtItsTriggerLevel) {
    const struct {
        int field;
        int level;
    } cases[] = {{0, 1}, {1, 4}, {2, 8}, {3, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "trigger " << c.level);
        Uart u = at_9600(UartModel::U16550A);
        u.write(sim::UART_FCR, sim::FCR_ENABLE | fcr_trigger(c.field));
        u.write(sim::UART_IER, sim::IER_RDA);
        for (int i = 0; i < c.level - 1; ++i) receive(u, static_cast<uint8_t>(i));
        EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_FIFO_ON | sim::IIR_NO_INT);
        receive(u, 0x99);
        EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_FIFO_ON | sim::IIR_RDA);
        u.read(sim::UART_RBR);  // one below the trigger again
        EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_FIFO_ON | sim::IIR_NO_INT);
    }
}

TEST(SimUart, FifoCharacterTimeoutGivesIirCcAfterFourQuietCharacterTimes) {
    Uart u = at_9600(UartModel::U16550A);
    u.write(sim::UART_FCR, sim::FCR_ENABLE | fcr_trigger(2));  // trigger level 8
    u.write(sim::UART_IER, sim::IER_RDA);
    for (uint8_t v : {0x61, 0x62, 0x63}) u.send_from_far_end(v, CHAR_9600_8N1);
    const uint64_t last_in = 3 * CHAR_9600_8N1;
    u.advance_to(last_in);
    EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_FIFO_ON | sim::IIR_NO_INT);  // below trigger
    EXPECT_EQ(u.next_event_ns(), last_in + 4 * CHAR_9600_8N1);
    u.advance_to(last_in + 4 * CHAR_9600_8N1 - 1);
    EXPECT_FALSE(u.intr_pin());
    u.advance_to(last_in + 4 * CHAR_9600_8N1);
    EXPECT_EQ(u.read(sim::UART_IIR), 0xCC);
    EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_FIFO_ON | sim::IIR_TIMEOUT);  // an IIR read does not clear it

    // Reading RBR clears it and restarts the count from that read.
    const uint64_t read_at = u.now_ns() + 1000;
    u.advance_to(read_at);
    EXPECT_EQ(u.read(sim::UART_RBR), 0x61);
    EXPECT_FALSE(u.intr_pin());
    u.advance_to(read_at + 4 * CHAR_9600_8N1 - 1);
    EXPECT_FALSE(u.intr_pin());
    u.advance_to(read_at + 4 * CHAR_9600_8N1);
    EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_FIFO_ON | sim::IIR_TIMEOUT);
    u.read(sim::UART_RBR);
    u.read(sim::UART_RBR);
    u.advance_to(u.now_ns() + 100 * CHAR_9600_8N1);  // empty FIFO: no timeout
    EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_FIFO_ON | sim::IIR_NO_INT);
    EXPECT_EQ(u.next_event_ns(), UINT64_MAX);
}

TEST(SimUart, TransmitFifoQueuesSixteenBehindTheShiftRegister) {
    Uart u = at_9600(UartModel::U16550A);
    u.write(sim::UART_FCR, sim::FCR_ENABLE);
    u.write(sim::UART_IER, sim::IER_THRE);
    u.read(sim::UART_IIR);
    for (int i = 0; i < 18; ++i) u.write(sim::UART_THR, static_cast<uint8_t>(i));  // the last finds it full
    EXPECT_FALSE(u.intr_pin());
    u.advance_to(16 * CHAR_9600_8N1);  // the shift register takes the last from the FIFO
    EXPECT_EQ(u.read(sim::UART_IIR), sim::IIR_FIFO_ON | sim::IIR_THRE);
    EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_THRE);
    u.advance_to(100 * CHAR_9600_8N1);
    ASSERT_EQ(u.sent().size(), 17u);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(u.sent()[i].value, i);
    EXPECT_EQ(u.sent()[16].done_ns, 17 * CHAR_9600_8N1);
}

// --- loopback and the IRQ line ---------------------------------------------------

TEST(SimUart, LoopbackFeedsTheTransmitterAndMcrBackIntoTheChip) {
    Uart u = at_9600(UartModel::U16450);
    u.set_modem_inputs(sim::MSR_DCD);
    u.read(sim::UART_MSR);
    u.write(sim::UART_MCR, sim::MCR_LOOP | sim::MCR_RTS | sim::MCR_OUT1 | sim::MCR_OUT2);
    EXPECT_EQ(u.read(sim::UART_MSR), sim::MSR_CTS | sim::MSR_RI | sim::MSR_DCD | sim::MSR_DCTS);  // DCD stays: OUT2 set
    u.write(sim::UART_MCR, sim::MCR_LOOP | sim::MCR_DTR | sim::MCR_OUT2);
    EXPECT_EQ(u.read(sim::UART_MSR), sim::MSR_DSR | sim::MSR_DCD | sim::MSR_DCTS | sim::MSR_DDSR | sim::MSR_TERI);
    u.set_modem_inputs(0);  // the real inputs are cut off
    EXPECT_EQ(u.read(sim::UART_MSR), sim::MSR_DSR | sim::MSR_DCD);

    u.write(sim::UART_IER, sim::IER_RDA);
    u.write(sim::UART_THR, 0x5C);
    u.send_from_far_end(0x77, 0);  // the line input is disconnected too
    u.advance_to(CHAR_9600_8N1);
    EXPECT_TRUE(u.sent().empty());
    EXPECT_EQ(u.far_end_lost(), 1u);
    EXPECT_EQ(u.read(sim::UART_LSR), sim::LSR_DR | sim::LSR_THRE | sim::LSR_TEMT);
    EXPECT_TRUE(u.intr_pin());
    EXPECT_FALSE(u.irq_line());  // OUT2 is set, but loopback cuts the IRQ driver
    EXPECT_EQ(u.read(sim::UART_RBR), 0x5C);

    u.write(sim::UART_MCR, sim::MCR_OUT2);
    u.write(sim::UART_THR, 0x5D);
    u.advance_to(u.now_ns() + CHAR_9600_8N1);
    ASSERT_EQ(u.sent().size(), 1u);
    EXPECT_EQ(u.sent()[0].value, 0x5D);
    EXPECT_EQ(u.read(sim::UART_MSR), sim::MSR_DDSR | sim::MSR_DDCD);  // back to the real inputs, all low
}

TEST(SimUart, Out2GatesTheInterruptOntoTheIrqLine) {
    const struct {
        uint8_t mcr;
        bool irq;
    } cases[] = {
        {0, false},
        {sim::MCR_DTR | sim::MCR_RTS | sim::MCR_OUT1, false},
        {sim::MCR_OUT2, true},
        {sim::MCR_DTR | sim::MCR_RTS | sim::MCR_OUT2, true},
        {sim::MCR_OUT2 | sim::MCR_LOOP, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "MCR " << int(c.mcr));
        Uart u = at_9600(UartModel::U16450);
        u.write(sim::UART_IER, sim::IER_THRE);
        u.write(sim::UART_MCR, c.mcr);
        EXPECT_TRUE(u.intr_pin());
        EXPECT_EQ(u.irq_line(), c.irq);
        u.read(sim::UART_IIR);
        EXPECT_FALSE(u.irq_line());
    }
}

TEST(SimUartDeathTest, TimeNeverGoesBack) {
    Uart u(UartModel::U16450);
    u.advance_to(1000);
    EXPECT_DEBUG_DEATH(u.advance_to(999), "");
}
