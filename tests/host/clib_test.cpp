// The C library layer: formatted output in text mode, "%d" conversion, and
// naming a word by its beginning as the tools' long options are named.
#include <string>

#include "clib/clib.h"
#include "tests/host/sim_fixture.h"

namespace {

class Printf : public SimPc {};

TEST_F(Printf, TranslatesEveryLineFeedToCrLf) {
    EXPECT_EQ(clib::printf("\nab\n\ncd"), 7);
    EXPECT_EQ(pc.dos.console, "\r\nab\r\n\r\ncd");
}

TEST_F(Printf, FormatsSixteenBitDecimalsAtTheirLimits) {
    clib::printf("%d|%d|%d|%d|%d", 0, 7, -1, 32767, -32768);
    EXPECT_EQ(pc.dos.console, "0|7|-1|32767|-32768");
}

TEST_F(Printf, FormatsStringsAndPercent) {
    clib::printf("%s %%d", "/dev/ttyS0");
    EXPECT_EQ(pc.dos.console, "/dev/ttyS0 %d");
}

TEST_F(Printf, WritesTextLongerThanItsBufferWholeBeforeReturning) {
    const std::string line(150, 'z');
    clib::printf("%s\n", line.c_str());
    EXPECT_EQ(pc.dos.console, line + "\r\n");
}

struct Scan {
    const char* name;
    const char* text;
    int result;
    int16_t value;  // meaningful when result is 1
};

class ScanDecimal : public ::testing::TestWithParam<Scan> {};

TEST_P(ScanDecimal, ReadsSignAndDigitsUpToFirstNonDigit) {
    const Scan& s = GetParam();
    int16_t value = 1234;
    EXPECT_EQ(clib::sscanf(s.text, "%d", &value), s.result) << s.text;
    EXPECT_EQ(value, s.result == 1 ? s.value : 1234) << s.text;
}

INSTANTIATE_TEST_SUITE_P(Texts, ScanDecimal,
                         ::testing::Values(Scan{"Digit", "2", 1, 2}, Scan{"BlanksAndTabFirst", "  \t 12", 1, 12},
                                           Scan{"PlusSign", "+2", 1, 2}, Scan{"MinusSign", "-1", 1, -1},
                                           Scan{"LeadingZero", "04", 1, 4}, Scan{"DigitThenLetter", "3x", 1, 3},
                                           Scan{"DecimalPoint", "1.5", 1, 1}, Scan{"HexPrefix", "0x2", 1, 0},
                                           Scan{"Largest", "32767", 1, 32767}, Scan{"Smallest", "-32768", 1, -32768},
                                           // Beyond 16 bits: clamped, never wrapped (65537 must not become 1).
                                           Scan{"OneAboveLargest", "32768", 1, 32767},
                                           Scan{"Wraps16BitsToOne", "65537", 1, 32767},
                                           Scan{"OneBelowSmallest", "-32769", 1, -32768},
                                           Scan{"ElevenDigits", "99999999999", 1, 32767},
                                           // Nothing to convert.
                                           Scan{"LetterFirst", "COM1", 0, 0}, Scan{"LoneMinus", "-", 0, 0},
                                           Scan{"SignThenLetter", "+x", 0, 0}, Scan{"SignThenBlank", "- 1", 0, 0},
                                           Scan{"Empty", "", -1, 0}, Scan{"BlanksOnly", "   ", -1, 0}),
                         CaseName());

struct Named {
    const char* name;
    const char* text;
    int word;  // the index word_named gives
};

class WordNamed : public ::testing::TestWithParam<Named> {};

// Words of the test's own: some begin alike, and one is the beginning of
// another, as the program's three long options do not.
const char* const WORDS[] = {"line", "list", "listen", "version"};

TEST_P(WordNamed, TakesTheWholeWordOrTheOneItBegins) {
    const Named& n = GetParam();
    EXPECT_EQ(clib::word_named(n.text, WORDS, 4), n.word) << n.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WordNamed,
    ::testing::Values(Named{"WholeWord", "line", 0}, Named{"WholeWordThatBeginsAnother", "list", 1},
                      Named{"BeginningOfOneAlone", "liste", 2}, Named{"OneLetterOfOneAlone", "v", 3},
                      Named{"BeginningOfOneBesideOthers", "lin", 0},
                      Named{"BeginningOfTwo", "lis", clib::SEVERAL_WORDS},
                      Named{"BeginningOfThree", "li", clib::SEVERAL_WORDS},
                      Named{"OneLetterOfThree", "l", clib::SEVERAL_WORDS},
                      Named{"LongerThanEvery", "listens", clib::NO_WORD}, Named{"OtherCase", "List", clib::NO_WORD},
                      Named{"NoneBegins", "x", clib::NO_WORD}, Named{"Empty", "", clib::NO_WORD}),
    CaseName());

}  // namespace
