// A break during a run on DOS: Ctrl-C from the BIOS's keyboard buffer and
// Ctrl-Break through INT 1Bh, found by the pause they fall in; and Ctrl-C as
// DOS delivers it at its own calls (BREAK OFF: console writes; BREAK ON:
// any call). Whatever the moment, the line carries whole packets only, the
// port, INT 23h and INT 1Bh are given back, and the status says whether the
// device got all three packets.
#include <string>
#include <vector>

#include "tests/host/run_fixture.h"

namespace {

constexpr uint8_t INT_1B = sim::BIOS_CTRL_BREAK_VECTOR;

std::string interrupted(const char* when, int packet) {
    return "\r\nInterrupted " + std::string(when) + " packet " + std::to_string(packet) + " of 3: COM1 closed\r\n";
}

enum class Key { CtrlC, CtrlBreak };

struct PauseBreak {
    const char* name;
    uint64_t at_ns;     // when the key is pressed
    int packets;        // whole packets on the line afterwards
    uint64_t drain_ns;  // the drain's 1 ms steps until the packet under way left the ring
};

// One moment in each pause, and within a packet's own 6.25 ms where the
// pause begins with one on its way.
constexpr PauseBreak PAUSE_BREAKS[] = {
    {"InTheFirstPause", 100 * MS, 0, 0},
    {"InTheSecondPause", 300 * MS, 0, 0},
    {"WhilePacketOneGoesOut", 402 * MS, 1, 3 * MS},
    {"AfterPacketOne", 425 * MS, 1, 0},
    {"AfterPacketTwo", 700 * MS, 2, 0},
    {"InThePauseAfterTheFlush", 960 * MS, 2, 0},
    {"WhilePacketThreeGoesOut", 972 * MS, 3, 3 * MS},
    {"InTheLastPause", 1200 * MS, 3, 0},
};

struct PauseBreakCase {
    PauseBreak moment;
    Key key;
};

void PrintTo(const PauseBreakCase& c, std::ostream* os) {
    *os << c.moment.name << (c.key == Key::CtrlC ? ", Ctrl-C" : ", Ctrl-Break");
}

class BreakInAPause : public RunPc, public ::testing::WithParamInterface<PauseBreakCase> {};

TEST_P(BreakInAPause, EndsThePauseAtOnceAndSaysWhatTheDeviceGot) {
    const PauseBreakCase& c = GetParam();
    pc.at(c.moment.at_ns, [&] {
        if (c.key == Key::CtrlC)
            pc.bios.type_ctrl_c();
        else
            pc.bios.press_ctrl_break();
    });

    const bool sent = c.moment.packets == 3;
    EXPECT_EQ(pc.run({"MORVANTE", "1"}), sent ? 0 : 3);

    // The packet on its way leaves the ring (its last byte 4.2 ms after its
    // first, the drain looking every 1 ms), the UART's last bytes get their 3
    // ms, and the port closes: no more of the pause is waited out.
    EXPECT_NEAR(static_cast<double>(pc.now_ns()), static_cast<double>(c.moment.at_ns + c.moment.drain_ns + 3 * MS),
                1.0 * MS);
    const std::string said = c.moment.packets == 0 ? interrupted("before", 1)
                             : sent                ? std::string()
                                                   : interrupted("after", c.moment.packets);
    EXPECT_EQ(pc.dos.console, BANNER + (c.moment.packets == 3 ? sent_line(1) : std::string()) + said);
    EXPECT_EQ(line_when_done(0), std::vector<uint8_t>(PACKETS.begin(), PACKETS.begin() + 6 * c.moment.packets));
    expect_port_given_back(0);
    // The program took the break itself: DOS never saw it, to echo "^C" or
    // to end a batch file later. Ctrl-Break leaves the BIOS's mark.
    EXPECT_EQ(pc.bios.ctrl_break_to_dos, 0);
    EXPECT_EQ(pc.bios.keys(),
              c.key == Key::CtrlC ? std::vector<uint16_t>{} : std::vector<uint16_t>{sim::KEY_BREAK_MARK});
}

std::vector<PauseBreakCase> pause_break_cases() {
    std::vector<PauseBreakCase> out;
    for (const PauseBreak& moment : PAUSE_BREAKS)
        for (Key key : {Key::CtrlC, Key::CtrlBreak}) out.push_back({moment, key});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Moments, BreakInAPause, ::testing::ValuesIn(pause_break_cases()),
                         [](const ::testing::TestParamInfo<PauseBreakCase>& info) {
                             return std::string(info.param.moment.name) +
                                    (info.param.key == Key::CtrlC ? "_CtrlC" : "_CtrlBreak");
                         });

// Breaks that come outside the pauses: at DOS calls, where DOS may notice a
// Ctrl-C itself (and then echoes "^C" and calls INT 23h), or a Ctrl-Break
// that INT 1Bh records for the next pause to find.
struct CallBreak {
    const char* name;
    bool break_on;
    Key key;
    sim::DosFunction function;  // the call the key is pressed in
    uint8_t al;
    int nth;  // the how-manieth such call
    int status;
    std::string console;
    uint64_t ends_ns;
};

void PrintTo(const CallBreak& b, std::ostream* os) { *os << b.name; }

class BreakAtADosCall : public RunPc, public ::testing::WithParamInterface<CallBreak> {};

TEST_P(BreakAtADosCall, IsActedOnAtTheNextStep) {
    const CallBreak& b = GetParam();
    pc.dos.break_on = b.break_on;
    int seen = 0;
    pc.dos.during_call = [&](const sim::DosCall& call) {
        if (call.function != b.function || call.al != b.al || ++seen != b.nth) return;
        if (b.key == Key::CtrlC)
            pc.bios.type_ctrl_c();
        else
            pc.bios.press_ctrl_break();
    };

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), b.status);

    ASSERT_GE(seen, b.nth) << "the call never came";
    EXPECT_EQ(pc.dos.console, b.console);
    EXPECT_NEAR(static_cast<double>(pc.now_ns()), static_cast<double>(b.ends_ns), 1.0 * MS);
    expect_port_given_back(0);
    const std::vector<uint8_t> line = line_when_done(0);
    EXPECT_EQ(line, std::vector<uint8_t>(PACKETS.begin(), PACKETS.begin() + static_cast<long>(line.size())));
    EXPECT_EQ(line.size() % 6, 0u) << "part of a packet on the line";
}

