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

struct Positions {
    uint16_t head;
    uint16_t tail;
    int16_t count;
};

class RingCount : public SimPc, public ::testing::WithParamInterface<Positions> {};

TEST_P(RingCount, CountsAcrossTheWrap) {
    const Positions& p = GetParam();
    com_state.rx_ring.head = p.head;
    com_state.rx_ring.tail = p.tail;
    com_state.tx_ring.head = p.head;
    com_state.tx_ring.tail = p.tail;
    EXPECT_EQ(com_rx_count(), p.count);
    EXPECT_EQ(com_tx_count(), p.count);
}

constexpr uint16_t LAST = COM_RING_SIZE - 1;

INSTANTIATE_TEST_SUITE_P(Positions, RingCount,
                         ::testing::Values(Positions{0, 0, 0}, Positions{LAST, LAST, 0},
                                           Positions{5, COM_RING_SIZE - 6, 11},
                                           Positions{COM_RING_SIZE - 6, 5, COM_RING_SIZE - 11},
                                           Positions{LAST, 0, 8195}, Positions{LAST - 1, LAST, 8195}),
                         [](const ::testing::TestParamInfo<Positions>& info) {
                             return "Head" + std::to_string(info.param.head) + "_Tail" +
                                    std::to_string(info.param.tail);
                         });

class Flush : public SimPc {};

TEST_F(Flush, EmptiesBothRingsAndReturnsWithInterruptsEnabled) {
    fill_ring(com_state.rx_ring, 8000, 500);
    fill_ring(com_state.tx_ring, 17, 8195);
    pc.set_interrupt_flag(false);

    com_flush();

    EXPECT_EQ(com_rx_count(), 0);
    EXPECT_EQ(com_tx_count(), 0);
    EXPECT_EQ(com_state.rx_ring.head, 0);
    EXPECT_EQ(com_state.tx_ring.tail, 0);
    EXPECT_TRUE(pc.interrupt_flag());
    EXPECT_TRUE(pc.accesses.empty());  // no UART register, IER included
}

}  // namespace
