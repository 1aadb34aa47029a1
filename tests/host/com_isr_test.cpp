// The interrupt handler's body and the caller's side of the rings.
#include <vector>

#include "tests/host/sim_fixture.h"

namespace {

// com_isr called as the processor would enter it, on COM1, with the IIR
// value chosen by the test.
class Isr : public SimPc {
protected:
    Isr() {
        com_select_port(0);
        pc.io_write(COM1 + sim::UART_LCR, 0x03);  // 8-bit characters
    }

    void set_ier(uint8_t value) { pc.io_write(IER, value); }

    // A byte from the far end, waiting in RBR.
    void receive(uint8_t value) {
        pc.uart(0).send_from_far_end(value, pc.now_ns());
        pc.run_for(2'000'000);
    }

    std::vector<Io> run_isr(uint8_t iir) {
        pc.stick_port(IIR, iir);
        pc.set_interrupt_flag(false);
        const size_t m = mark();
        com_isr();
        return bus_since(m);
    }
};

struct Decode {
    const char* name;
    uint8_t iir;
    char path;  // 'r' receive, 't' transmit, '-' none
};

class IsrDecode : public Isr, public ::testing::WithParamInterface<Decode> {};

TEST_P(IsrDecode, OnlyBitsOneAndTwoChooseThePath) {
    const Decode& d = GetParam();
    set_ier(sim::IER_RDA | sim::IER_THRE);
    receive(0x5A);
    fill_ring(com_state.tx_ring, 40, 1);
    const uint8_t queued = com_state.tx_ring.storage[40];

    std::vector<Io> expected = {R(IIR, d.iir)};
    if (d.path == 'r') expected.push_back(R(RBR, 0x5A));
    if (d.path == 't') expected.push_back(W(THR, queued));
    for (Io io : {W(sim::PIC_COMMAND, sim::PIC_EOI), R(IER, 0x03), W(IER, 0x00), W(IER, 0x03)}) expected.push_back(io);

    EXPECT_EQ(run_isr(d.iir), expected);
    EXPECT_EQ(com_rx_count(), d.path == 'r' ? 1 : 0);
    EXPECT_EQ(com_tx_count(), d.path == 't' ? 0 : 1);
    EXPECT_FALSE(pc.interrupt_flag());  // never enabled before the return
}

INSTANTIATE_TEST_SUITE_P(IirValues, IsrDecode,
                         ::testing::Values(Decode{"Iir04", 0x04, 'r'}, Decode{"IirC4", 0xC4, 'r'},
                                           Decode{"IirCC", 0xCC, 'r'}, Decode{"Iir02", 0x02, 't'},
                                           Decode{"IirC2", 0xC2, 't'}, Decode{"Iir01", 0x01, '-'},
                                           Decode{"Iir00", 0x00, '-'}, Decode{"Iir06", 0x06, '-'},
                                           Decode{"IirC1", 0xC1, '-'}),
                         CaseName());

TEST_F(Isr, TransmitPathWithEmptyRingTurnsThreInterruptOff) {
    set_ier(sim::IER_RDA | sim::IER_THRE);
    EXPECT_EQ(run_isr(0x02), (std::vector<Io>{R(IIR, 0x02), W(IER, 0x01), W(sim::PIC_COMMAND, sim::PIC_EOI),
                                              R(IER, 0x01), W(IER, 0x00), W(IER, 0x01)}));
}

// The receive ring filled through com_isr from where earlier traffic left
// its positions, across the ring's end or not: it holds COM_RING_SIZE - 1
// bytes, reads the next byte from RBR (clearing the UART's request) and
// drops it, and gives the rest back in order.
class FullReceiveRing : public Isr, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(FullReceiveRing, ReadsTheNextByteAndDropsItKeepingTheRestInOrder) {
    pass_through_rings(GetParam());
    std::vector<uint8_t> received;
    for (uint16_t i = 0; i < COM_RING_SIZE - 1; ++i) {
        received.push_back(static_cast<uint8_t>(i * 7 + 1));
        isr_receives(received.back());
    }
    const size_t m = mark();

    isr_receives(0xEE);

