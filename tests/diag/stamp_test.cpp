// The time-of-day stamp: carries, the one-time day wrap and the day-count form.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "diag/trace_stamp.h"

namespace {

struct StampCase {
  const char* name;
  WORD hour, minute, second, millisecond;
  ULONGLONG elapsedMs;
  const char* text;
};

const StampCase kStampCases[] = {
    {"FirstStamp", 9, 5, 7, 42, 0, "09:05:07.042: "},
    {"CarriesToTheHour", 10, 59, 59, 999, 1, "11:00:00.000: "},
    {"Midnight", 23, 59, 59, 900, 200, "00:00:00.100: "},
    {"SecondDayIsWrappedOnce", 23, 0, 0, 0, 26ull * 3600000, "+1d 01:00:00.000: "},
    {"ExactlyOneDayAfterWrap", 0, 0, 0, 0, 48ull * 3600000, "24:00:00.000: "},
    {"ManyDays", 12, 0, 0, 0, 0x7FFFFFFF, "+24d 08:31:23.647: "},
};

class TraceStampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(TraceStampTest, FormatsTheTimeOfDay) {
  const StampCase& c = GetParam();
  SYSTEMTIME base = {};
  base.wHour = c.hour;
  base.wMinute = c.minute;
  base.wSecond = c.second;
  base.wMilliseconds = c.millisecond;
  char text[32];
  int length = FormatTraceStamp(TraceStampValue(base, c.elapsedMs), text, sizeof(text));
  EXPECT_STREQ(text, c.text);
  EXPECT_EQ(length, (int)strlen(c.text));
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceStampTest, ::testing::ValuesIn(kStampCases),
                         [](const ::testing::TestParamInfo<StampCase>& i) { return std::string(i.param.name); });

TEST(TraceStampTest, SmallBufferIsCut) {
  char text[6];
  EXPECT_EQ(FormatTraceStamp(3600000, text, sizeof(text)), 5);
  EXPECT_STREQ(text, "01:00");
}

}  // namespace
