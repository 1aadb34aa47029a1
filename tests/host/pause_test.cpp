// The millisecond pause on the simulated PC: its length whatever channel 0
// of the 8254 runs at, the interrupts it lets through, what it leaves of
// the timer and of port 61h, and the breaks it looks for as it waits.
#include <string>
#include <vector>

#include "app/exits.h"
#include "platform/os.h"
#include "tests/host/sim_fixture.h"

namespace {

// Setting channel 2 up, the last read and putting port 61h back: a dozen
// port accesses of 1 us each beyond the pause itself.
constexpr uint64_t SETUP_NS = 15'000;

// How channel 0 may be found: as the BIOS sets it, as other BIOSes and
// multitasking environments leave it, and as a resident program that wants
// a 1 kHz clock sets it.
struct TimerState {
    const char* name;
    uint8_t mode;     // sim::PIT_MODE_2 or sim::PIT_MODE_3
    uint16_t reload;  // as written: 0 is 65536
    uint32_t ticks_per_s;
};

constexpr TimerState TIMER_STATES[] = {
    {"Mode3At18Hz", sim::PIT_MODE_3, 0, 18},
    {"Mode2At18Hz", sim::PIT_MODE_2, 0, 18},
    {"Mode2At1kHz", sim::PIT_MODE_2, 1193, 1000},
};

class Pause : public SimPc {
protected:
    // A pause that never ends shows as Hang, not as a test that never ends.
    Pause() { pc.time_limit_ns = 60'000 * MS; }

    // Programs channel 0 as the BIOS or a resident program would, and sends
    // its ticks to the system's handler as the BIOS has the mask.
    void set_channel0(const TimerState& state) {
        pc.io_write(sim::PIT_CONTROL, sim::PIT_SELECT_CHANNEL0 | sim::PIT_ACCESS_LOW_HIGH | state.mode);
        pc.io_write(sim::PIT_CHANNEL0, static_cast<uint8_t>(state.reload & 0xFF));
        pc.io_write(sim::PIT_CHANNEL0, static_cast<uint8_t>(state.reload >> 8));
        pc.run_for(100 * MS);  // a while into the run, the timer long running
        pc.system_interrupts.clear();
    }

    // Every access the pause made that reaches channel 0: its data port, or
    // a control word that selects it (a mode, a latch, or a read-back that
    // names it).
    std::vector<sim::PortAccess> channel0_accesses(size_t since) const {
        std::vector<sim::PortAccess> out;
        for (size_t i = since; i < pc.accesses.size(); ++i) {
            const sim::PortAccess& a = pc.accesses[i];
            const bool control = a.write && a.port == sim::PIT_CONTROL;
            const uint8_t select = a.value & sim::PIT_SELECT_MASK;
            if (a.port == sim::PIT_CHANNEL0 ||
                (control && (select == sim::PIT_SELECT_CHANNEL0 ||
                             (select == sim::PIT_SELECT_READ_BACK && (a.value & sim::PIT_READ_BACK_CHANNEL0)))))
                out.push_back(a);
        }
        return out;
    }

    uint8_t port61() { return static_cast<uint8_t>(pc.system_control().controls()); }
};

struct PauseCase {
    TimerState timer;
    uint16_t ms;
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.timer.name << ", " << c.ms << " ms"; }

class PauseLength : public Pause, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseLength, LastsItsLengthWithInterruptsOnAndChannel0Untouched) {
    const PauseCase& c = GetParam();
    set_channel0(c.timer);
    const size_t m = mark();
    const uint64_t start = pc.now_ns();

    pause_ms(c.ms);

