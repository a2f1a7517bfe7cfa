#include <windows.h>

#include <climits>

#include <gtest/gtest.h>

namespace {

struct MulDivCase {
  const char* name;
  int number, numerator, denominator, expected;
};

void PrintTo(const MulDivCase& c, std::ostream* os) { *os << c.name; }

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsHalvesAwayFromZero) {
  const MulDivCase& c = GetParam();
  EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected);
}

const MulDivCase kMulDivCases[] = {
    {"Exact", 6, 4, 3, 8},
    {"HalfUp", 5, 1, 2, 3},
    {"HalfAwayNegative", -5, 1, 2, -3},
    {"NegativeDivisor", 5, 1, -2, -3},
    {"BothNegative", -5, 1, -2, 3},
    {"BelowHalf", 7, 1, 3, 2},
    {"AboveHalf", 8, 1, 3, 3},
    {"SixteenByNine", 480, 16, 9, 853},
    {"WideProduct", 2000000000, 3, 4, 1500000000},
    {"ZeroDivisor", 1, 1, 0, -1},
    {"Overflow", INT_MAX, 2, 1, -1},
    {"NegativeOverflow", INT_MIN, 2, 1, -1},
    {"MinIsOverflow", INT_MIN, 1, 1, -1},  // as the Windows target does
    {"BitRateOfZeroTime", 460800, 80000000, 0, -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, MulDivTest, ::testing::ValuesIn(kMulDivCases),
                         [](const ::testing::TestParamInfo<MulDivCase>& i) { return std::string(i.param.name); });

}  // namespace
