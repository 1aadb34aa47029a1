// Both directions at once for a long time: the device sends bytes at random
// times while the driver sends a long stream, on every UART model and under
// both THR-empty rules.
#include <random>
#include <vector>

#include "tests/host/sim_fixture.h"

namespace {

// Every chip and rule, and the 16550A with its FIFOs left on by earlier
// software (the driver never touches FCR).
struct Chip {
    const char* name;
    sim::UartModel model;
    sim::ThreRule rule;
    bool fifos_on;
};

class Soak : public SimPc, public ::testing::WithParamInterface<Chip> {
protected:
    void SetUp() override {
        const Chip& chip = GetParam();
        pc.install_uart(0, chip.model, chip.rule);
        if (chip.fifos_on) pc.uart(0).write(sim::UART_FCR, sim::FCR_ENABLE | 0x80);  // trigger level 8
        ASSERT_EQ(com_open(0), 0);
        com_set_line(65535, 0x03);  // divisor 1: 115200 baud, 86.8 us a byte
    }
    void TearDown() override { com_close(); }

    // Far-end bytes at random gaps from back to back up to a few
    // milliseconds, starting now.
    std::vector<uint8_t> device_sends(size_t count, std::mt19937& rng) {
        std::vector<uint8_t> bytes;
        uint64_t t = pc.now_ns();
        std::uniform_int_distribution<int> value(0, 255);
        std::uniform_int_distribution<uint64_t> gap(0, 3'000'000);
        for (size_t i = 0; i < count; ++i) {
            bytes.push_back(static_cast<uint8_t>(value(rng)));
            t += gap(rng) < 2'000'000 ? 0 : gap(rng);  // mostly bursts
            pc.uart(0).send_from_far_end(bytes.back(), t);
        }
        return bytes;
    }
};

TEST_P(Soak, NothingLostDuplicatedOrReorderedInEitherDirection) {
    std::mt19937 rng(20261222);
    const std::vector<uint8_t> incoming = device_sends(5000, rng);

    // Twice the transmit ring's capacity, so com_put_byte waits on a full ring.
    std::vector<uint8_t> outgoing(2 * COM_RING_SIZE + 77);
    for (uint8_t& b : outgoing) b = static_cast<uint8_t>(rng());
    for (uint8_t b : outgoing) com_put_byte(b);
    while (pc.uart(0).far_end_pending() > 0) pc.run_for(100'000'000);
    pc.run_for(100'000'000);  // the last of both streams

    EXPECT_EQ(line_values(0), outgoing);
    ASSERT_EQ(pc.uart(0).far_end_pending(), 0u);
    std::vector<uint8_t> received;
    while (com_rx_count() > 0) received.push_back(static_cast<uint8_t>(com_get_byte()));
    EXPECT_EQ(received, incoming);
    EXPECT_EQ(pc.uart(0).overruns(), 0u);
}

TEST_P(Soak, FullReceiveRingKeepsTheOldestBytesAndDropsOnlyNewOnes) {
    std::mt19937 rng(7);
    const std::vector<uint8_t> incoming = device_sends(COM_RING_SIZE + 300, rng);
    for (int i = 0; i < 500; ++i) com_put_byte(i);
    while (pc.uart(0).far_end_pending() > 0) pc.run_for(100'000'000);
    pc.run_for(10'000'000);

    ASSERT_EQ(com_rx_count(), COM_RING_SIZE - 1);
    std::vector<uint8_t> received;
    while (com_rx_count() > 0) received.push_back(static_cast<uint8_t>(com_get_byte()));
    EXPECT_EQ(received, std::vector<uint8_t>(incoming.begin(), incoming.begin() + COM_RING_SIZE - 1));
    EXPECT_EQ(pc.uart(0).sent().size(), 500u);
}

std::vector<Chip> chips() {
    std::vector<Chip> out;
    for (const UartCase& u : EVERY_UART) out.push_back(Chip{u.name, u.model, u.rule, false});
    out.push_back(Chip{"Uart16550AWithFifos_OnEnableEdge", sim::UartModel::U16550A, sim::ThreRule::OnEnableEdge, true});
    out.push_back(Chip{"Uart16550AWithFifos_OnEveryWrite", sim::UartModel::U16550A, sim::ThreRule::OnEveryWrite, true});
    return out;
}

INSTANTIATE_TEST_SUITE_P(UartsAndRules, Soak, ::testing::ValuesIn(chips()), CaseName());

}  // namespace