// The success line is the second write: packet 3 is queued by then, so a
// break there only ends the last pause, once packet 3 is out (its last
// byte leaves the ring at 974.2 ms, seen at the drain's step at 975; 3 ms
// more for the UART's). So does one at
// the close's first call (BREAK ON), which comes too late to change
// anything. A Ctrl-Break during the banner is found by the first pause.
const CallBreak CALL_BREAKS[] = {
    {"CtrlCAtTheSuccessLine_BreakOff", false, Key::CtrlC, sim::DosFunction::WRITE, 0, 2, 0,
     BANNER + "^C\r\n" + sent_line(1), 978 * MS},
    {"CtrlCAtTheSuccessLine_BreakOn", true, Key::CtrlC, sim::DosFunction::WRITE, 0, 2, 0,
     BANNER + "^C\r\n" + sent_line(1), 978 * MS},
    {"CtrlCAtTheClose_BreakOn", true, Key::CtrlC, sim::DosFunction::SET_VECTOR, com_vector(0), 2, 0,
     BANNER + sent_line(1) + "^C\r\n", 1470 * MS},
    {"CtrlBreakAtTheSuccessLine", false, Key::CtrlBreak, sim::DosFunction::WRITE, 0, 2, 0, BANNER + sent_line(1),
     978 * MS},
    {"CtrlBreakAtTheBanner", false, Key::CtrlBreak, sim::DosFunction::WRITE, 0, 1, 3, BANNER + interrupted("before", 1),
     3 * MS},
};

INSTANTIATE_TEST_SUITE_P(Calls, BreakAtADosCall, ::testing::ValuesIn(CALL_BREAKS),
                         [](const ::testing::TestParamInfo<CallBreak>& info) { return std::string(info.param.name); });

class Break : public RunPc {};

// Any other key, and a Ctrl-C behind one (DOS too looks only at the head of
// the buffer), leaves the run as it is: every pause its full length.
TEST_F(Break, OtherKeysNeitherShortenAPauseNorAreTaken) {
    pc.at(100 * MS, [&] { pc.bios.type_key(sim::KEY_A); });
    pc.at(700 * MS, [&] { pc.bios.type_ctrl_c(); });

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 0);

    EXPECT_EQ(pc.dos.console, BANNER + sent_line(1));
    EXPECT_EQ(line_values(0), PACKETS);
    EXPECT_NEAR(static_cast<double>(pc.now_ns()), 1470.0 * MS, 1.0 * MS);
    EXPECT_EQ(pc.bios.keys(), (std::vector<uint16_t>{sim::KEY_A, sim::KEY_CTRL_C}));
}

