// Ctrl-C during a run, as DOS delivers it: with BREAK OFF at the next
// console write, with BREAK ON at the next DOS call of any kind. Whatever
// the moment, the line carries whole packets only, the port is given back
// and the status is 3 (or 0 where the break came too late for any step).
#include <string>
#include <vector>

#include "tests/host/run_fixture.h"

namespace {

const std::string INTERRUPTED_COM1 = "\r\nInterrupted: COM1 closed\r\n";

struct TypedBreak {
    const char* name;
    uint64_t at_ns;  // when the Ctrl-C is typed
    bool break_on;
    int status;
    std::string console;
    uint64_t ends_ns;  // when the program exits
};

void PrintTo(const TypedBreak& b, std::ostream* os) { *os << b.name << (b.break_on ? ", BREAK ON" : ", BREAK OFF"); }

// Every Ctrl-C typed before the success line is noticed at that line (the
// sequence makes no DOS call between the open and it): DOS finishes the
// write, packet 3 drains, then the close. During the last pause only BREAK
// ON sees it, at the close's vector call; with BREAK OFF nothing after the
// success line looks, and the run ends as sent.
const std::string AT_SUCCESS_LINE = BANNER + "^C\r\n" + sent_line(1) + INTERRUPTED_COM1;

class BreakDuringARun : public RunPc, public ::testing::WithParamInterface<TypedBreak> {};

TEST_P(BreakDuringARun, EndsAtAPacketBoundaryWithThePortGivenBack) {
    const TypedBreak& b = GetParam();
    pc.dos.break_on = b.break_on;
    pc.at(b.at_ns, [&] { pc.dos.type_ctrl_c(); });

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), b.status);
    // At the success line: packet 3 (queued at 970 ms) has left the ring
    // a byte time before its end, and the UART's last bytes have had their
    // 3 ms; no final pause.
    EXPECT_NEAR(static_cast<double>(pc.now_ns()), static_cast<double>(b.ends_ns), 1.0 * MS);

    EXPECT_EQ(pc.dos.console, b.console);
    expect_port_given_back(0);
    const std::vector<uint8_t> line = line_when_done(0);
    EXPECT_EQ(line.size() % 6, 0u) << "part of a packet on the line";
    EXPECT_EQ(line, std::vector<uint8_t>(PACKETS.begin(), PACKETS.begin() + static_cast<long>(line.size())));
}

std::vector<TypedBreak> typed_breaks() {
    std::vector<TypedBreak> out;
    const struct {
        const char* name;
        uint64_t at_ns;
    } pauses[] = {{"InFirstPause", 100 * MS},
                  {"InSecondPause", 300 * MS},
                  {"AfterPacketOne", 425 * MS},
                  {"AfterPacketTwo", 700 * MS},
                  {"BeforePacketThree", 960 * MS}};
    for (const auto& p : pauses) {
        out.push_back({p.name, p.at_ns, false, 3, AT_SUCCESS_LINE, 979 * MS});
        out.push_back({p.name, p.at_ns, true, 3, AT_SUCCESS_LINE, 979 * MS});
    }
    out.push_back({"InLastPause", 1200 * MS, false, 0, BANNER + sent_line(1), 1470 * MS});
    out.push_back({"InLastPause", 1200 * MS, true, 3, BANNER + sent_line(1) + "^C\r\n" + INTERRUPTED_COM1, 1470 * MS});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Moments, BreakDuringARun, ::testing::ValuesIn(typed_breaks()),
                         [](const ::testing::TestParamInfo<TypedBreak>& info) {
                             return std::string(info.param.name) + (info.param.break_on ? "_BreakOn" : "_BreakOff");
                         });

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

class Break : public RunPc {};

class BreakBeforeTheOpen : public RunPc, public ::testing::WithParamInterface<EarlyBreak> {};

TEST_P(BreakBeforeTheOpen, EndsWithInterruptedAndStatusThreeTouchingNothing) {
    const EarlyBreak& b = GetParam();
    pc.dos.break_at_write = b.write;
    EXPECT_EQ(pc.run(b.args), 3);
    EXPECT_EQ(pc.dos.console, b.console);
    EXPECT_TRUE(port_untouched());
    for (const sim::DosCall& call : pc.dos.calls) EXPECT_NE(call.al, com_vector(0)) << "the port's vector was taken";
    EXPECT_EQ(pc.vector(sim::DOS_BREAK_VECTOR), sim::system_vector(sim::DOS_BREAK_VECTOR));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, BreakBeforeTheOpen,
    ::testing::Values(
        EarlyBreak{"AtTheBanner", {"MORVANTE", "1"}, 1, "^C\r\n" + BANNER + "\r\nInterrupted\r\n"},
        EarlyBreak{"AtTheUsageMessage", {"MORVANTE"}, 2, BANNER + "^C\r\n" + USAGE + "\r\nInterrupted\r\n"},
        EarlyBreak{"AtTheRangeMessage", {"MORVANTE", "5"}, 2, BANNER + "^C\r\n" + RANGE + "\r\nInterrupted\r\n"}),
    [](const ::testing::TestParamInfo<EarlyBreak>& info) { return std::string(info.param.name); });

// With BREAK ON, DOS can notice a break at the calls that set up the
// handlers and hook the port's vector. The open goes on (the handler only
// records), and the sequence's first step closes the port again.
struct SetupCall {
    const char* name;
    sim::DosFunction function;
    uint8_t al;
};

void PrintTo(const SetupCall& c, std::ostream* os) { *os << c.name; }

class BreakOnAtASetupCall : public RunPc, public ::testing::WithParamInterface<SetupCall> {};

TEST_P(BreakOnAtASetupCall, GivesTheVectorBackAndExitsThree) {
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
    EXPECT_EQ(pc.dos.console, BANNER + "^C\r\n" + INTERRUPTED_COM1);
    expect_port_given_back(0);
    EXPECT_LT(pc.now_ns(), 5 * MS);  // no pause, no packet
    EXPECT_TRUE(line_when_done(0).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BreakOnAtASetupCall,
    ::testing::Values(SetupCall{"DosVersion", sim::DosFunction::VERSION, 0},
                      SetupCall{"GetVector24", sim::DosFunction::GET_VECTOR, sim::DOS_CRITICAL_ERROR_VECTOR},
                      SetupCall{"SetVector24", sim::DosFunction::SET_VECTOR, sim::DOS_CRITICAL_ERROR_VECTOR},
                      SetupCall{"GetVector0C", sim::DosFunction::GET_VECTOR, com_vector(0)},
                      SetupCall{"SetVector0C", sim::DosFunction::SET_VECTOR, com_vector(0)}),
    [](const ::testing::TestParamInfo<SetupCall>& info) { return std::string(info.param.name); });

TEST_F(Break, WithoutTheProgramsHandlerDosEndsTheRunWithStatusZero) {
    // What the program guards against: DOS's own break exit. Seen here at
    // INT 23h's install, before the program's handler is in place.
    pc.dos.break_on = true;
    pc.dos.break_at_call = 1;
    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 0);
    EXPECT_EQ(pc.dos.console, "^C\r\n");
}

}  // namespace
