// BSTR: the documented layout (byte-length prefix, characters, 16-bit terminator) and lengths.
#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

typedef std::basic_string<OLECHAR> OleString;

OleString Ole(const char* text, size_t length) {
  OleString s;
  for (size_t i = 0; i < length; ++i) s += (OLECHAR)(unsigned char)text[i];
  return s;
}

DWORD PrefixOf(BSTR b) {
  DWORD prefix;
  std::memcpy(&prefix, reinterpret_cast<const BYTE*>(b) - sizeof(DWORD), sizeof(prefix));
  return prefix;
}

struct BstrCase {
  const char* name;
  OleString text;  // what SysAllocStringLen is given
};

void PrintTo(const BstrCase& c, std::ostream* os) { *os << c.name; }

class BstrTest : public ::testing::TestWithParam<BstrCase> {};

TEST_P(BstrTest, KeepsLengthPrefixAndTerminator) {
  const OleString& text = GetParam().text;
  BSTR b = SysAllocStringLen(text.data(), (UINT)text.size());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), (UINT)text.size());
  EXPECT_EQ(SysStringByteLen(b), (UINT)(text.size() * sizeof(OLECHAR)));
  EXPECT_EQ(PrefixOf(b), (DWORD)(text.size() * sizeof(OLECHAR)));
  EXPECT_EQ(OleString(b, text.size()), text);
  EXPECT_EQ(b[text.size()], 0);
  SysFreeString(b);
}

const BstrCase kBstrCases[] = {
    {"Empty", OleString()},
    {"Plain", Ole("Ostrel", 6)},
    {"EmbeddedZeros", Ole("a\0b\0\0c", 6)},
    {"LeadingZero", Ole("\0x", 2)},
    {"Long", OleString(5000, (OLECHAR)0x20AC)},
};

INSTANTIATE_TEST_SUITE_P(Cases, BstrTest, ::testing::ValuesIn(kBstrCases),
                         [](const ::testing::TestParamInfo<BstrCase>& i) { return std::string(i.param.name); });

TEST(BstrApiTest, SysAllocStringStopsAtTheTerminator) {
  const OLECHAR text[] = {'a', 'b', 'c', 0, 'd', 0};
  BSTR b = SysAllocString(text);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(OleString(b), Ole("abc", 3));
  SysFreeString(b);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

TEST(BstrApiTest, NullBstrIsEmpty) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(BstrApiTest, NullSourceAllocatesTheLength) {
  BSTR b = SysAllocStringLen(nullptr, 7);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 7u);
  EXPECT_EQ(b[7], 0);
  SysFreeString(b);
}

TEST(BstrApiTest, ByteLengthMayBeOdd) {
  BSTR b = SysAllocStringByteLen("abcde", 5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringByteLen(b), 5u);
  EXPECT_EQ(SysStringLen(b), 2u);
  EXPECT_EQ(std::memcmp(b, "abcde", 5), 0);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(b)[5], 0);
  SysFreeString(b);
}

TEST(BstrApiTest, ReallocationReplacesTheString) {
  BSTR b = SysAllocString(Ole("first", 5).c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysReAllocString(&b, Ole("second!", 7).c_str()), TRUE);
  EXPECT_EQ(SysStringLen(b), 7u);
  EXPECT_EQ(OleString(b), Ole("second!", 7));

  // The source may be the old string itself: the new one is built before the old one goes.
  EXPECT_EQ(SysReAllocStringLen(&b, b + 1, 3), TRUE);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(OleString(b), Ole("eco", 3));

  const OLECHAR zeros[] = {'x', 0, 'y'};
  EXPECT_EQ(SysReAllocStringLen(&b, zeros, 3), TRUE);
  EXPECT_EQ(OleString(b, 3), Ole("x\0y", 3));
  EXPECT_EQ(b[3], 0);
  SysFreeString(b);
}

}  // namespace
