// The formatter the product calls: Microsoft's dialect of printf (%I64d, %S, 32-bit %ld, %p
// without prefix) and _snprintf's truncation rule, on both targets.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr size_t kBufferSize = 64;
constexpr char kUntouched = '#';

struct FormatCase {
  const char* name;
  std::function<int(char*, size_t)> format;
  std::string expected;
};

// Wide test strings as the product writes them.
const WCHAR kWide[] = {'w', 'i', 'd', 'e', 0};

// The cases go through _vsnprintf from a helper of our own, so that the compiler's format
// checking, which does not know all of Microsoft's dialect, stays out of the way.
int Format(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = _vsnprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, MatchesMicrosoftDialect) {
  const FormatCase& c = GetParam();
  char buffer[kBufferSize + 1];
  std::memset(buffer, kUntouched, sizeof(buffer));
  const int n = c.format(buffer, kBufferSize);
  ASSERT_EQ(n, (int)c.expected.size());
  EXPECT_EQ(std::string(buffer, (size_t)n), c.expected);
  EXPECT_EQ(buffer[n], '\0');
  EXPECT_EQ(buffer[n + 1], kUntouched);
}

const FormatCase kFormatCases[] = {
    {"I64dMin", [](char* b, size_t n) { return Format(b, n, "%I64d", (__int64)INT64_MIN); },
     "-9223372036854775808"},
    {"I64dLarge", [](char* b, size_t n) { return Format(b, n, "%I64d", (__int64)1234567890123456789LL); },
     "1234567890123456789"},
    {"I64uMax", [](char* b, size_t n) { return Format(b, n, "%I64u", (UINT64)UINT64_MAX); },
     "18446744073709551615"},
    {"I64xBoth", [](char* b, size_t n) { return Format(b, n, "%I64x %I64X", 0x123456789ABCDEFull, 0xFEDCBA98ull); },
     "123456789abcdef FEDCBA98"},
    {"I64BetweenInts", [](char* b, size_t n) { return Format(b, n, "%d %I64d %d", 1, (__int64)-2, 3); }, "1 -2 3"},
    {"I32", [](char* b, size_t n) { return Format(b, n, "%I32d %I32u", (INT32)-5, (UINT32)4000000000u); },
     "-5 4000000000"},
    {"PointerSized", [](char* b, size_t n) { return Format(b, n, "%Id %Iu", (INT_PTR)-7, (SIZE_T)123456); },
     "-7 123456"},
    {"LongIs32Bit", [](char* b, size_t n) { return Format(b, n, "%ld %lu %lx", (LONG)-7, (ULONG)0xFFFFFFFFu, (DWORD)255); },
     "-7 4294967295 ff"},
    {"ShortAndChar", [](char* b, size_t n) { return Format(b, n, "%hd %hu", (short)-2, (unsigned short)65535); },
     "-2 65535"},
    {"WideStringS", [](char* b, size_t n) { return Format(b, n, "<%S>", kWide); }, "<wide>"},
    {"WideStringWs", [](char* b, size_t n) { return Format(b, n, "<%ws>", kWide); }, "<wide>"},
    {"WideStringPrecision", [](char* b, size_t n) { return Format(b, n, "<%.2S>", kWide); }, "<wi>"},
    {"WideStringWidth", [](char* b, size_t n) { return Format(b, n, "<%6S|%-6S>", kWide, kWide); },
     "<  wide|wide  >"},
    {"NarrowStringHs", [](char* b, size_t n) { return Format(b, n, "<%hs>", "narrow"); }, "<narrow>"},
    {"WideChar", [](char* b, size_t n) { return Format(b, n, "<%C%c>", (WCHAR)'W', 'n'); }, "<Wn>"},
    {"Percent", [](char* b, size_t n) { return Format(b, n, "100%% %d%%", 5); }, "100% 5%"},
    {"Widths", [](char* b, size_t n) { return Format(b, n, "[%5d|%-5d|%05d|%+d]", 42, 42, 42, 42); },
     "[   42|42   |00042|+42]"},
    {"StarWidthAndPrecision", [](char* b, size_t n) { return Format(b, n, "[%*d|%-*d|%.*s]", 4, 7, 3, 8, 2, "abc"); },
     "[   7|8  |ab]"},
    {"NegativeStarWidth", [](char* b, size_t n) { return Format(b, n, "[%*d]", -4, 7); }, "[7   ]"},
    {"Floats", [](char* b, size_t n) { return Format(b, n, "%.2f %08.3f %g", 3.14159, -2.5, 1000.0); },
     "3.14 -002.500 1000"},
    {"Hex", [](char* b, size_t n) { return Format(b, n, "%x %X %#x %o", 255u, 255u, 255u, 8u); }, "ff FF 0xff 10"},
    {"NarrowPrecision", [](char* b, size_t n) { return Format(b, n, "%.3s|%10.2s", "abcdef", "xyz"); },
     "abc|        xy"},
    {"NullString", [](char* b, size_t n) { return Format(b, n, "%s", (const char*)nullptr); }, "(null)"},
    {"NullWideString", [](char* b, size_t n) { return Format(b, n, "%S", (const WCHAR*)nullptr); }, "(null)"},
};

