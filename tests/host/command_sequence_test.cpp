// The whole run on the simulated PC: what reaches the line and when, the
// console, the exit status, and the port as the run leaves it.
#include <string>
#include <tuple>
#include <vector>

#include "case_names.h"
#include "sim_fixture.h"

namespace {

const std::string BANNER = "*****   MORVANTE ver 1.8   *****\r\n";
const std::vector<uint8_t> PACKETS = {0x24, 0x46, 0x44, 0x80, 0x00, 0x04, 0x24, 0x52, 0x20,
                                      0x02, 0x03, 0x04, 0x24, 0x24, 0x24, 0x00, 0x00, 0x00};
constexpr uint64_t MS = 1'000'000;
constexpr uint64_t BYTE_NS = 10 * 12 * 1'000'000'000ull / 115200;  // ten bits at divisor 12

using Config = std::tuple<sim::UartModel, sim::ThreRule>;

class FullRun : public SimPc, public ::testing::WithParamInterface<Config> {};

TEST_P(FullRun, PutsThreePacketsOnTheLineOnScheduleAndExitsZero) {
    const auto [model, rule] = GetParam();
    pc.install_uart(1, model, rule);
    pc.uart(1).write(UART_MCR, MCR_DTR | MCR_RTS);

    EXPECT_EQ(pc.run({"MORVANTE", "2"}), 0);

    EXPECT_EQ(pc.console, BANNER + "Sent '$ $ $' to serial port 2.\r\n");
    const std::vector<sim::LineByte>& line = pc.uart(1).sent();
    ASSERT_EQ(line_values(1), PACKETS);
    for (const sim::LineByte& b : line) {
        EXPECT_EQ(b.divisor, 12);  // 9600 baud
        EXPECT_EQ(b.lcr, 0x03);    // 8N1
        EXPECT_FALSE(b.broken);
    }
    // Packets start at 400, 450 and 970 ms (the pauses), plus the few
    // microseconds the port accesses take (a dozen for each pause's timer
    // set-up); within a packet the bytes go back to back.
    const uint64_t starts[] = {400 * MS, 450 * MS, 970 * MS};
    for (int p = 0; p < 3; ++p) {
        const uint64_t first_done = line[p * 6].done_ns;
        EXPECT_NEAR(static_cast<double>(first_done - BYTE_NS), static_cast<double>(starts[p]), 0.2 * MS) << p;
        for (int i = 1; i < 6; ++i)
            EXPECT_NEAR(static_cast<double>(line[p * 6 + i].done_ns - line[p * 6 + i - 1].done_ns),
                        static_cast<double>(BYTE_NS), 20'000.0);
    }
    EXPECT_NEAR(static_cast<double>(pc.now_ns()), 1470.0 * MS, 0.2 * MS);

    // Closed again: vector back, IRQ masked, UART quiet, DTR and RTS as found.
    EXPECT_EQ(pc.vector(0x0B), sim::system_vector(0x0B));
    EXPECT_EQ(pc.vector(0x23), sim::system_vector(0x23));
    EXPECT_TRUE(pc.pic().imr() & 0x08);
    EXPECT_EQ(pc.uart(1).peek_ier(), 0x00);
    EXPECT_EQ(pc.uart(1).peek_mcr(), MCR_DTR | MCR_RTS);
    EXPECT_EQ(pc.uart(0).sent().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(UartsAndThreRules, FullRun,
                         ::testing::Combine(::testing::Values(sim::UartModel::U8250, sim::UartModel::U16450,
                                                              sim::UartModel::U16550A),
                                            ::testing::Values(sim::ThreRule::OnEnableEdge,
                                                              sim::ThreRule::OnEveryWrite)),
                         [](const ::testing::TestParamInfo<Config>& info) {
                             return uart_name(std::get<0>(info.param)) + "_" + rule_name(std::get<1>(info.param));
                         });

class Run : public SimPc {};

TEST_F(Run, BytesFromTheDeviceChangeNothing) {
    pc.install_uart(0, sim::UartModel::U16450, sim::ThreRule::OnEnableEdge);
    // The device talks at 9600 8N1 through the whole run, from before the
    // open to after the close.
    pc.uart(0).set_far_end_format(12, 0x03);
    for (uint64_t t = 0; t < 1600 * MS; t += 3 * MS + 123'457) pc.uart(0).send_from_far_end(static_cast<uint8_t>(t), t);

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 0);

    EXPECT_EQ(pc.console, BANNER + "Sent '$ $ $' to serial port 1.\r\n");
    ASSERT_EQ(line_values(0), PACKETS);
    EXPECT_NEAR(static_cast<double>(pc.uart(0).sent()[6].done_ns - pc.uart(0).sent()[0].done_ns), 50.0 * MS,
                0.1 * MS);
    EXPECT_NEAR(static_cast<double>(pc.uart(0).sent()[12].done_ns - pc.uart(0).sent()[0].done_ns), 570.0 * MS,
                0.1 * MS);
    EXPECT_GT(com_rx_count(), 100);  // what came after the last flush stays unread
}

TEST_F(Run, NoUartAtThePortIsReportedWithStatusTwoAndNothingSent) {
    pc.install_uart(2, sim::UartModel::Absent, sim::ThreRule::OnEveryWrite);
    const uint8_t imr = pc.pic().imr();

    EXPECT_EQ(pc.run({"MORVANTE", "3"}), 2);

    EXPECT_EQ(pc.console, BANNER + "\r\nNo serial port found at COM3\r\n");
    EXPECT_LT(pc.now_ns(), 5 * MS);  // no pauses
    EXPECT_EQ(pc.vector(0x0C), sim::system_vector(0x0C));
    EXPECT_EQ(pc.pic().imr(), imr | 0x10);
    for (int com = 0; com < 4; ++com) EXPECT_TRUE(pc.uart(com).sent().empty());
}

TEST_F(Run, BreakDuringSuccessMessageLetsPacketThreeOutThenClosesAndExitsThree) {
    pc.break_at_write = 2;  // the banner is the first write, the success message the second
    EXPECT_EQ(pc.run({"MORVANTE", "2"}), 3);

    const uint64_t ended = pc.now_ns();
    // DOS finishes the write the break came in; the packet queued before it
    // leaves whole (its last bytes from the UART itself, after the close).
    EXPECT_EQ(pc.console, BANNER + "^C\r\nSent '$ $ $' to serial port 2.\r\n\r\nInterrupted: COM2 closed\r\n");
    pc.run_for(5 * MS);
    EXPECT_EQ(line_values(1), PACKETS);
    EXPECT_EQ(pc.vector(0x0B), sim::system_vector(0x0B));
    EXPECT_TRUE(pc.pic().imr() & 0x08);
    EXPECT_EQ(pc.uart(1).peek_ier(), 0x00);
    EXPECT_FALSE(pc.uart(1).peek_mcr() & MCR_OUT2);
    EXPECT_NEAR(static_cast<double>(ended), 976.0 * MS, 3.0 * MS);  // most of the packet's 6.25 ms, no final pause
}

}  // namespace
