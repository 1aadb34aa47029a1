// The simulated 8254 and port 61h against the datasheet: counting in modes 2
// and 3, OUT0 on IRQ0, the latch and byte order, read-back, channel 2's gate.
#include <string>
#include <vector>

#include "sim/pit.h"
#include "tests/host/sim_fixture.h"

namespace {

// The first nanosecond of input clock k.
uint64_t at_clock(uint64_t k) { return (k * 1'000'000'000ull + sim::PIT_INPUT_HZ - 1) / sim::PIT_INPUT_HZ; }

class PitModel : public ::testing::Test {
protected:
    // Programs a channel (lobyte/hibyte) at clock k; it loads at k + 1.
    void program(int channel, uint8_t mode, uint16_t reload, uint64_t k) {
        const uint64_t t = at_clock(k);
        pit.write(sim::PIT_CONTROL,
                  static_cast<uint8_t>(channel << sim::PIT_SELECT_SHIFT | sim::PIT_ACCESS_LOW_HIGH | mode), t);
        pit.write(static_cast<uint16_t>(sim::PIT_CHANNEL0 + channel), static_cast<uint8_t>(reload & 0xFF), t);
        pit.write(static_cast<uint16_t>(sim::PIT_CHANNEL0 + channel), static_cast<uint8_t>(reload >> 8), t);
    }

    uint16_t latch_and_read(int channel, uint64_t k) {
        const uint64_t t = at_clock(k);
        pit.write(sim::PIT_CONTROL, static_cast<uint8_t>(channel << sim::PIT_SELECT_SHIFT | sim::PIT_ACCESS_LATCH), t);
        const uint8_t low = pit.read(static_cast<uint16_t>(sim::PIT_CHANNEL0 + channel), t);
        return static_cast<uint16_t>(pit.read(static_cast<uint16_t>(sim::PIT_CHANNEL0 + channel), t) << 8 | low);
    }

    uint8_t read_back_status(int channel, uint64_t k) {
        const uint64_t t = at_clock(k);
        pit.write(sim::PIT_CONTROL,
                  static_cast<uint8_t>(sim::PIT_SELECT_READ_BACK | sim::PIT_READ_BACK_NO_COUNT |
                                       (sim::PIT_READ_BACK_CHANNEL0 << channel)),
                  t);
        return pit.read(static_cast<uint16_t>(sim::PIT_CHANNEL0 + channel), t);
    }

    sim::Pit pit;
};

// Count and OUT clock by clock from the load, over two periods.
struct Counting {
    const char* name;
    uint8_t mode;
    uint16_t reload;
    std::vector<uint16_t> counts;
    std::string out;  // 'H' or 'L' for each clock
};

void PrintTo(const Counting& c, std::ostream* os) { *os << c.name; }

class PitCounting : public PitModel, public ::testing::WithParamInterface<Counting> {};

TEST_P(PitCounting, CountsAndDrivesOutAsTheDatasheetGives) {
    const Counting& c = GetParam();
    program(0, c.mode, c.reload, 1000);
    std::vector<uint16_t> counts;
    std::string out;
    for (uint64_t k = 1001; k < 1001 + c.counts.size(); ++k) {
        counts.push_back(latch_and_read(0, k));
        out += pit.out0(at_clock(k)) ? 'H' : 'L';
    }
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(pit.unknown_commands(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndReloads, PitCounting,
    ::testing::Values(Counting{"Mode2FallsByOne", sim::PIT_MODE_2, 4, {4, 3, 2, 1, 4, 3, 2, 1}, "HHHLHHHL"},
                      Counting{"Mode3EvenFallsByTwo", sim::PIT_MODE_3, 4, {4, 2, 4, 2, 4, 2, 4, 2}, "HHLLHHLL"},
                      Counting{
                          "Mode3OddHighHalfLonger", sim::PIT_MODE_3, 5, {5, 4, 2, 5, 2, 5, 4, 2, 5, 2}, "HHHLLHHHLL"},
                      Counting{"Mode2Reload0Is65536", sim::PIT_MODE_2, 0, {0, 65535, 65534, 65533}, "HHHH"},
                      Counting{"Mode3Reload0Is65536", sim::PIT_MODE_3, 0, {0, 65534, 65532, 65530}, "HHHH"}),
    [](const ::testing::TestParamInfo<Counting>& info) { return info.param.name; });

TEST_F(PitModel, ANewCountTakesOverAtTheEndOfTheCycle) {
    program(0, sim::PIT_MODE_2, 100, 0);  // counts from clock 1
    pit.write(sim::PIT_CHANNEL0, 50, at_clock(31));
    pit.write(sim::PIT_CHANNEL0, 0, at_clock(31));
    EXPECT_EQ(latch_and_read(0, 100), 1);  // the old cycle runs out
    EXPECT_TRUE(read_back_status(0, 100) & sim::PIT_STATUS_NULL_COUNT);
    EXPECT_EQ(latch_and_read(0, 101), 50);
    EXPECT_EQ(latch_and_read(0, 151), 50);
    EXPECT_FALSE(read_back_status(0, 151) & sim::PIT_STATUS_NULL_COUNT);
}

TEST_F(PitModel, LatchedCountHoldsUntilReadWholeAndASecondLatchIsIgnored) {
    pit.write(sim::PIT_CONTROL, (sim::PIT_SELECT_CHANNEL0 | sim::PIT_ACCESS_LATCH),
              at_clock(100));  // mode 3 at 65536: count 65336
    pit.write(sim::PIT_CONTROL, (sim::PIT_SELECT_CHANNEL0 | sim::PIT_ACCESS_LATCH), at_clock(200));  // ignored
    EXPECT_EQ(pit.read(sim::PIT_CHANNEL0, at_clock(300)), 65336 & 0xFF);
    pit.write(sim::PIT_CONTROL, (sim::PIT_SELECT_CHANNEL0 | sim::PIT_ACCESS_LATCH),
              at_clock(400));  // still held: ignored
    EXPECT_EQ(pit.read(sim::PIT_CHANNEL0, at_clock(500)), 65336 >> 8);
    // Released: the next latch takes the count of its own time.
    EXPECT_EQ(latch_and_read(0, 600), 65536 - 2 * 600);
}

TEST_F(PitModel, ByteOrderAlternatesAndOnlyAControlWordResetsIt) {
    // Unlatched reads alternate too: low byte, then high byte.
    EXPECT_EQ(pit.read(sim::PIT_CHANNEL0, at_clock(100)), (65536 - 200) & 0xFF);
    // A latch between them does not start the order again.
    pit.write(sim::PIT_CONTROL, (sim::PIT_SELECT_CHANNEL0 | sim::PIT_ACCESS_LATCH), at_clock(300));
    EXPECT_EQ(pit.read(sim::PIT_CHANNEL0, at_clock(300)), (65536 - 600) >> 8);
    EXPECT_EQ(pit.read(sim::PIT_CHANNEL0, at_clock(300)), (65536 - 600) & 0xFF);
    // A control word does: the next byte read is a low byte.
    program(0, sim::PIT_MODE_2, 0x1234, 400);  // loaded at clock 401
    EXPECT_EQ(pit.read(sim::PIT_CHANNEL0, at_clock(410)), 0x2B);
    EXPECT_EQ(pit.read(sim::PIT_CHANNEL0, at_clock(410)), 0x12);
}

TEST_F(PitModel, ReadBackGivesStatusBeforeCount) {
    // As the BIOS leaves channel 0: lobyte/hibyte, mode 3, OUT high.
    EXPECT_EQ(read_back_status(0, 10), sim::PIT_STATUS_OUT | sim::PIT_ACCESS_LOW_HIGH | sim::PIT_MODE_3);
    pit.write(sim::PIT_CONTROL, sim::PIT_SELECT_CHANNEL0 | sim::PIT_ACCESS_LOW_HIGH | sim::PIT_MODE_2, at_clock(20));
    EXPECT_EQ(read_back_status(0, 21),
              sim::PIT_STATUS_OUT | sim::PIT_STATUS_NULL_COUNT | sim::PIT_ACCESS_LOW_HIGH | sim::PIT_MODE_2);
    pit.write(sim::PIT_CHANNEL0, 0x10, at_clock(22));
    pit.write(sim::PIT_CHANNEL0, 0x00, at_clock(22));
    // Status and count latched at clock 30 and read later: 16 loaded at 23.
    pit.write(sim::PIT_CONTROL, sim::PIT_SELECT_READ_BACK | sim::PIT_READ_BACK_CHANNEL0, at_clock(30));
    EXPECT_EQ(pit.read(sim::PIT_CHANNEL0, at_clock(40)),
              sim::PIT_STATUS_OUT | sim::PIT_ACCESS_LOW_HIGH | sim::PIT_MODE_2);
    EXPECT_EQ(pit.read(sim::PIT_CHANNEL0, at_clock(41)), 16 - 7);
    EXPECT_EQ(pit.read(sim::PIT_CHANNEL0, at_clock(42)), 0);
    EXPECT_EQ(pit.unknown_commands(), 0);
}

TEST_F(PitModel, ChannelTwoStartsStoppedInAModeOfItsOwn) {
    // Not the pause's mode 2, and its gate low: the count stands still.
    const uint8_t status = read_back_status(2, 0);
    EXPECT_NE(status & sim::PIT_MODE_MASK, sim::PIT_MODE_2);
    EXPECT_FALSE(pit.gate(2));
    const uint16_t found = latch_and_read(2, 0);
    EXPECT_EQ(latch_and_read(2, 1'000'000), found);
    // Raised, it runs on in that mode: its reload, two counts a clock.
    pit.set_gate(2, true, at_clock(2'000'000));
    const uint16_t reload = latch_and_read(2, 2'000'001);
    EXPECT_LT(reload, 0x1000);
    const uint16_t later = latch_and_read(2, 2'000'002);
    EXPECT_EQ(latch_and_read(2, 2'000'012), later - 20);
}

TEST_F(PitModel, ChannelTwoGateHoldsTheCountAndItsRisingEdgeReloads) {
    program(2, sim::PIT_MODE_2, 1000, 0);
    EXPECT_EQ(latch_and_read(2, 500), 1000);  // gate low: loaded and held
    pit.set_gate(2, true, at_clock(500));
    EXPECT_EQ(latch_and_read(2, 600), 1000 - 99);
    pit.set_gate(2, false, at_clock(700));
    EXPECT_EQ(latch_and_read(2, 900), 1000 - 199);
    EXPECT_TRUE(pit.out(2, at_clock(900)));
    pit.set_gate(2, true, at_clock(900));
    EXPECT_EQ(latch_and_read(2, 901), 1000);
    EXPECT_EQ(latch_and_read(2, 911), 990);
}

TEST(SimSystemControl, BitsZeroToThreeReadBackAndBitFiveIsOut2) {
    sim::Pit pit;
    sim::SystemControl port61;
    port61.write(0x0C | sim::SYSCTL_TIMER2_GATE, pit, at_clock(0));
    EXPECT_TRUE(pit.gate(2));
    // Channel 2 in mode 3 with reload 100: OUT2 high for 50 clocks, then low.
    pit.write(sim::PIT_CONTROL, sim::PIT_SELECT_CHANNEL2 | sim::PIT_ACCESS_LOW | sim::PIT_MODE_3, at_clock(0));
    pit.write(sim::PIT_CHANNEL2, 100, at_clock(0));
    for (uint64_t k : {10, 40, 60, 90, 110, 160}) {
        const uint8_t value = port61.read(pit, at_clock(k));
        EXPECT_EQ(value & 0x0F, 0x0C | sim::SYSCTL_TIMER2_GATE) << k;
        EXPECT_EQ((value & sim::SYSCTL_TIMER2_OUT) != 0, (k - 1) % 100 < 50) << k;
    }
}

// OUT0's edges reach the 8259A as IRQ0 at the rate channel 0 runs at.
struct TickRate {
    const char* name;
    uint8_t mode;
    uint16_t reload;
    double per_second;
};

void PrintTo(const TickRate& r, std::ostream* os) { *os << r.name; }

class PitTicks : public SimPc, public ::testing::WithParamInterface<TickRate> {};

TEST_P(PitTicks, IrqZeroFollowsChannelZerosMode) {
    const TickRate& r = GetParam();
    pc.io_write(sim::PIT_CONTROL, sim::PIT_SELECT_CHANNEL0 | sim::PIT_ACCESS_LOW_HIGH | r.mode);
    pc.io_write(sim::PIT_CHANNEL0, static_cast<uint8_t>(r.reload & 0xFF));
    pc.io_write(sim::PIT_CHANNEL0, static_cast<uint8_t>(r.reload >> 8));
    pc.system_interrupts.clear();
    pc.run_for(2'000'000'000);
    EXPECT_NEAR(static_cast<double>(pc.system_interrupts[0x08]), 2 * r.per_second, 1.0);
}

INSTANTIATE_TEST_SUITE_P(ChannelZeroStates, PitTicks,
                         ::testing::Values(TickRate{"Mode3At65536", sim::PIT_MODE_3, 0, 18.2065},
                                           TickRate{"Mode2At65536", sim::PIT_MODE_2, 0, 18.2065},
                                           TickRate{"Mode2At1193", sim::PIT_MODE_2, 1193, 1000.15},
                                           TickRate{"Mode3At1193", sim::PIT_MODE_3, 1193, 1000.15},
                                           TickRate{"Mode2At2", sim::PIT_MODE_2, 2, 596591.0}),
                         [](const ::testing::TestParamInfo<TickRate>& info) { return info.param.name; });

}  // namespace
