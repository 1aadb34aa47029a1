// The whole run on the simulated PC: what reaches the line and when, the
// console, the exit status, and the port as the run leaves it.
#include <string>
#include <vector>

#include "tests/host/run_fixture.h"

namespace {

constexpr uint64_t BYTE_NS = 10 * 12 * 1'000'000'000ull / 115200;  // ten bits at divisor 12

class FullRun : public RunPc, public ::testing::WithParamInterface<UartCase> {};

TEST_P(FullRun, PutsThreePacketsOnTheLineOnScheduleAndExitsZero) {
    pc.install_uart(1, GetParam().model, GetParam().rule);
    pc.uart(1).write(sim::UART_MCR, sim::MCR_DTR | sim::MCR_RTS);

    EXPECT_EQ(pc.run({"MORVANTE", "2"}), 0);

    EXPECT_EQ(pc.dos.console, BANNER + "Sent '$ $ $' to serial port 2.\r\n");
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

    // Closed again, with DTR and RTS as found.
    expect_port_given_back(1);
    EXPECT_EQ(pc.uart(1).peek_mcr(), sim::MCR_DTR | sim::MCR_RTS);
    EXPECT_EQ(pc.uart(0).sent().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(UartsAndThreRules, FullRun, ::testing::ValuesIn(EVERY_UART), CaseName());

class Run : public RunPc {};

TEST_F(Run, BytesFromTheDeviceChangeNothing) {
    pc.install_uart(0, sim::UartModel::U16450, sim::ThreRule::OnEnableEdge);
    // The device talks at 9600 8N1 through the whole run, from before the
    // open to after the close.
    pc.uart(0).set_far_end_format(12, 0x03);
    for (uint64_t t = 0; t < 1600 * MS; t += 3 * MS + 123'457) pc.uart(0).send_from_far_end(static_cast<uint8_t>(t), t);

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 0);

    EXPECT_EQ(pc.dos.console, BANNER + "Sent '$ $ $' to serial port 1.\r\n");
    ASSERT_EQ(line_values(0), PACKETS);
    EXPECT_NEAR(static_cast<double>(pc.uart(0).sent()[6].done_ns - pc.uart(0).sent()[0].done_ns), 50.0 * MS, 0.1 * MS);
    EXPECT_NEAR(static_cast<double>(pc.uart(0).sent()[12].done_ns - pc.uart(0).sent()[0].done_ns), 570.0 * MS,
                0.1 * MS);
    EXPECT_GT(com_rx_count(), 100);  // what came after the last flush stays unread
}

TEST_F(Run, NoUartAtThePortIsReportedWithStatusTwoAndNothingSent) {
    pc.install_uart(2, sim::UartModel::Absent, sim::ThreRule::OnEveryWrite);
    const uint8_t imr = pc.pic().imr();

    EXPECT_EQ(pc.run({"MORVANTE", "3"}), 2);

    EXPECT_EQ(pc.dos.console, BANNER + "\r\nNo serial port found at COM3\r\n");
    EXPECT_LT(pc.now_ns(), 5 * MS);  // no pauses
    EXPECT_EQ(pc.vector(com_vector(0)), sim::system_vector(com_vector(0)));
    EXPECT_EQ(pc.pic().imr(), imr | com_irq_bit(0));
    for (int com = 0; com < 4; ++com) EXPECT_TRUE(pc.uart(com).sent().empty());
}

TEST_F(Run, BreakDuringSuccessMessageLetsPacketThreeOutThenClosesAsSent) {
    pc.dos.break_at_write = 2;  // the banner is the first write, the success message the second
    EXPECT_EQ(pc.run({"MORVANTE", "2"}), 0);

    const uint64_t ended = pc.now_ns();
    // DOS finishes the write the break came in; the packet queued before it
    // leaves whole (its last bytes from the UART itself, after the close),
    // and with all three handed over the run is sent.
    EXPECT_EQ(pc.dos.console, BANNER + "^C\r\nSent '$ $ $' to serial port 2.\r\n");
    pc.run_for(5 * MS);
    EXPECT_EQ(line_values(1), PACKETS);
    expect_port_given_back(1);
    // The packet's 6.25 ms and the UART's last bytes; no final pause.
    EXPECT_NEAR(static_cast<double>(ended), 979.0 * MS, 1.0 * MS);
}

TEST_F(Run, LoopbackFoundSetIsTurnedOffAndThePacketsReachTheLine) {
    // Left on by earlier software (an interrupted port test, say): the
    // bytes would stay inside the chip, and on a PC board the IRQ line is
    // cut as well.
    pc.uart(0).write(sim::UART_MCR, sim::MCR_LOOP | sim::MCR_DTR | sim::MCR_OUT1);

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 0);

    EXPECT_EQ(pc.dos.console, BANNER + sent_line(1));
    EXPECT_EQ(line_values(0), PACKETS);
    EXPECT_EQ(pc.uart(0).peek_mcr(), sim::MCR_DTR | sim::MCR_OUT1);  // loopback clear, the rest as found
    expect_port_given_back(0);
}

TEST_F(Run, AByteArrivingAsOut2ConnectsTheUartStillLetsThePacketsOut) {
    // IRQ lines with pull-ups: COM1's line is high until OUT2 lets the UART
    // drive it. A byte from the device lands between the open's drain and
    // its OUT2 write, so the UART's output is already high when connected:
    // no rising edge, and none later while that byte waits unread.
    pc.set_idle_irq_lines_high(true);
    pc.uart(0).set_far_end_format(12, 0x03);
    bool staged = false;
    pc.on_step = [&] {
        if (staged || pc.accesses.empty()) return;
        const sim::PortAccess& last = pc.accesses.back();
        if (last.in_isr || !(last.write && last.port == IER && last.value == sim::IER_RDA)) return;
        staged = true;  // the open's IER write after the drain, just before MCR
        pc.uart(0).send_from_far_end(0x55, pc.now_ns());
        pc.uart(0).advance_to(pc.now_ns());
    };

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 0);

    ASSERT_TRUE(staged);
    EXPECT_EQ(pc.dos.console, BANNER + sent_line(1));
    EXPECT_EQ(line_values(0), PACKETS);
    expect_port_given_back(0);
}

// A UART whose interrupt output reaches another IRQ line than the port's
// own (a card jumpered otherwise, a BIOS setup), or none at all.
struct Wiring {
    const char* name;
    int com_index;
    int irq;  // the line the UART drives, or not wired
    const char* message;
};

void PrintTo(const Wiring& w, std::ostream* os) { *os << w.name; }

class WrongIrq : public RunPc, public ::testing::WithParamInterface<Wiring> {};

TEST_P(WrongIrq, RunEndsAtTheCheckAfterPacketTwoWithStatusTwoAndThePortGivenBack) {
    const Wiring& w = GetParam();
    pc.wire_uart_irq(w.com_index, w.irq);
    const std::string port = std::to_string(w.com_index + 1);

    EXPECT_EQ(pc.run({"MORVANTE", port}), 2);

    EXPECT_EQ(pc.dos.console, BANNER + w.message);
    EXPECT_NEAR(static_cast<double>(pc.now_ns()), 950.0 * MS, 0.2 * MS);  // no packet 3, no final pause
    expect_port_given_back(w.com_index);
    // com_put_byte only enables the THR-empty interrupt; with no handler
    // run, no byte ever reaches THR.
    EXPECT_TRUE(line_when_done(w.com_index).empty());
    EXPECT_EQ(pc.isr_runs, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Wirings, WrongIrq,
    ::testing::Values(Wiring{"Com1OnIrq5", 0, 5, "\r\nCOM1 is not sending: no interrupt on IRQ4\r\n"},
                      Wiring{"Com1NotWired", 0, sim::Machine::UART_NOT_WIRED,
                             "\r\nCOM1 is not sending: no interrupt on IRQ4\r\n"},
                      Wiring{"Com2OnIrq4", 1, 4, "\r\nCOM2 is not sending: no interrupt on IRQ3\r\n"},
                      Wiring{"Com3OnIrq3", 2, 3, "\r\nCOM3 is not sending: no interrupt on IRQ4\r\n"},
                      Wiring{"Com4OnIrq5", 3, 5, "\r\nCOM4 is not sending: no interrupt on IRQ3\r\n"}),
    [](const ::testing::TestParamInfo<Wiring>& info) { return std::string(info.param.name); });

// Interrupts that stop coming part-way through packet 1 or packet 2: what
// the UART already held goes out, the rest stays queued, and the check
// after packet 2's pause ends the run there with status 2, however few
// bytes are left. Packet 3 is never queued.
struct EarlyStop {
    const char* name;
    uint64_t at_ns;
    bool force_out2_off;  // else the UART's output is unwired
    size_t fewest_sent;   // what must have left by then, whole bytes
    size_t most_sent;
};

void PrintTo(const EarlyStop& s, std::ostream* os) { *os << s.name; }

class InterruptsStopEarly : public RunPc, public ::testing::WithParamInterface<EarlyStop> {};

TEST_P(InterruptsStopEarly, TheCheckAfterPacketTwoReportsNotSendingWithStatusTwo) {
    const EarlyStop& stop = GetParam();
    pc.at(stop.at_ns, [&] {
        if (stop.force_out2_off)
            pc.uart(0).write(sim::UART_MCR, 0x00);
        else
            pc.wire_uart_irq(0, sim::Machine::UART_NOT_WIRED);
    });

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 2);

    EXPECT_EQ(pc.dos.console, BANNER + "\r\nCOM1 is not sending: no interrupt on IRQ4\r\n");
    EXPECT_NEAR(static_cast<double>(pc.now_ns()), 950.0 * MS, 0.2 * MS);
    expect_port_given_back(0);
    const std::vector<uint8_t> line = line_when_done(0);
    EXPECT_GE(line.size(), stop.fewest_sent);
    EXPECT_LE(line.size(), stop.most_sent);
    EXPECT_EQ(line, std::vector<uint8_t>(PACKETS.begin(), PACKETS.begin() + static_cast<long>(line.size())));
}

// Packet 1 starts at 400 ms and packet 2 at 450 ms, a byte every 1.04 ms.
INSTANTIATE_TEST_SUITE_P(Stops, InterruptsStopEarly,
                         ::testing::Values(EarlyStop{"UnwiredDuringPacketOne", 402'500'000, false, 1, 5},
                                           EarlyStop{"UnwiredDuringPacketTwo", 452'500'000, false, 7, 11},
                                           // The ring holds packet 2's last byte alone.
                                           EarlyStop{"UnwiredWithOneByteLeft", 453'600'000, false, 11, 11},
                                           EarlyStop{"Out2OffDuringPacketTwo", 452'500'000, true, 7, 11}),
                         CaseName());

// Interrupts that stop coming once packets 1 and 2 have left: the success
// line stands, and the close says how many bytes of packet 3 never left.
struct Stop {
    const char* name;
    uint64_t at_ns;
    bool force_out2_off;  // else the UART's output is unwired
};

void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }

class InterruptsStop : public RunPc, public ::testing::WithParamInterface<Stop> {};

TEST_P(InterruptsStop, AfterPacketTwoTheCloseReportsTheBytesNotSentWithStatusTwo) {
    const Stop& stop = GetParam();
    pc.at(stop.at_ns, [&] {
        if (stop.force_out2_off)
            pc.uart(0).write(sim::UART_MCR, 0x00);  // other software clears OUT2 behind the driver's back
        else
            pc.wire_uart_irq(0, sim::Machine::UART_NOT_WIRED);
    });

    const int status = pc.run({"MORVANTE", "1"});
    const uint64_t ended = pc.now_ns();

    const std::vector<uint8_t> line = line_when_done(0);
    ASSERT_GE(line.size(), 12u);
    ASSERT_LT(line.size(), 18u);
    EXPECT_EQ(line, std::vector<uint8_t>(PACKETS.begin(), PACKETS.begin() + static_cast<long>(line.size())));
    // What left the ring went out whole (THR and the shift register finish
    // by themselves); the rest is what the message counts.
    const size_t unsent = 18 - line.size();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(pc.dos.console,
              BANNER + sent_line(1) + "\r\nCOM1 stopped sending: " + std::to_string(unsent) + " bytes not sent\r\n");
    EXPECT_NEAR(static_cast<double>(ended), 1470.0 * MS, 0.2 * MS);
    expect_port_given_back(0);
}

INSTANTIATE_TEST_SUITE_P(Stops, InterruptsStop,
                         ::testing::Values(Stop{"UnwiredBeforePacketThree", 960 * MS, false},
                                           Stop{"UnwiredDuringPacketThree", 972'500'000, false},
                                           Stop{"Out2OffBeforePacketThree", 960 * MS, true}),
                         [](const ::testing::TestParamInfo<Stop>& info) { return std::string(info.param.name); });

}  // namespace