// A break never stands for bytes that did not leave: where the packet on
// its way cannot go out (the UART's interrupt reaches no handler), the
// drain gives up after its 10 ms and the close's finding decides.
TEST_F(Break, BytesTheCloseFindsUnsentOverruleTheBreak) {
    pc.wire_uart_irq(0, sim::Machine::UART_NOT_WIRED);
    pc.at(425 * MS, [&] { pc.bios.type_ctrl_c(); });

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 2);

    EXPECT_EQ(pc.dos.console, BANNER + "\r\nCOM1 stopped sending: 6 bytes not sent\r\n");
    EXPECT_NEAR(static_cast<double>(pc.now_ns()), 438.0 * MS, 1.0 * MS);
    EXPECT_TRUE(line_when_done(0).empty());
    expect_port_given_back(0);
}

// Before the port is opened a break ends the program at once, with status 3
// rather than DOS's own break exit (status 0, which a batch file reads as
// sent), and nothing touched.
struct EarlyBreak {
    const char* name;
    std::vector<std::string> args;
    int write;  // the console write the Ctrl-C is typed in
    std::string console;
};

void PrintTo(const EarlyBreak& b, std::ostream* os) { *os << b.name; }

class BreakBeforeTheOpen : public RunPc, public ::testing::WithParamInterface<EarlyBreak> {};

TEST_P(BreakBeforeTheOpen, EndsWithInterruptedAndStatusThreeTouchingNothing) {
    const EarlyBreak& b = GetParam();
    pc.dos.break_at_write = b.write;
    EXPECT_EQ(pc.run(b.args), 3);
    EXPECT_EQ(pc.dos.console, b.console);
    EXPECT_TRUE(port_untouched());
    for (const sim::DosCall& call : pc.dos.calls) EXPECT_NE(call.al, com_vector(0)) << "the port's vector was taken";
    EXPECT_EQ(pc.vector(sim::DOS_BREAK_VECTOR), sim::system_vector(sim::DOS_BREAK_VECTOR));
    EXPECT_EQ(pc.vector(INT_1B), sim::system_vector(INT_1B));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, BreakBeforeTheOpen,
    ::testing::Values(
        EarlyBreak{"AtTheBanner", {"MORVANTE", "1"}, 1, "^C\r\n" + BANNER + "\r\nInterrupted\r\n"},
        EarlyBreak{"AtTheUsageMessage", {"MORVANTE"}, 2, BANNER + "^C\r\n" + USAGE + "\r\nInterrupted\r\n"},
        EarlyBreak{"AtTheRangeMessage", {"MORVANTE", "5"}, 2, BANNER + "^C\r\n" + RANGE + "\r\nInterrupted\r\n"}),
    [](const ::testing::TestParamInfo<EarlyBreak>& info) { return std::string(info.param.name); });

// With BREAK ON, DOS can notice a break at the calls that set up the
// handlers and hook the port's vector. At those that hook INT 1Bh, before
// the banner, the program ends as before the open; at the later ones the
// open goes on (the handler only records), and the sequence's first step
// closes the port again.
struct SetupCall {
    const char* name;
    sim::DosFunction function;
    uint8_t al;
    bool before_the_open;  // INT 1Bh is hooked before the banner
};

void PrintTo(const SetupCall& c, std::ostream* os) { *os << c.name; }

class BreakOnAtASetupCall : public RunPc, public ::testing::WithParamInterface<SetupCall> {};

