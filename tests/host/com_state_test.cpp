// The port map and the ring operations that need no UART.
#include "tests/host/case_names.h"
#include "tests/host/sim_fixture.h"

namespace {

struct Row {
    int16_t index;
    uint16_t base;
    uint8_t vector;
    uint8_t enable_mask;
    uint8_t disable_bits;
};

class PortMap : public SimPc, public ::testing::WithParamInterface<Row> {};

TEST_P(PortMap, SelectFillsIdentityAndRegisterTableAndTouchesNothingElse) {
    const Row& r = GetParam();
    com_state.saved_vector_segment = 0x1111;
    com_state.saved_vector_offset = 0x2222;
    fill_ring(com_state.rx_ring, 100, 3);
    pc.set_interrupt_flag(false);

    com_select_port(r.index);

    EXPECT_EQ(com_state.base_address, r.base);
    EXPECT_EQ(com_state.vector_number, r.vector);
    EXPECT_EQ(com_state.pic_enable_mask, r.enable_mask);
    EXPECT_EQ(com_state.pic_disable_bits, r.disable_bits);
    const uint16_t offsets[] = {0, 0, 0, 1, 1, 2, 3, 4, 5, 6};  // THR RBR DLL DLM IER IIR LCR MCR LSR MSR
    for (int i = 0; i < COM_REGISTER_COUNT; ++i) EXPECT_EQ(com_state.register_address[i], r.base + offsets[i]) << i;

    EXPECT_EQ(com_state.saved_vector_segment, 0x1111);
    EXPECT_EQ(com_state.saved_vector_offset, 0x2222);
    EXPECT_EQ(com_rx_count(), 3);
    EXPECT_FALSE(pc.interrupt_flag());
    EXPECT_TRUE(pc.accesses.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, PortMap,
                         ::testing::Values(Row{0, 0x3F8, 0x0C, 0xEF, 0x10}, Row{1, 0x2F8, 0x0B, 0xF7, 0x08},
                                           Row{2, 0x3E8, 0x0C, 0xEF, 0x10}, Row{3, 0x2E8, 0x0B, 0xF7, 0x08},
                                           // Every other index is COM4, compared as a whole 16-bit value.
                                           Row{4, 0x2E8, 0x0B, 0xF7, 0x08}, Row{100, 0x2E8, 0x0B, 0xF7, 0x08},
                                           Row{-1, 0x2E8, 0x0B, 0xF7, 0x08}, Row{0x100, 0x2E8, 0x0B, 0xF7, 0x08},
                                           Row{0x101, 0x2E8, 0x0B, 0xF7, 0x08}),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return "Index" + signed_name(info.param.index) + "_Base" + hex_name(info.param.base, 3);
                         });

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