std::string FormatCaseName(const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, FormatTest, ::testing::ValuesIn(kFormatCases), FormatCaseName);

TEST(FormatTest, PointerHasFixedWidthUpperCaseDigits) {
  char buffer[kBufferSize];
  void* p = reinterpret_cast<void*>((uintptr_t)0xABC);
  const int n = _snprintf(buffer, sizeof(buffer), "%p", p);
  const std::string expected = std::string(2 * sizeof(void*) - 3, '0') + "ABC";
  ASSERT_EQ(n, (int)expected.size());
  EXPECT_EQ(std::string(buffer), expected);
}

// %S converts to the ANSI code page; natively that is UTF-8, surrogate pairs included.
TEST(FormatTest, WideStringBecomesUtf8) {
  if (GetACP() != CP_UTF8) GTEST_SKIP() << "the ANSI code page is " << GetACP();
  const WCHAR text[] = {0xE9, 0x20AC, 0xD83D, 0xDE00, 0};
  char buffer[kBufferSize];
  EXPECT_EQ(Format(buffer, sizeof(buffer), "%S|%.4S|%C", text, text, (WCHAR)0xE9), 15);
  // The precision counts bytes and cuts the UTF-8 text at a character boundary.
  EXPECT_STREQ(buffer, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80|\xC3\xA9|\xC3\xA9");
}

// _snprintf's documented rule: a text shorter than count is terminated; one of exactly count
// characters fills the buffer without a terminator and returns count; a longer one fills the
// buffer without a terminator and returns -1.
TEST(FormatTest, TruncationContract) {
  struct Row {
    size_t count;
    int result;
    const char* stored;
    bool terminated;
  } rows[] = {
      {7, 6, "abcdef", true},
      {6, 6, "abcdef", false},
      {5, -1, "abcde", false},
      {1, -1, "a", false},
      {0, -1, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    char buffer[16];
    std::memset(buffer, kUntouched, sizeof(buffer));
    EXPECT_EQ(_snprintf(buffer, row.count, "%s%s", "abc", "def"), row.result);
    const size_t stored = std::strlen(row.stored);
    EXPECT_EQ(std::string(buffer, stored), row.stored);
    EXPECT_EQ(buffer[stored], row.terminated ? '\0' : kUntouched);
    EXPECT_EQ(buffer[stored + 1], kUntouched);
  }
}

TEST(FormatTest, WsprintfFormatsIntoItsLimit) {
  char buffer[2048];
  EXPECT_EQ(wsprintfA(buffer, "%s=%d %S", "x", -12, kWide), 10);
  EXPECT_STREQ(buffer, "x=-12 wide");

  // At most 1024 bytes are written: 1023 characters and the terminator.
  const std::string longText(1500, 'z');
  std::memset(buffer, kUntouched, sizeof(buffer));
  const int n = wsprintfA(buffer, "%s", longText.c_str());
#ifndef _WIN32
  // The characters stored, as documented; Wine counts the terminator too.
  EXPECT_EQ(n, 1023);
#else
  (void)n;
#endif
  EXPECT_EQ(std::string(buffer), longText.substr(0, 1023));
  EXPECT_EQ(buffer[1024], kUntouched);
}

}  // namespace