TEST_P(BreakOnAtASetupCall, GivesTheVectorsBackAndExitsThree) {
    const SetupCall& c = GetParam();
    pc.dos.break_on = true;
    bool typed = false;
    pc.dos.during_call = [&](const sim::DosCall& call) {
        if (!typed && call.function == c.function && call.al == c.al) {
            typed = true;
            pc.dos.type_ctrl_c();
        }
    };

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 3);

    ASSERT_TRUE(typed);
    if (c.before_the_open) {
        EXPECT_EQ(pc.dos.console, "^C\r\n" + BANNER + "\r\nInterrupted\r\n");
        EXPECT_TRUE(port_untouched());
    } else {
        EXPECT_EQ(pc.dos.console, BANNER + "^C\r\n" + interrupted("before", 1));
    }
    expect_port_given_back(0);
    EXPECT_LT(pc.now_ns(), 5 * MS);  // no pause, no packet
    EXPECT_TRUE(line_when_done(0).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BreakOnAtASetupCall,
    ::testing::Values(SetupCall{"GetVector1B", sim::DosFunction::GET_VECTOR, INT_1B, true},
                      SetupCall{"SetVector1B", sim::DosFunction::SET_VECTOR, INT_1B, true},
                      SetupCall{"DosVersion", sim::DosFunction::VERSION, 0, false},
                      SetupCall{"GetVector24", sim::DosFunction::GET_VECTOR, sim::DOS_CRITICAL_ERROR_VECTOR, false},
                      SetupCall{"SetVector24", sim::DosFunction::SET_VECTOR, sim::DOS_CRITICAL_ERROR_VECTOR, false},
                      SetupCall{"GetVector0C", sim::DosFunction::GET_VECTOR, com_vector(0), false},
                      SetupCall{"SetVector0C", sim::DosFunction::SET_VECTOR, com_vector(0), false}),
    [](const ::testing::TestParamInfo<SetupCall>& info) { return std::string(info.param.name); });

TEST_F(Break, WithoutTheProgramsHandlerDosEndsTheRunWithStatusZero) {
    // What the program guards against: DOS's own break exit. Seen here at
    // INT 23h's install, before the program's handler is in place.
    pc.dos.break_on = true;
    pc.dos.break_at_call = 1;
    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 0);
    EXPECT_EQ(pc.dos.console, "^C\r\n");
}

TEST_F(Break, CtrlBreakAsInt1BhIsHookedIsFoundByTheFirstPause) {
    // Between the hook taking effect and the handlers' first look: the
    // program's INT 1Bh entry records the key, and nothing may clear that.
    bool pressed = false;
    pc.dos.after_call = [&](const sim::DosCall& call) {
        if (!pressed && call.function == sim::DosFunction::SET_VECTOR && call.al == INT_1B) {
            pressed = true;
            pc.bios.press_ctrl_break();
        }
    };

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 3);

    ASSERT_TRUE(pressed);
    EXPECT_EQ(pc.bios.ctrl_break_to_program, 1);
    EXPECT_EQ(pc.dos.console, BANNER + interrupted("before", 1));
    expect_port_given_back(0);
    EXPECT_TRUE(line_when_done(0).empty());
}

// DOS takes back INT 23h and INT 24h when a program ends, never INT 1Bh:
// every ending gives it back itself, the earliest ones included. Each run
// hooks it and gives it back, two calls that set it.
struct Ending {
    const char* name;
    std::vector<std::string> args;
    void (*arrange)(ProgramPc& pc);
    int status;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class EveryEnding : public RunPc, public ::testing::WithParamInterface<Ending> {};

TEST_P(EveryEnding, GivesInt1BhBack) {
    const Ending& e = GetParam();
    e.arrange(pc);

    EXPECT_EQ(pc.run(e.args), e.status);

    EXPECT_EQ(pc.vector(INT_1B), sim::system_vector(INT_1B));
    int sets = 0;
    for (const sim::DosCall& call : pc.dos.calls)
        if (call.function == sim::DosFunction::SET_VECTOR && call.al == INT_1B) ++sets;
    EXPECT_EQ(sets, 2);
}

void as_it_is(ProgramPc&) {}
void no_uart(ProgramPc& pc) { pc.install_uart(0, sim::UartModel::Absent, sim::ThreRule::OnEveryWrite); }
void ctrl_break_at_500_ms(ProgramPc& pc) {
    pc.at(500 * MS, [&pc] { pc.bios.press_ctrl_break(); });
}
void success_line_fails(ProgramPc& pc) { pc.dos.critical_error_at_write = 2; }

INSTANTIATE_TEST_SUITE_P(Endings, EveryEnding,
                         ::testing::Values(Ending{"Sent", {"MORVANTE", "1"}, as_it_is, 0},
                                           Ending{"Usage", {"MORVANTE"}, as_it_is, 1},
                                           Ending{"Range", {"MORVANTE", "5"}, as_it_is, 1},
                                           Ending{"Help", {"MORVANTE", "/?"}, as_it_is, 0},
                                           Ending{"NoUart", {"MORVANTE", "1"}, no_uart, 2},
                                           Ending{"Break", {"MORVANTE", "1"}, ctrl_break_at_500_ms, 3},
                                           Ending{"CriticalError", {"MORVANTE", "1"}, success_line_fails, 0}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
