// Code-page conversions: the documented contract of MultiByteToWideChar and WideCharToMultiByte
// (terminator counting, measuring, too small a buffer, ill-formed input) over UTF-8.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr DWORD kOk = 0;

typedef std::basic_string<WCHAR> WString;

struct ToWideCase {
  const char* name;
  std::string input;
  bool terminated;  // pass -1 as the length: the terminator is converted and counted
  DWORD flags;
  WString expected;  // with the terminator when terminated
  DWORD error;              // kOk, or the last error of a failing call
};

struct ToNarrowCase {
  const char* name;
  WString input;
  bool terminated;
  DWORD flags;
  std::string expected;
  DWORD error;
};

void PrintTo(const ToWideCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const ToNarrowCase& c, std::ostream* os) { *os << c.name; }

int ToWide(const ToWideCase& c, UINT codePage, WCHAR* dst, int dstLen) {
  return MultiByteToWideChar(codePage, c.flags, c.input.c_str(), c.terminated ? -1 : (int)c.input.size(), dst,
                             dstLen);
}

int ToNarrow(const ToNarrowCase& c, UINT codePage, CHAR* dst, int dstLen) {
  return WideCharToMultiByte(codePage, c.flags, c.input.c_str(),
                             c.terminated ? -1 : (int)c.input.size(), dst, dstLen, nullptr, nullptr);
}

