// Frame rate texts: what is read and what is refused, and the durations of rates.
#include "convert/frame_rate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Refused cases carry 0 in both terms, but the test never compares those zeros.
struct ParseCase {
  const char* name;
  const char* text;
  bool ok;
  LONG num;
  LONG den;
};

// A decimal becomes a fraction over a power of ten in lowest terms: 23.976 is 23976/1000, which
// divided by 8 gives 2997/125. A rational keeps its terms as written, so 50/2 stays. Each term may
// reach 2147483647, the largest LONG.
const ParseCase kParseCases[] = {
    {"Ntsc", "30000/1001", true, 30000, 1001},
    {"Colon", "30000:1001", true, 30000, 1001},
    {"Whole", "25", true, 25, 1},
    {"DecimalStaysExact", "29.97", true, 2997, 100},
    {"DecimalReduced", "23.976", true, 2997, 125},
    {"TrailingZeros", "25.000", true, 25, 1},
    {"Blanks", "  60000/1001 ", true, 60000, 1001},
    {"UnreducedRationalKept", "50/2", true, 50, 2},
    {"LargestTerm", "2147483647/1", true, 0x7FFFFFFF, 1},
    {"Empty", "", false, 0, 0},
    {"Zero", "0", false, 0, 0},
    {"ZeroDenominator", "25/0", false, 0, 0},
    {"Negative", "-25", false, 0, 0},
    {"NoDenominator", "25/", false, 0, 0},
    {"NoFraction", "25.", false, 0, 0},
    {"Words", "fast", false, 0, 0},
    {"TrailingText", "25fps", false, 0, 0},
    {"TermTooLarge", "2147483648", false, 0, 0},
    {"DenominatorTooLarge", "1/2147483648", false, 0, 0},
    {"TooManyDecimals", "29.9700000001", false, 0, 0},
    {"DecimalDenominator", "30000/1001.5", false, 0, 0},
    {"InnerBlank", "30000 / 1001", false, 0, 0},
};

class FrameRateParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FrameRateParseTest, ReadsOrRefuses) {
  const ParseCase& c = GetParam();
  // No case expects -7, so finding it afterwards shows that a refused text left both outputs
  // untouched.
  LONG num = -7, den = -7;
  EXPECT_EQ(c.ok, ParseFrameRate(c.text, &num, &den));
  EXPECT_EQ(c.ok ? c.num : -7, num);
  EXPECT_EQ(c.ok ? c.den : -7, den);
}

// The name field becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Texts, FrameRateParseTest, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(FrameRateTest, NullArgumentsAreRefused) {
  LONG num = 0, den = 0;
  EXPECT_FALSE(ParseFrameRate(nullptr, &num, &den));
  // The text is valid here, so only the null output can cause the refusal.
  EXPECT_FALSE(ParseFrameRate("25", nullptr, &den));
  EXPECT_FALSE(ParseFrameRate("25", &num, nullptr));
}

TEST(FrameRateTest, FormatsWholeRatesBareAndOthersAsGiven) {
  char text[32];
  FormatFrameRate(25, 1, text, sizeof text);
  EXPECT_STREQ("25", text);
  FormatFrameRate(30000, 1001, text, sizeof text);
  EXPECT_STREQ("30000/1001", text);
  FormatFrameRate(0, 1, text, sizeof text);
  EXPECT_STREQ("", text);
  // What fits, terminated.
  char small[4];
  FormatFrameRate(30000, 1001, small, sizeof small);
  EXPECT_STREQ("300", small);
}

TEST(FrameRateTest, DurationsRoundToTheNearest) {
  // Durations count 100 ns units: 10000000 * 1001 / 30000 is 333666.67, which rounds up.
  EXPECT_EQ(333667, FrameDurationOfRate(30000, 1001));
  EXPECT_EQ(400000, FrameDurationOfRate(25, 1));
  // The 100 ns grid cannot tell 29.97 from 30000/1001; the rational can.
  EXPECT_EQ(333667, FrameDurationOfRate(2997, 100));
  // The quotient is about 0.005, yet a valid rate yields at least 1, which keeps 0 for rates with
  // a zero term.
  EXPECT_EQ(1, FrameDurationOfRate(0x7FFFFFFF, 1));
  EXPECT_EQ(0, FrameDurationOfRate(0, 1));
  EXPECT_EQ(0, FrameDurationOfRate(25, 0));
}

}  // namespace