    const uint64_t took = pc.now_ns() - start;
    EXPECT_GE(took, c.ms * MS);
    EXPECT_LE(took, c.ms * MS + SETUP_NS);
    EXPECT_TRUE(pc.interrupt_flag());
    for (size_t i = m; i < pc.accesses.size(); ++i) EXPECT_TRUE(pc.accesses[i].interrupts_enabled) << i;
    EXPECT_TRUE(channel0_accesses(m).empty());
    // Channel 0 went on ticking at its own rate meanwhile.
    const double ticks = static_cast<double>(c.timer.ticks_per_s) * c.ms / 1000.0;
    EXPECT_NEAR(static_cast<double>(pc.system_interrupts[0x08]), ticks, 1.0 + ticks / 50.0);
    EXPECT_EQ(port61(), 0x00);
}

std::vector<PauseCase> all_pause_cases() {
    std::vector<PauseCase> cases;
    for (const TimerState& timer : TIMER_STATES)
        for (uint16_t ms : {1, 20, 50, 200, 500}) cases.push_back({timer, ms});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryTimerState, PauseLength, ::testing::ValuesIn(all_pause_cases()),
                         [](const ::testing::TestParamInfo<PauseCase>& info) {
                             return std::string(info.param.timer.name) + "_" + std::to_string(info.param.ms) + "ms";
                         });

TEST_F(Pause, TheTransmitInterruptKeepsSendingDuringIt) {
    pc.install_uart(0, sim::UartModel::U16450, sim::ThreRule::OnEnableEdge);
    set_channel0(TIMER_STATES[2]);
    ASSERT_EQ(com_open(0), 0);
    com_set_line(9600, 0x03);
    for (uint8_t b : {0x24, 0x46, 0x44, 0x80, 0x00, 0x04}) com_put_byte(b);
    const uint64_t start = pc.now_ns();

    pause_ms(20);

    // Six bytes at 1.04 ms each, all sent by the handler within the pause.
    const std::vector<sim::LineByte>& line = pc.uart(0).sent();
    ASSERT_EQ(line.size(), 6u);
    EXPECT_LT(line.back().done_ns, start + 8 * MS);
    EXPECT_EQ(com_tx_count(), 0);
    EXPECT_GE(pc.isr_runs, 6u);
    com_close();
}

struct FoundBits {
    const char* name;
    uint8_t controls;  // port 61h bits 0-3 before the pause
};

void PrintTo(const FoundBits& f, std::ostream* os) { *os << f.name; }

class PausePort61 : public Pause, public ::testing::WithParamInterface<FoundBits> {};

TEST_P(PausePort61, PutsGateAndSpeakerBitsBackAndNeverSoundsTheSpeaker) {
    const uint8_t found = GetParam().controls;
    pc.io_write(sim::SYSTEM_CONTROL_PORT, found);
    const size_t m = mark();

    pause_ms(20);

    EXPECT_EQ(port61(), found);
    EXPECT_EQ(pc.pit().gate(2), (found & sim::SYSCTL_TIMER2_GATE) != 0);
    // Every write before the last one keeps the speaker off and the check
    // bits as found; the last puts bits 0-1 back.
    std::vector<sim::PortAccess> writes;
    for (const sim::PortAccess& a : pc.accesses_to(sim::SYSTEM_CONTROL_PORT, 1))
        if (a.write && a.time_ns >= pc.accesses[m].time_ns) writes.push_back(a);
    ASSERT_GE(writes.size(), 2u);
    for (size_t i = 0; i + 1 < writes.size(); ++i) {
        EXPECT_FALSE(writes[i].value & sim::SYSCTL_SPEAKER_DATA) << i;
        constexpr uint8_t checks = sim::SYSCTL_PARITY_CHECK_OFF | sim::SYSCTL_CHANNEL_CHECK_OFF;
        EXPECT_EQ(writes[i].value & checks, found & checks) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AsFound, PausePort61,
                         ::testing::Values(FoundBits{"AllClear", 0x00}, FoundBits{"GateOn", 0x01},
                                           FoundBits{"SpeakerBitOnly", 0x02}, FoundBits{"Beeping", 0x03},
                                           FoundBits{"ChecksOff", 0x0C}, FoundBits{"ChecksOffGateOn", 0x0D}),
                         [](const ::testing::TestParamInfo<FoundBits>& info) { return info.param.name; });

// What a key pressed 50 ms into a 200 ms pause does: a break ends
// pause_until within a pass of its loop (a few microseconds) and pause_ms
// not at all, though both take it and run break_handler; other keys, and a
// Ctrl-C behind one, change nothing, and nothing at all is looked at while
// the break handler is not installed. The looking changes no pause's
// length.
enum class Press { Key, CtrlC, CtrlBreak, CtrlCBehindAKey };

struct BreakInPause {
    const char* name;
    Press press;
    bool timeline;   // pause_until, else pause_ms
    bool installed;  // break_handler_install first
    bool ends_early;
    bool recorded;
    std::vector<uint16_t> keys_left;
};

void PrintTo(const BreakInPause& b, std::ostream* os) { *os << b.name; }

class PauseAndBreak : public Pause, public ::testing::WithParamInterface<BreakInPause> {
protected:
    ~PauseAndBreak() override { break_seen = false; }
};

TEST_P(PauseAndBreak, EndsOnlyTheTimelinesPauseAndOnlyForABreak) {
    const BreakInPause& b = GetParam();
    if (b.installed) break_handler_install();
    const uint64_t start = pc.now_ns();
    const uint64_t pressed = start + 50 * MS;
    pc.at(pressed, [&] {
        if (b.press == Press::Key || b.press == Press::CtrlCBehindAKey) pc.bios.type_key(sim::KEY_A);
        if (b.press == Press::CtrlC || b.press == Press::CtrlCBehindAKey) pc.bios.type_ctrl_c();
        if (b.press == Press::CtrlBreak) pc.bios.press_ctrl_break();
    });

    if (b.timeline) {
        timeline_start();
        pause_until(200);
    } else {
        pause_ms(200);
    }

    const uint64_t took = pc.now_ns() - start;
    if (b.ends_early) {
        EXPECT_GE(pc.now_ns(), pressed);
        EXPECT_LE(pc.now_ns(), pressed + 20'000);
    } else {
        EXPECT_GE(took, 200 * MS);
        EXPECT_LE(took, 200 * MS + SETUP_NS);
    }
    EXPECT_EQ(static_cast<bool>(break_seen), b.recorded);
    EXPECT_EQ(pc.bios.keys(), b.keys_left);
    EXPECT_EQ(pc.bios.ctrl_break_to_dos, b.press == Press::CtrlBreak && !b.installed ? 1 : 0);
    if (b.installed) break_handler_remove();
}

const std::vector<uint16_t> NO_KEYS = {};
const std::vector<uint16_t> BREAK_MARK = {sim::KEY_BREAK_MARK};

INSTANTIATE_TEST_SUITE_P(
    Keys, PauseAndBreak,
    ::testing::Values(
        BreakInPause{"CtrlCEndsPauseUntil", Press::CtrlC, true, true, true, true, NO_KEYS},
        BreakInPause{"CtrlBreakEndsPauseUntil", Press::CtrlBreak, true, true, true, true, BREAK_MARK},
        BreakInPause{"CtrlCIsTakenButPauseMsRunsOn", Press::CtrlC, false, true, false, true, NO_KEYS},
        BreakInPause{"CtrlBreakIsTakenButPauseMsRunsOn", Press::CtrlBreak, false, true, false, true, BREAK_MARK},
        BreakInPause{"AnotherKeyIsNoBreak", Press::Key, true, true, false, false, {sim::KEY_A}},
        BreakInPause{
            "ACtrlCBehindAKeyWaits", Press::CtrlCBehindAKey, true, true, false, false, {sim::KEY_A, sim::KEY_CTRL_C}},
        BreakInPause{"NothingWithoutTheHandler", Press::CtrlC, true, false, false, false, {sim::KEY_CTRL_C}},
        BreakInPause{"CtrlBreakGoesToDosWithoutTheHandler", Press::CtrlBreak, true, false, false, false, BREAK_MARK}),
    [](const ::testing::TestParamInfo<BreakInPause>& info) { return std::string(info.param.name); });

TEST_F(Pause, ABreakRecordedBeforePauseUntilEndsItAtOnce) {
    break_handler_install();
    pc.bios.type_ctrl_c();
    pause_ms(1);  // takes it
    ASSERT_TRUE(break_seen);
    const uint64_t start = pc.now_ns();
    timeline_start();
    pause_until(200);
    EXPECT_LE(pc.now_ns() - start, 20'000u);
    break_handler_remove();
    break_seen = false;
}

// Pauses that leave out part of channel 2's set-up, written as a careless
// program would, to show that the simulated PC catches them: channel 2
// starts with its gate low, in a mode and count of its own.
uint16_t latch_channel2() {
    port_out(sim::PIT_CONTROL, (sim::PIT_SELECT_CHANNEL2 | sim::PIT_ACCESS_LATCH));
    const uint8_t low = port_in(sim::PIT_CHANNEL2);
    return static_cast<uint16_t>(port_in(sim::PIT_CHANNEL2) << 8 | low);
}

void pause_counting_channel2(uint16_t ms) {
    const uint32_t target = ms * 1193u;
    uint32_t elapsed = 0;
    uint16_t last = latch_channel2();
    while (elapsed < target) {
        const uint16_t now = latch_channel2();
        elapsed += static_cast<uint16_t>(last - now);
        last = now;
    }
}

TEST_F(Pause, ChannelTwoLeftAsFoundIsCaught) {
    // The gate never raised: the count stands still and the wait never ends.
    pc.io_write(sim::PIT_CONTROL, sim::PIT_SELECT_CHANNEL2 | sim::PIT_ACCESS_LOW_HIGH | sim::PIT_MODE_2);
    pc.io_write(sim::PIT_CHANNEL2, 0);
    pc.io_write(sim::PIT_CHANNEL2, 0);
    pc.time_limit_ns = pc.now_ns() + 2000 * MS;
    EXPECT_THROW(pause_counting_channel2(50), sim::Hang);
}

TEST_F(Pause, ChannelTwoInTheModeFoundIsCaught) {
    // The gate raised but the mode and count left as found: the count
    // wraps every 1331 counts, two a clock, and the pause comes out far
    // from 50 ms.
    pc.io_write(sim::SYSTEM_CONTROL_PORT, sim::SYSCTL_TIMER2_GATE);
    const uint64_t start = pc.now_ns();
    pause_counting_channel2(50);
    const double took_ms = static_cast<double>(pc.now_ns() - start) / MS;
    EXPECT_GT(std::abs(took_ms - 50.0), 10.0) << took_ms;
}

}  // namespace
