// The stream backend: the bytes of the binary settings format, both string forms, and strings
// bounded by the caller's storage.
#include "settings/stream_persistence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/com_ptr.h"
#include "tests/support/settings_test_util.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/settings_sample.h"

namespace {

using namespace XRCommon;

std::vector<BYTE> B(std::initializer_list<int> bytes) {
  std::vector<BYTE> v;
  for (int b : bytes) v.push_back(static_cast<BYTE>(b));
  return v;
}

// One backend over a fresh stream (or one holding bytes), alive for the test.
class StreamBackendTest : public testing::Test {
 protected:
  void Over(const std::vector<BYTE>& bytes) {
    if (m_backend != nullptr) m_backend->Release();
    m_stream = CXRComPtr<IStream>(lvp_test::StreamOf(bytes));
    m_backend = new CXRStreamPersistence(m_stream.Get());
    m_backend->AddRef();
  }
  void SetUp() override { Over({}); }
  void TearDown() override { m_backend->Release(); }
  std::vector<BYTE> Written() { return lvp_test::StreamBytes(m_stream.Get()); }

  CXRComPtr<IStream> m_stream;
  CXRStreamPersistence* m_backend = nullptr;
};

TEST_F(StreamBackendTest, StringAbcIsWrittenInTheWideForm) {
  ASSERT_EQ(S_OK, m_backend->WriteValue("abc", 4, "Name", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_EQ(B({0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0}), Written());
}

TEST_F(StreamBackendTest, EmptyAndNullStringsAreACountOfZero) {
  ASSERT_EQ(S_OK, m_backend->WriteValue("", 1, "a", XR_VALUE_STRING, VT_EMPTY));
  ASSERT_EQ(S_OK, m_backend->WriteValue(nullptr, 0, "b", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_EQ(B({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), Written());
}

TEST_F(StreamBackendTest, NonAsciiStringsAreStoredAsUtf16) {
  const std::string text = lvp_test::AnsiOf(OLESTR("K\u00e4se \u20ac"));
  ASSERT_EQ(S_OK, m_backend->WriteValue(text.c_str(), 64, "a", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_EQ(B({0xFF, 0xFF, 0xFF, 0xFF, 6, 0, 0, 0, 'K', 0, 0xE4, 0, 's', 0, 'e', 0, ' ', 0, 0xAC, 0x20}), Written());
  Over(Written());
  char read[16];
  ASSERT_EQ(S_OK, m_backend->ReadValue(read, sizeof(read), "a", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_EQ(text, read);
}

TEST_F(StreamBackendTest, ScalarsAndBlocksAreTheirBytes) {
  const LONG value = 0x01020304;
  const BYTE block[3] = {9, 8, 7};
  ASSERT_EQ(S_OK, m_backend->WriteValue(&value, sizeof(value), "v", XR_VALUE_SCALAR, VT_I4));
  ASSERT_EQ(S_OK, m_backend->WriteValue(block, sizeof(block), "b", XR_VALUE_BINARY, VT_EMPTY));
  EXPECT_EQ(B({4, 3, 2, 1, 9, 8, 7}), Written());
}

TEST_F(StreamBackendTest, OlderFormIsRead) {
  Over(B({0x02, 0, 0, 0, 0x68, 0x69}));
  char read[8];
  std::memset(read, '#', sizeof(read));
  ASSERT_EQ(S_OK, m_backend->ReadValue(read, sizeof(read), "s", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_STREQ("hi", read);
  EXPECT_EQ('#', read[3]);
}

struct BoundCase {
  const char* name;
  std::vector<BYTE> stream;
  LONG size;      // the caller's storage
  HRESULT result;
  const char* text;  // what a successful read stores
};

const BoundCase kBoundCases[] = {
    {"OlderFormFitsExactly", B({3, 0, 0, 0, 'a', 'b', 'c'}), 4, S_OK, "abc"},
    {"OlderFormOneTooLong", B({4, 0, 0, 0, 'a', 'b', 'c', 'd'}), 4, E_FAIL, nullptr},
    {"OlderFormNegativeCount", B({0xFE, 0xFF, 0xFF, 0xFF, 'a'}), 8, E_FAIL, nullptr},
    {"OlderFormHugeCount", B({0xFF, 0xFF, 0xFF, 0x7F, 'a'}), 8, E_FAIL, nullptr},
    {"OlderFormCutShort", B({5, 0, 0, 0, 'a', 'b'}), 8, E_FAIL, nullptr},
    {"WideFitsExactly", B({0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 'x', 0, 'y', 0, 'z', 0}), 4, S_OK, "xyz"},
    {"WideOneTooLong", B({0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 'x', 0, 'y', 0, 'z', 0}), 3, E_FAIL, nullptr},
    {"WideCountAtTheLimit", B({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x40, 'x', 0}), 0x7FFFFFFF, E_FAIL, nullptr},
    {"WideCountAboveTheLimit", B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0x7FFFFFFF, E_FAIL, nullptr},
    {"WideCutShort", B({0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 'x', 0}), 8, E_FAIL, nullptr},
    {"WideWithoutCount", B({0xFF, 0xFF, 0xFF, 0xFF, 3}), 8, E_FAIL, nullptr},
    {"NoMarker", B({}), 8, E_FAIL, nullptr},
    {"NoStorage", B({0, 0, 0, 0}), 0, E_FAIL, nullptr},
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class StreamStringBoundTest : public testing::TestWithParam<BoundCase> {};

TEST_P(StreamStringBoundTest, StringsStayWithinTheCallersStorage) {
  const BoundCase& c = GetParam();
  CXRComPtr<IStream> stream(lvp_test::StreamOf(c.stream));
  CXRStreamPersistence* backend = new CXRStreamPersistence(stream.Get());
  backend->AddRef();
  // The storage the backend is told of is what the guarded buffer holds, up to 64 bytes; larger
  // claims are for counts that must be refused before anything is read or written.
  lvp_test::GuardedBuffer storage(64, '#');
  EXPECT_EQ(c.result, backend->ReadValue(storage.data(), c.size, "s", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_TRUE(storage.Intact());
  if (c.text != nullptr) {
    EXPECT_STREQ(c.text, reinterpret_cast<const char*>(storage.data()));
  } else {
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ('#', storage.data()[i]) << i;
  }
  backend->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamStringBoundTest, testing::ValuesIn(kBoundCases),
                         [](const testing::TestParamInfo<BoundCase>& i) { return std::string(i.param.name); });

TEST_F(StreamBackendTest, ShortScalarReadIsNotReported) {
  Over(B({1, 2}));
  LONG value = -1;
  EXPECT_EQ(S_OK, m_backend->ReadValue(&value, sizeof(value), "v", XR_VALUE_SCALAR, VT_I4));
}

TEST_F(StreamBackendTest, ValuesAreReadByPositionNotByName) {
  const LONG a = 1, b = 2;
  ASSERT_EQ(S_OK, m_backend->WriteValue(&a, 4, "a", XR_VALUE_SCALAR, VT_I4));
  ASSERT_EQ(S_OK, m_backend->WriteValue(&b, 4, "b", XR_VALUE_SCALAR, VT_I4));
  Over(Written());
  LONG first = 0, second = 0;
  ASSERT_EQ(S_OK, m_backend->ReadValue(&second, 4, "b", XR_VALUE_SCALAR, VT_I4));
  ASSERT_EQ(S_OK, m_backend->ReadValue(&first, 4, "a", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ(1, second);
  EXPECT_EQ(2, first);
}

TEST(StreamBackendLifetimeTest, HoldsOneReferenceToTheStream) {
  CXRComPtr<IStream> stream(lvp_test::StreamOf({}));
  stream->AddRef();
  const ULONG before = stream->Release();
  CXRStreamPersistence* backend = new CXRStreamPersistence(stream.Get());
  backend->AddRef();
  stream->AddRef();
  EXPECT_EQ(before + 1, stream->Release());
  backend->Release();
  stream->AddRef();
  EXPECT_EQ(before, stream->Release());
}

}  // namespace
