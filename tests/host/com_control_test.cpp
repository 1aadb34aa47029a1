// Opening, closing and programming the port: register sequences and the
// state each operation leaves.
#include <vector>

#include "tests/host/sim_fixture.h"

namespace {

class Control : public SimPc {
protected:
    // Accesses by ordinary code (not the handler) since m.
    std::vector<Io> program_bus(size_t m) const { return bus_since(m, false); }
};

struct Line {
    const char* name;
    uint16_t baud;
    int16_t lcr;
    uint8_t dll;
    uint8_t dlm;
    uint8_t lcr_written;
};

class SetLine : public Control, public ::testing::WithParamInterface<Line> {};

TEST_P(SetLine, WritesDivisorInsideOneCriticalSection) {
    const Line& l = GetParam();
    com_select_port(0);
    com_set_line(l.baud, l.lcr);

    const std::vector<sim::PortAccess> bus = pc.accesses_to(COM1, 8);
    EXPECT_EQ(bus_since(0), (std::vector<Io>{W(LCR, 0xFF), W(COM1 + sim::UART_DLL, l.dll),
                                             W(COM1 + sim::UART_DLM, l.dlm), W(LCR, l.lcr_written)}));
    for (const sim::PortAccess& a : bus) EXPECT_FALSE(a.interrupts_enabled);
    EXPECT_TRUE(pc.interrupt_flag());
    EXPECT_EQ(pc.uart(0).peek_divisor(), l.dll | l.dlm << 8);
    EXPECT_EQ(pc.uart(0).peek_lcr(), l.lcr_written);
}

INSTANTIATE_TEST_SUITE_P(Rates, SetLine,
                         ::testing::Values(Line{"Baud9600_Lcr03", 9600, 0x03, 0x0C, 0x00, 0x03},
                                           Line{"Baud2_Lcr03", 2, 0x03, 0x00, 0xE1, 0x03},
                                           Line{"Baud110_Lcr03", 110, 0x03, 0x17, 0x04, 0x03},      // 1047.27 truncated
                                           Line{"Baud57601_Lcr03", 57601, 0x03, 0x01, 0x00, 0x03},  // above 115200 / 2
                                           Line{"Baud65535_Lcr1F", 65535, 0x1F, 0x01, 0x00, 0x1F},
                                           Line{"Baud9600_Lcr83", 9600, 0x83, 0x0C, 0x00,
                                                0x03}),  // DLAB never left set
                         CaseName());

TEST_F(Control, SetLineWithBaudZeroOrOneTouchesNothing) {
    com_select_port(0);
    pc.set_interrupt_flag(false);
    com_set_line(0, 0x03);
    com_set_line(1, 0x03);
    EXPECT_TRUE(pc.accesses.empty());
    EXPECT_FALSE(pc.interrupt_flag());
}

TEST_F(Control, OpenOnQuietUartHooksUnmasksDrainsAndSetsOut2) {
    pc.uart(0).write(sim::UART_MCR, sim::MCR_DTR | sim::MCR_RTS);
    const uint8_t imr = pc.pic().imr();

    EXPECT_EQ(com_open(0), 0);

    EXPECT_EQ(program_bus(0),
              (std::vector<Io>{
                  R(sim::PIC_MASK, imr), W(sim::PIC_MASK, imr & ~com_irq_bit(0)), R(LCR, 0x00), W(LCR, 0x00),
                  W(IER, 0x00), R(IER, 0x00), W(IER, 0x03), R(IER, 0x03),
                  // The THR-empty interrupt just enabled is cleared by the IIR read.
                  R(RBR, 0x00), R(LSR, 0x60), R(MSR, 0x00), R(IIR, 0x02), R(RBR, 0x00), R(LSR, 0x60), R(MSR, 0x00),
                  R(IIR, 0x01), W(IER, 0x01),                // transmitter interrupt off until a byte is queued
                  R(MCR, 0x03), W(MCR, 0x0B), R(IIR, 0x01),  // nothing came since the drain: no IER toggle
              }));
    EXPECT_EQ(pc.vector(com_vector(0)), ISR_ENTRY);
    EXPECT_FALSE(pc.pic().imr() & com_irq_bit(0));
    EXPECT_TRUE(pc.interrupt_flag());
    EXPECT_FALSE(pc.uart(0).intr_pin());

    // The vector it replaced was kept: the close puts it back.
    com_close();
    EXPECT_EQ(pc.vector(com_vector(0)), sim::system_vector(com_vector(0)));
}

TEST_F(Control, OpenClearsDlabLeftSetAndKeepsTheFormat) {
    pc.uart(0).write(sim::UART_LCR, sim::LCR_DLAB | 0x1B);
    com_open(0);
    EXPECT_EQ(pc.uart(0).peek_lcr(), 0x1B);
}

TEST_F(Control, OpenDrainsAReceivedByteAndThreAndLeavesNothingPending) {
    pc.uart(0).send_from_far_end(0x42, pc.now_ns());
    pc.run_for(2'000'000);
    ASSERT_TRUE(pc.uart(0).read(sim::UART_LSR) & sim::LSR_DR);

    EXPECT_EQ(com_open(0), 0);

    EXPECT_FALSE(pc.uart(0).intr_pin());
    EXPECT_FALSE(pc.uart(0).read(sim::UART_LSR) & sim::LSR_DR);
    EXPECT_EQ(com_rx_count(), 0);
    EXPECT_EQ(com_tx_count(), 0);
    EXPECT_EQ(pc.isr_runs, 0u);
}

TEST_F(Control, OpenWithNoUartReturnsReadbackAndStaysHookedUntilClose) {
    pc.install_uart(0, sim::UartModel::Absent, sim::ThreRule::OnEveryWrite);
    pc.pic().write(sim::PIC_MASK, 0xB8);

    const int16_t result = com_open(0);

    EXPECT_NE(result, 0);
    EXPECT_EQ(result & 0xFF, 0xFF);
    const std::vector<Io> bus = program_bus(0);
    EXPECT_EQ(bus.back(), R(IER, 0xFF));  // no IER 0x03, no drain, no MCR
    EXPECT_EQ(pc.vector(com_vector(0)), ISR_ENTRY);
    EXPECT_EQ(pc.pic().imr(), 0xB8 & ~com_irq_bit(0));
    EXPECT_TRUE(pc.interrupt_flag());

    com_close();
    EXPECT_EQ(pc.vector(com_vector(0)), sim::system_vector(com_vector(0)));
    EXPECT_EQ(pc.pic().imr(), 0xB8);
}

TEST_F(Control, OpenTakesAnyNonZeroIerReadbackForNoUart) {
    // A bus with something else on it, or a floating one, need not read
    // back all ones: any bit set where a UART's IER has none means absent.
    for (uint8_t readback : {0x01, 0x10, 0x80}) {
        SCOPED_TRACE(readback);
        std::memset(static_cast<void*>(&com_state), 0, sizeof com_state);
        pc.stick_port(IER, readback);
        const size_t m = mark();

        EXPECT_EQ(com_open(0), readback);
        EXPECT_EQ(program_bus(m).back(), R(IER, readback));  // no drain, no MCR
        EXPECT_FALSE(pc.uart(0).peek_mcr() & sim::MCR_OUT2);
        com_close();
        expect_port_given_back(0);
    }
}

// Where nothing answers at the port's addresses, some buses read FFh and
// some 00h: neither is a UART, whichever of the two an empty port gives.
// A UART that answers but never reports itself quiet is stuck instead.
TEST_F(Control, OpenTellsAPortWhereNothingAnswersFromAStuckUart) {
    const struct {
        const char* name;
        uint8_t bus;
    } empty_buses[] = {{"ReadsFF", 0xFF}, {"Reads00", 0x00}};
    for (const auto& b : empty_buses) {
        SCOPED_TRACE(b.name);
        std::memset(static_cast<void*>(&com_state), 0, sizeof com_state);
        pc.install_uart(0, sim::UartModel::Absent, sim::ThreRule::OnEveryWrite);
        for (uint16_t offset = 0; offset < 8; ++offset) pc.stick_port(static_cast<uint16_t>(COM1 + offset), b.bus);
        const size_t m = mark();

        const int16_t result = com_open(0);

        EXPECT_NE(result, 0);
        EXPECT_NE(result, COM_OPEN_STUCK);
        EXPECT_EQ(result & 0xFF, b.bus);
        EXPECT_EQ(program_bus(m).back(), R(IER, b.bus));  // no drain, no MCR
        com_close();
        EXPECT_EQ(pc.vector(com_vector(0)), sim::system_vector(com_vector(0)));
    }
}

TEST_F(Control, OpenGivesUpOnAUartThatNeverReportsQuiet) {
    pc.stick_port(IIR, 0x02);
    EXPECT_EQ(com_open(0), COM_OPEN_STUCK);
    size_t iir_reads = 0;
    for (const Io& io : program_bus(0)) iir_reads += io == R(IIR, 0x02);
    EXPECT_EQ(iir_reads, COM_DRAIN_LIMIT);
    EXPECT_FALSE(pc.uart(0).peek_mcr() & sim::MCR_OUT2);  // never connected to the IRQ line
    com_close();
    expect_port_given_back(0);
}

// The IRQ's mask bit as com_open found it: set as the BIOS leaves it, or
// clear where a driver of the other port on the same line had unmasked it.
struct FoundMask {
    const char* name;
    uint8_t imr;                // the 8259A's mask before the open
    std::vector<Io> after_mcr;  // what the close does once OUT2 is clear
};

class Close : public Control, public ::testing::WithParamInterface<FoundMask> {};

TEST_P(Close, MasksQuietsRestoresTheVectorAndLeavesTheMaskAsFound) {
    const FoundMask& f = GetParam();
    pc.uart(0).write(sim::UART_MCR, sim::MCR_DTR | sim::MCR_RTS | sim::MCR_OUT1);
    pc.pic().write(sim::PIC_MASK, f.imr);
    ASSERT_EQ(com_open(0), 0);
    const uint8_t open_imr = pc.pic().imr();
    // The vector as it stands at each write of the mask: an unmasking write
    // must find the earlier handler back already.
    std::vector<sim::RealAddress> vector_at_mask_writes;
    pc.on_step = [&] {
        const sim::PortAccess& a = pc.accesses.back();
        if (a.write && a.port == sim::PIC_MASK && !a.in_isr) vector_at_mask_writes.push_back(pc.vector(com_vector(0)));
    };
    const size_t m = mark();

    com_close();

    std::vector<Io> expected = {R(sim::PIC_MASK, open_imr), W(sim::PIC_MASK, open_imr | com_irq_bit(0)), R(LCR, 0x00),
                                W(LCR, 0x00), W(IER, 0x00), R(MCR, 0x0F), W(MCR, 0x07),
                                // No request waits in the 8259A: nothing to let in.
                                W(sim::PIC_COMMAND, sim::PIC_READ_IRR), R(sim::PIC_COMMAND, pc.pic().irr())};
    expected.insert(expected.end(), f.after_mcr.begin(), f.after_mcr.end());
    EXPECT_EQ(program_bus(m), expected);
    EXPECT_EQ(pc.pic().irr() & com_irq_bit(0), 0);
    EXPECT_EQ(pc.vector(com_vector(0)), sim::system_vector(com_vector(0)));
    EXPECT_EQ(pc.pic().imr(), f.imr);
    EXPECT_EQ(pc.uart(0).peek_ier(), 0x00);
    EXPECT_EQ(pc.uart(0).peek_mcr(), sim::MCR_DTR | sim::MCR_RTS | sim::MCR_OUT1);
    ASSERT_FALSE(vector_at_mask_writes.empty());
    EXPECT_EQ(vector_at_mask_writes.front(), ISR_ENTRY);  // masked before anything else
    if (!(f.imr & com_irq_bit(0))) {
        EXPECT_EQ(vector_at_mask_writes.back(), sim::system_vector(com_vector(0)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    FoundMasks, Close,
    ::testing::Values(
        FoundMask{"Irq4FoundMasked", 0xB8, {}},  // the open leaves A8h
        FoundMask{"Irq4FoundUnmasked", 0x00, {R(sim::PIC_MASK, com_irq_bit(0)), W(sim::PIC_MASK, 0x00)}},
        // The other bits stay as they are in either write.
        FoundMask{"Irq4FoundUnmaskedAmongOthersMasked", 0xEF, {R(sim::PIC_MASK, 0xFF), W(sim::PIC_MASK, 0xEF)}}),
    CaseName());

TEST_F(Control, OpenAndCloseLeaveDtrRtsOut1AsFoundAndLoopbackClear) {
    for (uint8_t found : {0x00, 0x01, 0x02, 0x04, 0x10, 0x17}) {
        SCOPED_TRACE(found);
        pc.uart(0).write(sim::UART_MCR, found);
        const size_t m = mark();
        com_open(0);
        // One read-modify-write of MCR: loopback off and OUT2 on together.
        std::vector<Io> mcr_accesses;
        for (const Io& io : program_bus(m))
            if (io.port == MCR) mcr_accesses.push_back(io);
        const uint8_t kept = found & (sim::MCR_DTR | sim::MCR_RTS | sim::MCR_OUT1);
        EXPECT_EQ(mcr_accesses, (std::vector<Io>{R(MCR, found), W(MCR, kept | sim::MCR_OUT2)}));
        com_close();
        EXPECT_EQ(pc.uart(0).peek_mcr(), kept);
    }
}

TEST_F(Control, CloseDropsQueuedBytesAndNextOpenDiscardsThem) {
    ASSERT_EQ(com_open(0), 0);
    com_set_line(9600, 0x03);
    for (int i = 0; i < 20; ++i) com_put_byte(i);
    const uint64_t before = pc.now_ns();
    com_close();
    EXPECT_LT(pc.now_ns() - before, 20'000u);  // returns at once

    pc.run_for(100'000'000);
    EXPECT_LT(pc.uart(0).sent().size(), 4u);  // only what was already in THR and the shift register
    EXPECT_GT(com_tx_count(), 0);

    ASSERT_EQ(com_open(0), 0);
    EXPECT_EQ(com_tx_count(), 0);
    com_close();
}

TEST_F(Control, ModemControlAlwaysKeepsOut2) {
    com_select_port(0);
    for (auto [given, written] : {std::pair<int16_t, uint8_t>{0x00, 0x08}, {0x03, 0x0B}, {0xF7, 0xFF}, {0x113, 0x1B}}) {
        const size_t m = mark();
        com_set_modem_control(given);
        EXPECT_EQ(bus_since(m), (std::vector<Io>{W(MCR, written)})) << given;
    }
}

TEST_F(Control, ReadStatusReadsMsrThenLsr) {
    com_select_port(0);
    pc.uart(0).set_modem_inputs(sim::MSR_DCD | sim::MSR_DSR | sim::MSR_CTS);
    pc.uart(0).read(sim::UART_MSR);  // clear the delta bits of that change
    const size_t m = mark();
    EXPECT_EQ(com_read_status(), 0xB060);
    EXPECT_EQ(bus_since(m), (std::vector<Io>{R(MSR, 0xB0), R(LSR, 0x60)}));
}

}  // namespace
