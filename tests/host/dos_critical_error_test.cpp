// A console write that meets a critical error (standard output sent to a
// device that fails, such as a printer off line). While the port is open
// the program's own INT 24h handler answers, so DOS never ends the program
// with the port's vector leading into it; before the open DOS's own
// handler may end it, with nothing to give back.
#include <string>
#include <vector>

#include "platform/os.h"
#include "tests/host/run_fixture.h"

namespace {

struct Answer {
    const char* name;
    uint8_t dos_version;
    uint8_t flags;   // the answers DOS allows for this error (DOS 3 and later)
    uint8_t answer;  // what the handler should give
};

void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }

class CriticalErrorAtTheSuccessLine : public RunPc, public ::testing::WithParamInterface<Answer> {};

TEST_P(CriticalErrorAtTheSuccessLine, IsAnsweredAndTheRunGoesOnToTheClose) {
    const Answer& a = GetParam();
    pc.dos.version = a.dos_version;
    pc.dos.critical_error_flags = a.flags;
    pc.dos.critical_error_at_write = 2;  // the banner is the first write

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 0);

    EXPECT_EQ(pc.dos.critical_error_answers, std::vector<uint8_t>{a.answer});
    EXPECT_EQ(pc.dos.console, BANNER);  // the failed line changes nothing else
    EXPECT_EQ(line_values(0), PACKETS);
    EXPECT_NEAR(static_cast<double>(pc.now_ns()), 1470.0 * MS, 0.2 * MS);
    expect_port_given_back(0);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, CriticalErrorAtTheSuccessLine,
    ::testing::Values(Answer{"Dos5FailsTheWrite", 5, sim::CRITICAL_FAIL_ALLOWED | sim::CRITICAL_IGNORE_ALLOWED,
                             sim::CRITICAL_FAIL},
                      Answer{"Dos3FailsTheWrite", 3, sim::CRITICAL_FAIL_ALLOWED, sim::CRITICAL_FAIL},
                      // DOS would turn a Fail it does not allow into Abort.
                      Answer{"Dos5IgnoresWhereFailIsNotAllowed", 5,
                             sim::CRITICAL_IGNORE_ALLOWED | sim::CRITICAL_RETRY_ALLOWED, sim::CRITICAL_IGNORE},
                      Answer{"Dos2IgnoresTheError", 2, 0, sim::CRITICAL_IGNORE}),
    [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

class CriticalError : public RunPc {};

// The program's INT 24h handler as DOS calls it for a write to a character
// device, once for each set of answers an error may allow.
TEST_F(CriticalError, HandlerAnswersEachSetOfAllowedAnswersAsDosWouldLetTheRunGoOn) {
    constexpr uint8_t F = sim::CRITICAL_FAIL_ALLOWED, R = sim::CRITICAL_RETRY_ALLOWED, I = sim::CRITICAL_IGNORE_ALLOWED;
    struct Case {
        uint8_t allowed;
        uint8_t dos3_answer;
    };
    // Fail wherever DOS allows it; Ignore where it does not and Ignore is
    // allowed; else Fail, which DOS makes Abort (nothing kinder is left).
    const Case cases[] = {
        {0, sim::CRITICAL_FAIL},       {F, sim::CRITICAL_FAIL},         {R, sim::CRITICAL_FAIL},
        {F | R, sim::CRITICAL_FAIL},   {I, sim::CRITICAL_IGNORE},       {F | I, sim::CRITICAL_FAIL},
        {R | I, sim::CRITICAL_IGNORE}, {F | R | I, sim::CRITICAL_FAIL},
    };
    for (const uint8_t version : {2, 3, 5}) {
        pc.dos.version = version;
        critical_error_handler_install();
        const sim::Routine* handler = pc.vectors.routine_for(sim::DOS_CRITICAL_ERROR_VECTOR);
        ASSERT_NE(handler, nullptr);
        for (const Case& c : cases) {
            sim::Registers registers;
            registers.ah = static_cast<uint8_t>(sim::CRITICAL_NOT_DISK | sim::CRITICAL_WRITING | c.allowed);
            registers.al = 0xA5;
            pc.call_routine(*handler, registers);
            // DOS 2 knows no Fail: Ignore always.
            EXPECT_EQ(registers.al, version >= 3 ? c.dos3_answer : uint8_t{sim::CRITICAL_IGNORE})
                << "DOS " << int(version) << ", AH " << std::hex << int(registers.ah);
            EXPECT_EQ(registers.ah, sim::CRITICAL_NOT_DISK | sim::CRITICAL_WRITING | c.allowed);
        }
        critical_error_handler_remove();
    }
}

TEST_F(CriticalError, AtTheBannerDossOwnHandlerEndsTheRunBeforeAnythingIsTouched) {
    pc.dos.critical_error_at_write = 1;

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 0);  // Abort: DOS's return code, not the program's

    EXPECT_TRUE(pc.dos.critical_error_answers.empty());  // not the program's handler
    EXPECT_EQ(pc.dos.console, "");
    EXPECT_TRUE(port_untouched());
    EXPECT_EQ(pc.vector(0x0C), sim::system_vector(0x0C));
}

TEST_F(CriticalError, AtTheStoppedSendingMessageLeavesStatusTwoAndThePortGivenBack) {
    pc.at(960 * MS, [&] { pc.wire_uart_irq(0, sim::Machine::UART_NOT_WIRED); });
    pc.dos.critical_error_at_write = 3;  // banner, success line, then the close's message

    EXPECT_EQ(pc.run({"MORVANTE", "1"}), 2);

    EXPECT_EQ(pc.dos.critical_error_answers, std::vector<uint8_t>{sim::CRITICAL_FAIL});
    EXPECT_EQ(pc.dos.console, BANNER + sent_line(1));
    expect_port_given_back(0);
}

}  // namespace