    const std::vector<Io> bus = bus_since(m);
    EXPECT_EQ(std::count(bus.begin(), bus.end(), R(RBR, 0xEE)), 1);
    EXPECT_EQ(com_rx_count(), 8195);
    std::vector<uint8_t> read_back;
    while (com_rx_count() > 0) read_back.push_back(static_cast<uint8_t>(com_get_byte()));
    EXPECT_EQ(read_back, received);
}

INSTANTIATE_TEST_SUITE_P(BytesBefore, FullReceiveRing, ::testing::Values(0, 1, 4321, COM_RING_SIZE - 1),
                         [](const ::testing::TestParamInfo<uint16_t>& info) {
                             return "After" + std::to_string(info.param);
                         });

TEST_F(Isr, TransmitFromTheLastSlotGoesOnAtTheFirstAndLeavesIerAlone) {
    // The next byte queued lands in the ring's last slot.
    pass_through_rings(COM_RING_SIZE - 1);
    set_ier(sim::IER_RDA | sim::IER_THRE);
    com_put_byte(0x3C);
    com_put_byte(0x3D);

    EXPECT_EQ(run_isr(sim::IIR_THRE)[1], W(THR, 0x3C));
    EXPECT_EQ(pc.uart(0).peek_ier(), sim::IER_RDA | sim::IER_THRE);
    EXPECT_EQ(run_isr(sim::IIR_THRE)[1], W(THR, 0x3D));
    EXPECT_EQ(pc.uart(0).peek_ier(), sim::IER_RDA | sim::IER_THRE);

    // Nothing more queued: the next THR-empty interrupt turns it off.
    EXPECT_EQ(run_isr(sim::IIR_THRE)[1], W(IER, sim::IER_RDA));
}

class Rings : public SimPc {
protected:
    Rings() { com_select_port(0); }
};

TEST_F(Rings, GetByteGivesBytesZeroExtendedAndZeroWhenEmpty) {
    EXPECT_EQ(com_get_byte(), 0);
    EXPECT_EQ(com_rx_count(), 0);  // nothing moved: empty is not a byte read

    isr_receives(0xFF);
    isr_receives(0x00);
    const size_t m = mark();
    EXPECT_EQ(com_get_byte(), 255);
    EXPECT_EQ(com_rx_count(), 1);
    EXPECT_EQ(com_get_byte(), 0);  // a received 0x00: the count tells it from empty
    EXPECT_EQ(com_rx_count(), 0);
    EXPECT_EQ(com_get_byte(), 0);
    EXPECT_EQ(com_rx_count(), 0);
    EXPECT_EQ(mark(), m);  // the caller's side touches no port
}

TEST_F(Rings, PutByteQueuesLowEightBitsThenEnablesThreInterrupt) {
    pc.set_interrupt_flag(false);  // keep the handler out: only the caller's side runs
    com_put_byte(0x1FF);
    com_put_byte(0x80);
    EXPECT_EQ(com_tx_count(), 2);
    EXPECT_EQ(bus_since(0), (std::vector<Io>{W(IER, 0x03), W(IER, 0x03)}));

    // What the handler then hands the UART, in order.
    const size_t m = mark();
    isr_transmits();
    isr_transmits();
    EXPECT_EQ(thr_bytes_since(m), (std::vector<uint8_t>{0xFF, 0x80}));
    EXPECT_EQ(com_tx_count(), 0);
}

// The port open and sending at 9600 8N1.
class OpenPort : public SimPc {
protected:
    void open(sim::UartModel model, sim::ThreRule rule) {
        pc.install_uart(0, model, rule);
        ASSERT_EQ(com_open(0), 0);
        com_set_line(9600, 0x03);
    }
};

TEST_F(OpenPort, PutByteOnFullRingReturnsOnceTheUartTakesAByte) {
    open(sim::UartModel::U16450, sim::ThreRule::OnEnableEdge);
    // The transmitter busy with two bytes (shift register and THR), the
    // ring full behind them, the THR-empty interrupt enabled.
    pc.set_interrupt_flag(false);
    pc.io_write(COM1 + sim::UART_THR, 0xA1);
    pc.io_write(COM1 + sim::UART_THR, 0xA2);
    std::vector<uint8_t> expected = {0xA1, 0xA2};
    fill_ring(com_state.tx_ring, 4321, COM_RING_SIZE - 1);
    for (uint16_t i = 0, pos = 4321; i < COM_RING_SIZE - 1; ++i, pos = (pos + 1) % COM_RING_SIZE)
        expected.push_back(com_state.tx_ring.storage[pos]);
    pc.io_write(IER, sim::IER_RDA | sim::IER_THRE);
    pc.set_interrupt_flag(true);
    ASSERT_EQ(pc.isr_runs, 0u);
    const uint64_t start = pc.now_ns();

    com_put_byte(0x2AB);

    // Back once THR has handed the second byte to the shift register, half
    // a bit into the first byte's stop bit (9.5 bit times), and com_isr has
    // moved the next into THR, freeing a slot.
    EXPECT_EQ(pc.isr_runs, 1u);
    EXPECT_NEAR(static_cast<double>(pc.now_ns() - start), 0.9896e6, 0.02e6);
    EXPECT_EQ(com_tx_count(), 8195);
    EXPECT_EQ(com_state.tx_ring.tail, 4322);
    expected.push_back(0xAB);

    pc.run_for(9'000'000'000ull);  // 8,198 bytes at 1.04 ms each
    EXPECT_EQ(line_values(0), expected);
    EXPECT_EQ(com_tx_count(), 0);
    EXPECT_EQ(pc.uart(0).peek_ier(), sim::IER_RDA);  // transmitter interrupt off again
}

TEST_F(OpenPort, AThrEmptyInterruptAtTheStoreThatQueuesAByteSendsThatByte) {
    open(sim::UartModel::U16450, sim::ThreRule::OnEnableEdge);
    pc.set_interrupt_flag(false);
    com_put_byte(0x41);
    com_put_byte(0x42);
    pc.set_interrupt_flag(true);  // 41h into the shift register, 42h into THR
    ASSERT_EQ(com_tx_count(), 0);
    ASSERT_EQ(pc.uart(0).peek_ier(), sim::IER_RDA | sim::IER_THRE);
    // THR empties when 41h has left. Up to just before then, so that the
    // interrupt comes while com_put_byte stores the position of 43h.
    pc.run_for(pc.uart(0).next_event_ns() - pc.now_ns() - 1);
    ASSERT_TRUE(pc.uart(0).sent().empty());
    const size_t m = mark();

    com_put_byte(0x43);

    const std::vector<Io> bus = bus_since(m);
    ASSERT_GE(bus.size(), 2u);
    EXPECT_EQ(bus[0], R(IIR, 0x02));  // the handler ran before com_put_byte's own IER write
    EXPECT_EQ(bus[1], W(THR, 0x43));
    pc.run_for(5'000'000);
    EXPECT_EQ(line_values(0), (std::vector<uint8_t>{0x41, 0x42, 0x43}));
}

// Received data and THR empty pending together: the handler serves the
// received byte first. The UART's output stays high for the THR-empty
// source, so without a fresh edge the edge-triggered 8259A would never
// request again and the transmission would stall.
class BothPending : public OpenPort, public ::testing::WithParamInterface<UartCase> {};

TEST_P(BothPending, AReceivedByteAndThrEmptyPendingTogetherBothGetServed) {
    open(GetParam().model, GetParam().rule);

    pc.set_interrupt_flag(false);
    com_put_byte(0x11);
    com_put_byte(0x22);
    com_put_byte(0x33);
    pc.uart(0).send_from_far_end(0x99, pc.now_ns());
    pc.run_for(2'000'000);  // the byte arrives while interrupts are off
    ASSERT_TRUE(pc.uart(0).intr_pin());
    pc.set_interrupt_flag(true);
    pc.run_for(10'000'000);

    EXPECT_EQ(line_values(0), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
    EXPECT_EQ(com_rx_count(), 1);
    EXPECT_EQ(com_get_byte(), 0x99);
}

INSTANTIATE_TEST_SUITE_P(
    ThreRules, BothPending,
    ::testing::Values(UartCase{"OnEnableEdge", sim::UartModel::U16450, sim::ThreRule::OnEnableEdge},
                      UartCase{"OnEveryWrite", sim::UartModel::U16450, sim::ThreRule::OnEveryWrite}),
    CaseName());

}  // namespace
