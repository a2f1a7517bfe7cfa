// Base64 coder: RFC 4648 texts, the 72-character lines, output into the caller's space or the
// coder's own buffer, and the decoding's stop rules.
#include "settings/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/guarded_buffer.h"

namespace {

using XRCommon::CXRBase64Encoder;

std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

std::vector<BYTE> Pattern(size_t n) {
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i * 37 + 11);
  return v;
}

// A complete encoding into the coder's own buffer.
std::string EncodeAll(CXRBase64Encoder& coder, const std::vector<BYTE>& bytes) {
  coder.Encode(bytes.data(), static_cast<LONG>(bytes.size()), nullptr, 0);
  coder.Finish(nullptr, 0);
  std::string text(static_cast<size_t>(coder.GetSize()), '\0');
  if (text.empty()) return text;  // nothing was collected: there is no own buffer
  EXPECT_EQ(static_cast<LONG>(text.size()), coder.TakeOutput(&text[0], static_cast<LONG>(text.size())));
  return text;
}

std::vector<BYTE> DecodeAll(const std::string& text) {
  CXRBase64Encoder coder;
  std::vector<BYTE> out(static_cast<size_t>(CXRBase64Encoder::GetDecodedCapacity(static_cast<LONG>(text.size()))));
  const LONG n = coder.Decode(text.data(), static_cast<LONG>(text.size()), out.data(), static_cast<LONG>(out.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

struct Rfc4648Case {
  const char* name;
  const char* bytes;
  const char* text;
};

const Rfc4648Case kRfc4648Cases[] = {
    {"Empty", "", ""},        {"F", "f", "Zg=="},           {"Fo", "fo", "Zm8="},
    {"Foo", "foo", "Zm9v"},   {"Foob", "foob", "Zm9vYg=="}, {"Fooba", "fooba", "Zm9vYmE="},
    {"Foobar", "foobar", "Zm9vYmFy"}, {"Abc", "abc", "YWJj"},
};

void PrintTo(const Rfc4648Case& c, std::ostream* os) { *os << c.name; }

class Base64Rfc4648Test : public testing::TestWithParam<Rfc4648Case> {};

TEST_P(Base64Rfc4648Test, EncodesAndDecodesTheStandardVectors) {
  CXRBase64Encoder coder;
  EXPECT_EQ(GetParam().text, EncodeAll(coder, Bytes(GetParam().bytes)));
  EXPECT_EQ(Bytes(GetParam().bytes), DecodeAll(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Vectors, Base64Rfc4648Test, testing::ValuesIn(kRfc4648Cases),
                         [](const testing::TestParamInfo<Rfc4648Case>& i) { return std::string(i.param.name); });

TEST(Base64Test, LengthsFollowTheFormulas) {
  EXPECT_EQ(0, CXRBase64Encoder::GetEncodedLength(0));
  EXPECT_EQ(4, CXRBase64Encoder::GetEncodedLength(1));
  EXPECT_EQ(4, CXRBase64Encoder::GetEncodedLength(3));
  EXPECT_EQ(8, CXRBase64Encoder::GetEncodedLength(4));
  EXPECT_EQ(136, CXRBase64Encoder::GetEncodedLength(100));
  EXPECT_EQ(3, CXRBase64Encoder::GetDecodedCapacity(1));
  EXPECT_EQ(3, CXRBase64Encoder::GetDecodedCapacity(4));
  EXPECT_EQ(6, CXRBase64Encoder::GetDecodedCapacity(5));
  EXPECT_EQ(105, CXRBase64Encoder::GetDecodedCapacity(137));
}

TEST(Base64Test, FiftyFourBytesFillOneLineAndEndWithALineFeed) {
  CXRBase64Encoder coder;
  const std::string text = EncodeAll(coder, Pattern(54));
  ASSERT_EQ(73u, text.size());
  EXPECT_EQ(72u, text.find('\n'));
  EXPECT_EQ(73, coder.GetEncodedSize(54));
}

TEST(Base64Test, HundredBytesBreakAfterTheSeventySecondCharacter) {
  CXRBase64Encoder coder;
  const std::string text = EncodeAll(coder, Pattern(100));
  ASSERT_EQ(137u, text.size());
  EXPECT_EQ('\n', text[72]);
  EXPECT_EQ(std::string::npos, text.find('\n', 73));
  EXPECT_EQ("==", text.substr(135, 2));
  EXPECT_EQ(137, coder.GetEncodedSize(100));
  EXPECT_EQ(Pattern(100), DecodeAll(text));
}

TEST(Base64Test, LongBlocksBreakEveryLineAndRoundTrip) {
  for (size_t n : {107u, 108u, 109u, 1000u, 5000u}) {
    CXRBase64Encoder coder;
    const std::string text = EncodeAll(coder, Pattern(n));
    EXPECT_EQ(coder.GetEncodedSize(static_cast<LONG>(n)), static_cast<LONGLONG>(text.size())) << n;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_EQ(72u, end - start) << n;
    EXPECT_LE(text.size() - start, 72u) << n;
    EXPECT_EQ(Pattern(n), DecodeAll(text)) << n;
  }
}

TEST(Base64Test, CarriageReturnFormAndFinalBreak) {
  CXRBase64Encoder coder;
  coder.SetCrLf(true);
  coder.SetFinalBreak(true);
  const std::string text = EncodeAll(coder, Pattern(57));  // one full line and one group
  EXPECT_EQ(72u + 2 + 4 + 2, text.size());
  EXPECT_EQ("\r\n", text.substr(72, 2));
  EXPECT_EQ("\r\n", text.substr(text.size() - 2));
  EXPECT_EQ(static_cast<LONGLONG>(text.size()), coder.GetEncodedSize(57));
  EXPECT_EQ(Pattern(57), DecodeAll(text));
}

TEST(Base64Test, OwnBufferGrowsInStepsOf1240Bytes) {
  CXRBase64Encoder coder;
  const std::vector<BYTE> bytes = Pattern(3);
  coder.Encode(bytes.data(), 3, nullptr, 0);
  EXPECT_EQ(4, coder.GetSize());
  EXPECT_EQ(CXRBase64Encoder::kGrowthStep, coder.GetCapacity());
  const std::vector<BYTE> more = Pattern(1000);
  coder.Encode(more.data(), 1000, nullptr, 0);
  EXPECT_EQ(2 * CXRBase64Encoder::kGrowthStep, coder.GetCapacity());
}

TEST(Base64Test, EncodingStopsWhenTheCallersOutputIsFullAndContinues) {
  const std::vector<BYTE> bytes = Pattern(100);
  CXRBase64Encoder whole;
  const std::string expected = EncodeAll(whole, bytes);

  CXRBase64Encoder coder;
  lvp_test::GuardedBuffer first(50);
  const LONG n1 = coder.Encode(bytes.data(), 100, reinterpret_cast<char*>(first.data()), 50);
  EXPECT_TRUE(first.Intact());
  const LONG taken = coder.GetInputPosition();
  EXPECT_LT(taken, 100);
  EXPECT_GE(n1, 48);
  char rest[200];
  const LONG n2 = coder.Encode(bytes.data() + taken, 100 - taken, rest, sizeof(rest));
  const LONG n3 = coder.Finish(rest + n2, static_cast<LONG>(sizeof(rest)) - n2);
  EXPECT_EQ(expected, std::string(reinterpret_cast<char*>(first.data()), static_cast<size_t>(n1)) +
                          std::string(rest, static_cast<size_t>(n2 + n3)));
}

TEST(Base64Test, FinishWithoutRoomWritesNothing) {
  CXRBase64Encoder coder;
  const BYTE one = 0x41;
  char out[8] = {};
  EXPECT_EQ(1, coder.Encode(&one, 1, out, sizeof(out)));
  char tail[2] = {'#', '#'};
  EXPECT_EQ(-1, coder.Finish(tail, 2));
  EXPECT_EQ('#', tail[0]);
  EXPECT_EQ(3, coder.Finish(out + 1, 7));
  EXPECT_EQ("QQ==", std::string(out, 4));
}

struct DecodeCase {
  const char* name;
  const char* text;
  const char* bytes;
};

const DecodeCase kDecodeCases[] = {
    {"SpaceInside", "YW Jj", "abc"},
    {"Whitespace", "\tY\nW\fJ\rj ", "abc"},
    {"AsteriskStops", "YWJj*YWJj", "abc"},
    {"PadStops", "YQ==YWJj", "a"},
    {"ZeroStops", "YWJj\0YWJj", "abc"},
    {"HighByteStops", "YWJj\xC3YWJj", "abc"},
    {"OneValueGroupIsDropped", "YWJjY", "abc"},
    {"TwoValueGroup", "YWJjYQ", "abca"},
    {"ThreeValueGroup", "YWJjYWI", "abcab"},
    {"StopInsideAGroup", "YW*Jj", "a"},
    {"LeadingStop", "-YWJj", ""},
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Base64DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTest, FollowsTheStopRules) {
  const DecodeCase& c = GetParam();
  // The cases' texts may hold a zero: their length is that of the literal up to "YWJj"'s end.
  size_t length = std::strlen(c.text);
  if (std::string(c.name) == "ZeroStops") length = 9;
  EXPECT_EQ(Bytes(c.bytes), DecodeAll(std::string(c.text, length)));
}

INSTANTIATE_TEST_SUITE_P(Texts, Base64DecodeTest, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& i) { return std::string(i.param.name); });

TEST(Base64Test, DecodingIntoTooSmallAnOutputWritesNothing) {
  CXRBase64Encoder coder;
  const std::string text = "YWJjYWJj";  // needs 6 bytes of room
  lvp_test::GuardedBuffer out(5, 0x11);
  EXPECT_EQ(0, coder.Decode(text.data(), 8, out.data(), 5));
  EXPECT_TRUE(out.Intact());
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(0x11, out.data()[i]);
  lvp_test::GuardedBuffer exact(6);
  EXPECT_EQ(6, coder.Decode(text.data(), 8, exact.data(), 6));
  EXPECT_TRUE(exact.Intact());
  EXPECT_EQ(0, std::memcmp(exact.data(), "abcabc", 6));
}

TEST(Base64Test, DecodingCollectsInTheOwnBufferAcrossCalls) {
  CXRBase64Encoder coder;
  EXPECT_EQ(3, coder.Decode("YWJj", 4, nullptr, 0));
  EXPECT_EQ(2, coder.Decode("ZGU=", 4, nullptr, 0));
  EXPECT_EQ(CXRBase64Encoder::kGrowthStep, coder.GetCapacity());
  BYTE out[5];
  EXPECT_EQ(-1, coder.TakeOutput(out, 4));
  EXPECT_EQ(5, coder.TakeOutput(out, 5));
  EXPECT_EQ(0, std::memcmp(out, "abcde", 5));
  EXPECT_EQ(0, coder.GetSize());
}

TEST(Base64Test, TakeOutputWithoutAnOwnBufferFails) {
  CXRBase64Encoder coder;
  char out[4];
  EXPECT_EQ(-1, coder.TakeOutput(out, 4));
}

}  // namespace