// Every row checks the whole buffer contract: measuring with a length of 0, converting into a
// buffer of exactly the measured size (nothing written beyond it), and failing one unit short.
template <typename Case, typename Char, typename Convert>
void CheckContract(const Case& c, UINT codePage, const std::basic_string<Char>& expected, Convert convert) {
  SetLastError(kOk);
  const int needed = convert(c, codePage, nullptr, 0);
  if (c.error != kOk) {
    EXPECT_EQ(needed, 0);
    EXPECT_EQ(GetLastError(), c.error);
    return;
  }
  ASSERT_EQ(needed, (int)expected.size());

  std::vector<Char> out(expected.size() + 1, (Char)0x5A);
  EXPECT_EQ(convert(c, codePage, out.data(), needed), needed);
  EXPECT_EQ(std::basic_string<Char>(out.data(), (size_t)needed), expected);
  EXPECT_EQ(out[(size_t)needed], (Char)0x5A) << "wrote past the given length";

  if (needed == 1) return;  // one short would be 0, which measures
#ifdef _WIN32
  // Wine stores half of a surrogate pair that does not fit and reports success.
  if (std::is_same<Char, WCHAR>::value && expected[(size_t)needed - 1] >= 0xDC00 &&
      expected[(size_t)needed - 1] <= 0xDFFF)
    return;
#endif
  SetLastError(kOk);
  EXPECT_EQ(convert(c, codePage, out.data(), needed - 1), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}

const ToWideCase kToWideCases[] = {
    {"Ascii", "abc", false, 0, OLESTR("abc"), kOk},
    {"AsciiTerminated", "abc", true, 0, WString(OLESTR("abc"), 4), kOk},
    {"EmptyTerminated", "", true, 0, WString(1, (WCHAR)0), kOk},
    {"EmbeddedZero", std::string("a\0b", 3), false, 0, WString(OLESTR("a\0b"), 3), kOk},
    {"TwoByte", "\xC3\xA9", false, 0, OLESTR("\u00E9"), kOk},
    {"ThreeByte", "\xE2\x82\xAC", false, 0, OLESTR("\u20AC"), kOk},
    {"FourByteIsSurrogatePair", "\xF0\x9F\x98\x80", false, 0, OLESTR("\xD83D\xDE00"), kOk},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", false, 0, OLESTR("\xDBFF\xDFFF"), kOk},
    {"Mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", true, 0, WString(OLESTR("a\u00E9\u20AC\xD83D\xDE00z"), 7),
     kOk},
    {"ValidWithStrictFlag", "\xC3\xA9t\xC3\xA9", false, MB_ERR_INVALID_CHARS, OLESTR("\u00E9t\u00E9"), kOk},
    {"StrayContinuation", "a\x80z", false, 0, OLESTR("a\uFFFDz"), kOk},
    {"InvalidByte", "a\xFFz", false, 0, OLESTR("a\uFFFDz"), kOk},
    {"OverlongSlash", "\xC0\xAF", false, 0, OLESTR("\uFFFD\uFFFD"), kOk},
    {"TruncatedAtEnd", "a\xE2\x82", false, 0, OLESTR("a\uFFFD"), kOk},
    {"TruncatedBeforeAscii", "\xE2\x82z", false, 0, OLESTR("\uFFFDz"), kOk},
    {"StrictStrayContinuation", "a\x80z", false, MB_ERR_INVALID_CHARS, OLESTR(""), ERROR_NO_UNICODE_TRANSLATION},
    {"StrictOverlong", "\xC0\xAF", false, MB_ERR_INVALID_CHARS, OLESTR(""), ERROR_NO_UNICODE_TRANSLATION},
    {"StrictEncodedSurrogate", "\xED\xA0\x80", false, MB_ERR_INVALID_CHARS, OLESTR(""), ERROR_NO_UNICODE_TRANSLATION},
    {"StrictAboveHighest", "\xF4\x90\x80\x80", false, MB_ERR_INVALID_CHARS, OLESTR(""), ERROR_NO_UNICODE_TRANSLATION},
    {"StrictTruncated", "a\xF0\x9F\x98", true, MB_ERR_INVALID_CHARS, OLESTR(""), ERROR_NO_UNICODE_TRANSLATION},
    {"EmptyExplicitLength", "", false, 0, OLESTR(""), ERROR_INVALID_PARAMETER},
    {"UnknownFlag", "abc", false, 0x40000000, OLESTR(""), ERROR_INVALID_FLAGS},
};

const ToNarrowCase kToNarrowCases[] = {
    {"Ascii", OLESTR("abc"), false, 0, "abc", kOk},
    {"AsciiTerminated", OLESTR("abc"), true, 0, std::string("abc", 4), kOk},
    {"EmbeddedZero", WString(OLESTR("a\0b"), 3), false, 0, std::string("a\0b", 3), kOk},
    {"TwoByte", OLESTR("\u00E9"), false, 0, "\xC3\xA9", kOk},
    {"ThreeByte", OLESTR("\u20AC"), false, 0, "\xE2\x82\xAC", kOk},
    {"SurrogatePair", OLESTR("\xD83D\xDE00"), false, 0, "\xF0\x9F\x98\x80", kOk},
    {"HighestCodePoint", OLESTR("\xDBFF\xDFFF"), true, 0, std::string("\xF4\x8F\xBF\xBF", 5), kOk},
    {"LoneHigh", OLESTR("a\xD800z"), false, 0, "a\xEF\xBF\xBDz", kOk},
    {"LoneLow", OLESTR("a\xDC00z"), false, 0, "a\xEF\xBF\xBDz", kOk},
    {"HighAtEnd", OLESTR("a\xD83D"), false, 0, "a\xEF\xBF\xBD", kOk},
    {"SwappedPair", OLESTR("\xDE00\xD83D"), false, 0, "\xEF\xBF\xBD\xEF\xBF\xBD", kOk},
    {"StrictValid", OLESTR("\u00E9\xD83D\xDE00"), false, WC_ERR_INVALID_CHARS, "\xC3\xA9\xF0\x9F\x98\x80", kOk},
    {"StrictLoneHigh", OLESTR("a\xD800z"), false, WC_ERR_INVALID_CHARS, "", ERROR_NO_UNICODE_TRANSLATION},
    {"StrictLoneLow", OLESTR("\xDC00"), true, WC_ERR_INVALID_CHARS, "", ERROR_NO_UNICODE_TRANSLATION},
    {"EmptyExplicitLength", OLESTR(""), false, 0, "", ERROR_INVALID_PARAMETER},
    {"UnknownFlag", OLESTR("abc"), false, 0x40000000, "", ERROR_INVALID_FLAGS},
};

class ToWideTest : public ::testing::TestWithParam<ToWideCase> {};
class ToNarrowTest : public ::testing::TestWithParam<ToNarrowCase> {};

// CP_UTF8, and natively the ANSI code page and its alias, which are UTF-8 there and convert
// exactly as CP_UTF8 does. Under Wine the ANSI code page is a legacy one.
std::vector<UINT> Utf8CodePages() {
  if (GetACP() != CP_UTF8) return {CP_UTF8};
  return {CP_UTF8, CP_ACP, CP_THREAD_ACP};
}

TEST_P(ToWideTest, Utf8) {
  for (UINT cp : Utf8CodePages()) {
    SCOPED_TRACE(cp);
    CheckContract(GetParam(), cp, GetParam().expected, ToWide);
  }
}

TEST_P(ToNarrowTest, Utf8) {
  for (UINT cp : Utf8CodePages()) {
    SCOPED_TRACE(cp);
    CheckContract(GetParam(), cp, GetParam().expected, ToNarrow);
  }
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ToWideTest, ::testing::ValuesIn(kToWideCases), CaseName<ToWideCase>);
INSTANTIATE_TEST_SUITE_P(Cases, ToNarrowTest, ::testing::ValuesIn(kToNarrowCases), CaseName<ToNarrowCase>);

TEST(CodePageTest, RejectsBadArguments) {
  WCHAR wide[8];
  CHAR narrow[8];
  const WCHAR source[] = {'a', 0};
  struct Call {
    const char* name;
    int result;
    DWORD error;
  };
  auto call = [](const char* name, int result) { return Call{name, result, GetLastError()}; };
  const Call calls[] = {
      call("null source", MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 8)),
      call("null destination", MultiByteToWideChar(CP_UTF8, 0, "a", -1, nullptr, 8)),
      call("negative destination", MultiByteToWideChar(CP_UTF8, 0, "a", -1, wide, -1)),
      call("wide null source", WideCharToMultiByte(CP_UTF8, 0, nullptr, -1, narrow, 8, nullptr, nullptr)),
      call("wide null destination", WideCharToMultiByte(CP_UTF8, 0, source, -1, nullptr, 8, nullptr, nullptr)),
#ifndef _WIN32
      // CP_UTF8 has no default character, as documented; Wine takes one all the same.
      call("default char", WideCharToMultiByte(CP_UTF8, 0, source, -1, narrow, 8, "?", nullptr)),
#endif
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.error, (DWORD)ERROR_INVALID_PARAMETER);
  }
}

#ifndef _WIN32
// Only the native layer fixes the ANSI code page; Windows takes it from the system locale.
TEST(CodePageTest, AnsiCodePageIsUtf8) { EXPECT_EQ(GetACP(), (UINT)CP_UTF8); }
#endif

}  // namespace
