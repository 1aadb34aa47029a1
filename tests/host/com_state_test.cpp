// Which port an index opens, and the ring operations that need no UART.
#include "tests/host/run_fixture.h"

namespace {

// Which port an index opens, seen as the program's bus traffic and the
// machine's state: the UART whose registers it reaches, the vector it hooks
// and the IRQ it unmasks.
struct PortChoice {
    const char* name;
    int16_t index;
    int com_index;  // the port it must open
};

class OpenChoosesPort : public RunPc, public ::testing::WithParamInterface<PortChoice> {};

TEST_P(OpenChoosesPort, ReachesThatUartVectorAndIrqAndNoOther) {
    const PortChoice& c = GetParam();
    const uint8_t imr = pc.pic().imr();

    ASSERT_EQ(com_open(c.index), 0);

    EXPECT_EQ(pc.vector(com_vector(c.com_index)), ISR_ENTRY);
    EXPECT_EQ(pc.pic().imr(), imr & ~com_irq_bit(c.com_index));
    for (const sim::PortAccess& a : pc.accesses) {
        if (a.port < 0x100) continue;  // the 8259A and the 8254
        EXPECT_GE(a.port, sim::COM_BASE[c.com_index]);
        EXPECT_LT(a.port, sim::COM_BASE[c.com_index] + 8);
    }
    for (int com = 0; com < 4; ++com)
        EXPECT_EQ((pc.uart(com).peek_mcr() & sim::MCR_OUT2) != 0, com == c.com_index) << "COM" << com + 1;

    com_close();
    expect_port_given_back(c.com_index);
}

INSTANTIATE_TEST_SUITE_P(Indexes, OpenChoosesPort,
                         ::testing::Values(PortChoice{"Index0_Com1", 0, 0}, PortChoice{"Index1_Com2", 1, 1},
                                           PortChoice{"Index2_Com3", 2, 2}, PortChoice{"Index3_Com4", 3, 3},
                                           // Every other index is COM4, compared as a whole 16-bit value.
                                           PortChoice{"Index4_Com4", 4, 3}, PortChoice{"Index100_Com4", 100, 3},
                                           PortChoice{"IndexMinus1_Com4", -1, 3}, PortChoice{"Index256_Com4", 0x100, 3},
                                           PortChoice{"Index257_Com4", 0x101, 3}),
                         CaseName());

// What each ring holds, its positions moved by the driver's own operations:
// `passed` bytes through both rings first, then `held` received and not
// read, queued and not sent, so that the held bytes span the ring's end or
// not.
struct Traffic {
    uint16_t passed;
    uint16_t held;
};

class RingCount : public SimPc, public ::testing::WithParamInterface<Traffic> {
protected:
    RingCount() { com_select_port(0); }
};

TEST_P(RingCount, CountsWhatIsHeldWhereverThePositionsStand) {
    const Traffic& t = GetParam();
    pass_through_rings(t.passed);
    for (uint16_t i = 0; i < t.held; ++i) {
        isr_receives(static_cast<uint8_t>(i));
        com_put_byte(static_cast<uint8_t>(i));
    }
    EXPECT_EQ(com_rx_count(), t.held);
    EXPECT_EQ(com_tx_count(), t.held);
}

constexpr uint16_t LAST = COM_RING_SIZE - 1;

INSTANTIATE_TEST_SUITE_P(Positions, RingCount,
                         ::testing::Values(Traffic{0, 0}, Traffic{LAST, 0}, Traffic{COM_RING_SIZE - 6, 11},
                                           Traffic{5, COM_RING_SIZE - 11}, Traffic{0, LAST}, Traffic{LAST, LAST}),
                         [](const ::testing::TestParamInfo<Traffic>& info) {
                             return "Passed" + std::to_string(info.param.passed) + "_Held" +
                                    std::to_string(info.param.held);
                         });

class Flush : public SimPc {
protected:
    Flush() { com_select_port(0); }
};

TEST_F(Flush, EmptiesBothRingsAndReturnsWithInterruptsEnabled) {
    // Both rings holding bytes across their end.
    pass_through_rings(8000);
    for (uint16_t i = 0; i < 500; ++i) isr_receives(0x5A);
    for (uint16_t i = 0; i < LAST; ++i) com_put_byte(0xA5);
    pc.set_interrupt_flag(false);
    const size_t m = mark();

    com_flush();

    EXPECT_EQ(com_rx_count(), 0);
    EXPECT_EQ(com_tx_count(), 0);
    EXPECT_TRUE(pc.interrupt_flag());
    EXPECT_EQ(mark(), m);  // no UART register, IER included

    // The rings take bytes again from there, the dropped ones gone.
    pc.set_interrupt_flag(false);
    isr_receives(0x42);
    com_put_byte(0x43);
    EXPECT_EQ(com_rx_count(), 1);
    EXPECT_EQ(com_get_byte(), 0x42);
    EXPECT_EQ(com_tx_count(), 1);
    const size_t sent = mark();
    isr_transmits();
    EXPECT_EQ(thr_bytes_since(sent), std::vector<uint8_t>{0x43});
}

}  // namespace
