// The entry point's outcomes, from the arguments as main receives them and
// from the DOS command tail as the start-up splits it.
#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/cmdline.h"
#include "tests/host/run_fixture.h"

namespace {

// "MORVANTE /?" after the banner, written out here as a DOS user reads it.
const std::string SHORT_HELP =
    "\r\n"
    "Sends the device on a serial port its three command packets, at 9600\r\n"
    "baud, 8 data bits, no parity, 1 stop bit. Nothing is read back.\r\n"
    "\r\n"
    "MORVANTE port      port: 1 to 4, or COM1 to COM4\r\n"
    "\r\n"
    "ERRORLEVEL:\r\n"
    "  0  the commands were sent, or the help was shown\r\n"
    "  1  usage or range error: no port number, too many arguments, or a port\r\n"
    "     outside 1 to 4 (COM1 to COM4)\r\n"
    "  2  the device did not get its commands: no serial port found, or the\r\n"
    "     port is stuck, not sending or stopped sending\r\n"
    "  3  interrupted by Ctrl-C or Ctrl-Break before the device got all three\r\n"
    "     packets\r\n"
    "  4  cannot run on this PC: a processor older than the 80386, or not\r\n"
    "     enough memory\r\n"
    "See MORVANTE.TXT for more.\r\n";

struct Outcome {
    const char* name;
    std::vector<std::string> args;  // after the program's name
    std::string after_banner;
    int status;
    int com_used;  // COM port (1-4) whose line carries the packets, or 0
};

class CommandLine : public SimPc, public ::testing::WithParamInterface<Outcome> {};

TEST_P(CommandLine, PrintsBannerThenOutcomeAndExitsWithItsStatus) {
    const Outcome& o = GetParam();
    std::vector<std::string> argv = {"MORVANTE"};
    argv.insert(argv.end(), o.args.begin(), o.args.end());

    EXPECT_EQ(pc.run(argv), o.status);
    EXPECT_EQ(pc.dos.console, BANNER + o.after_banner);
    for (int com = 1; com <= 4; ++com) {
        SCOPED_TRACE("COM" + std::to_string(com));
        EXPECT_EQ(pc.uart(com - 1).sent().size(), com == o.com_used ? 18u : 0u);
    }
    if (o.com_used == 0) {
        // Refused before any port, vector or interrupt controller is touched.
        EXPECT_TRUE(pc.accesses.empty());
        EXPECT_EQ(pc.vector(com_vector(0)), sim::system_vector(com_vector(0)));
        EXPECT_EQ(pc.vector(0x0B), sim::system_vector(0x0B));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CommandLine,
    ::testing::Values(
        // Argument count: one or two arguments, nothing else.
        Outcome{"NoArguments", {}, USAGE, 1, 0}, Outcome{"Arg_1_Arg_2_Arg_3", {"1", "2", "3"}, USAGE, 1, 0},
        Outcome{"Arg_1_Arg_2_Arg_3_Arg_4", {"1", "2", "3", "4"}, USAGE, 1, 0},
        Outcome{"Arg_2_Arg_anything", {"2", "anything"}, sent_line(2), 0, 2},
        // The range check is signed and the conversion never wraps.
        Outcome{"Arg_0", {"0"}, RANGE, 1, 0}, Outcome{"Arg_5", {"5"}, RANGE, 1, 0},
        Outcome{"Arg_Minus_1", {"-1"}, RANGE, 1, 0}, Outcome{"Arg_32767", {"32767"}, RANGE, 1, 0},
        Outcome{"Arg_65537", {"65537"}, RANGE, 1, 0}, Outcome{"Arg_Minus_65535", {"-65535"}, RANGE, 1, 0},
        // Decimal digits up to the first non-digit.
        Outcome{"Arg_1", {"1"}, sent_line(1), 0, 1}, Outcome{"Arg_4", {"4"}, sent_line(4), 0, 4},
        Outcome{"Arg_04", {"04"}, sent_line(4), 0, 4}, Outcome{"Arg_Plus_2", {"+2"}, sent_line(2), 0, 2},
        Outcome{"Arg_3x", {"3x"}, sent_line(3), 0, 3}, Outcome{"Arg_1_Dot_5", {"1.5"}, sent_line(1), 0, 1},
        Outcome{"Arg_0x2", {"0x2"}, RANGE, 1, 0},
        // No number where the conversion starts.
        Outcome{"Arg_x1", {"x1"}, USAGE, 1, 0}, Outcome{"Arg_Minus", {"-"}, USAGE, 1, 0},
        Outcome{"Arg_Plus", {"+"}, USAGE, 1, 0}, Outcome{"Arg_Empty", {""}, USAGE, 1, 0},
        Outcome{"Arg_Slash_h", {"/h"}, USAGE, 1, 0},
        // COM1 to COM4 in any case, read as the numbers after "COM" are.
        Outcome{"Arg_COM1", {"COM1"}, sent_line(1), 0, 1}, Outcome{"Arg_com2", {"com2"}, sent_line(2), 0, 2},
        Outcome{"Arg_cOm3", {"cOm3"}, sent_line(3), 0, 3}, Outcome{"Arg_Com4_Arg_x", {"Com4", "x"}, sent_line(4), 0, 4},
        Outcome{"Arg_COM0", {"COM0"}, RANGE, 1, 0}, Outcome{"Arg_COM5", {"COM5"}, RANGE, 1, 0},
        Outcome{"Arg_com9", {"com9"}, RANGE, 1, 0}, Outcome{"Arg_COM_Minus_1", {"COM-1"}, RANGE, 1, 0},
        Outcome{"Arg_COM", {"COM"}, USAGE, 1, 0}, Outcome{"Arg_CO1", {"CO1"}, USAGE, 1, 0},
        Outcome{"Arg_COMx2", {"COMx2"}, USAGE, 1, 0},
        // "/?" first: the short help; anywhere else it is an argument like any other.
        Outcome{"Arg_Slash_Question", {"/?"}, SHORT_HELP, 0, 0},
        Outcome{"Arg_Slash_Question_Arg_1", {"/?", "1"}, SHORT_HELP, 0, 0},
        Outcome{"Arg_Slash_Question_Arg_1_Arg_2", {"/?", "1", "2"}, USAGE, 1, 0},
        Outcome{"Arg_Slash_Question_Question", {"/??"}, USAGE, 1, 0},
        Outcome{"Arg_2_Arg_Slash_Question", {"2", "/?"}, sent_line(2), 0, 2},
        // The DOS command takes no options: these are arguments like any other.
        Outcome{"Arg_Minus_Minus_help", {"--help"}, USAGE, 1, 0}, Outcome{"Arg_Minus_h", {"-h"}, USAGE, 1, 0},
        Outcome{"Arg_Minus_Minus_version", {"--version"}, USAGE, 1, 0},
        Outcome{"Arg_1_Arg_Minus_Minus_help", {"1", "--help"}, sent_line(1), 0, 1}),
    CaseName());

struct Tail {
    const char* name;
    std::string tail;
    std::vector<std::string> args;  // after argv[0]
};

class CommandTail : public ::testing::TestWithParam<Tail> {};

TEST_P(CommandTail, SplitsOnBlanksAndTabsWithQuotesGrouping) {
    const Tail& t = GetParam();
    char buffer[CMDLINE_BUFFER_SIZE];
    char* argv[CMDLINE_MAX_ARGS + 1];
    const int argc = split_command_tail(t.tail.data(), static_cast<uint16_t>(t.tail.size()), buffer, argv);
    ASSERT_GE(argc, 1);
    EXPECT_STREQ(argv[0], "MORVANTE");
    EXPECT_EQ(std::vector<std::string>(argv + 1, argv + argc), t.args);
    EXPECT_EQ(argv[argc], nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTail,
    ::testing::Values(Tail{"Empty", "", {}}, Tail{"Blank_Blank_Blank", "   ", {}}, Tail{"Blank_1", " 1", {"1"}},
                      Tail{"Tab_2_Tab_Blank_x_Blank", "\t2\t x ", {"2", "x"}},
                      Tail{"Blank_1_Cr_Blank_2", " 1\r 2", {"1"}},  // the tail ends at CR
                      // A NUL (a program starting another may pass one) is no
                      // separator: it ends its argument's text as C reads it.
                      Tail{"Blank_1_Nul_x_Blank_2", std::string(" 1\0x 2", 6), {"1", "2"}},
                      Tail{"Blank_Quote_2_Blank_3_Quote", " \"2 3\"", {"2 3"}},
                      Tail{"Blank_a_Quote_b_Blank_c_Quote_d_Blank_e", " a\"b c\"d e", {"ab cd", "e"}},
                      Tail{"Blank_Quote_Quote", " \"\"", {""}},
                      Tail{"Blank_Quote_1_Blank_2", " \"1 2", {"1 2"}},  // an unclosed quote runs to the end
                      Tail{"xTimes127", std::string(127, 'x'), {std::string(127, 'x')}}),
    CaseName());

TEST(CommandTailLimits, ManyArgumentsStopAtTheLimitAndFitTheBuffer) {
    std::string tail;
    for (int i = 0; i < 63; ++i) tail += " 7";  // 126 characters, 63 arguments
    char buffer[CMDLINE_BUFFER_SIZE];
    char* argv[CMDLINE_MAX_ARGS + 1];
    EXPECT_EQ(split_command_tail(tail.data(), static_cast<uint16_t>(tail.size()), buffer, argv), 64);
    EXPECT_STREQ(argv[63], "7");
    EXPECT_EQ(argv[64], nullptr);
}

// The split's buffers with guard areas around them, to catch a write past
// either end.
struct GuardedOutput {
    static constexpr char MARK = 0x5A;
    char before[16];
    char buffer[CMDLINE_BUFFER_SIZE];
    char after[16];
    char* argv_before[4];
    char* argv[CMDLINE_MAX_ARGS + 1];
    char* argv_after[4];

    GuardedOutput() { std::memset(static_cast<void*>(this), MARK, sizeof *this); }
    int split(const std::string& tail, uint16_t length) {
        return split_command_tail(tail.data(), length, buffer, argv);
    }
    void expect_guards_intact() const {
        const GuardedOutput fresh;
        EXPECT_EQ(std::memcmp(before, fresh.before, sizeof before), 0);
        EXPECT_EQ(std::memcmp(after, fresh.after, sizeof after), 0);
        EXPECT_EQ(std::memcmp(argv_before, fresh.argv_before, sizeof argv_before), 0);
        EXPECT_EQ(std::memcmp(argv_after, fresh.argv_after, sizeof argv_after), 0);
    }
};

TEST(CommandTailLimits, SixtyFourArgumentsInAFullTailStopAtTheLimitInsideArgv) {
    std::string tail;
    for (int i = 0; i < 63; ++i) tail += "7 ";
    tail += "8";  // 127 characters, 64 arguments
    GuardedOutput out;
    EXPECT_EQ(out.split(tail, static_cast<uint16_t>(tail.size())), CMDLINE_MAX_ARGS);
    EXPECT_STREQ(out.argv[CMDLINE_MAX_ARGS - 1], "7");
    EXPECT_EQ(out.argv[CMDLINE_MAX_ARGS], nullptr);
    out.expect_guards_intact();
}

TEST(CommandTailLimits, ALengthByteBeyondTheTailAreaIsTakenAs127) {
    // The length byte is DOS's to set, but nothing checks it: 200 with the
    // bytes past the tail area holding no CR.
    const std::string tail(200, 'y');
    GuardedOutput out;
    EXPECT_EQ(out.split(tail, 200), 2);
    EXPECT_EQ(std::string(out.argv[1]), std::string(127, 'y'));
    EXPECT_EQ(out.argv[2], nullptr);
    out.expect_guards_intact();
}

class CommandTailRun : public SimPc {};

TEST_F(CommandTailRun, QuotedArgumentWithBlankIsOneArgument) {
    EXPECT_EQ(pc.run_command_tail(" \"2 3\""), 0);
    EXPECT_EQ(pc.dos.console, BANNER + sent_line(2));
}

TEST_F(CommandTailRun, ThreeArgumentsIncludingAQuotedOneAreAUsageError) {
    EXPECT_EQ(pc.run_command_tail(" 1 \"a b\" c"), 1);
    EXPECT_EQ(pc.dos.console, BANNER + USAGE);
}

}  // namespace
