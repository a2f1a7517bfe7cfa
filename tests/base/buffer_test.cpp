#include "base/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Both allocators behave alike; each case runs on both.
enum class Kind { Crt, Heap };

std::unique_ptr<CBaseBuffer> MakeBuffer(Kind kind) {
  if (kind == Kind::Crt) return std::unique_ptr<CBaseBuffer>(new CBuffer);
  return std::unique_ptr<CBaseBuffer>(new CHeapBuffer);
}

class BufferTest : public testing::TestWithParam<Kind> {};

TEST_P(BufferTest, AppendGrowsToExactlyWhatIsUsed) {
  auto buffer = MakeBuffer(GetParam());
  const char ten[] = "0123456789";
  ASSERT_EQ(S_OK, buffer->Append(ten, 10));
  EXPECT_EQ(10, buffer->GetCapacity());
  EXPECT_EQ(10, buffer->GetSize());
  ASSERT_EQ(S_OK, buffer->Append("x", 1));
  EXPECT_EQ(11, buffer->GetCapacity());
  EXPECT_EQ(0, std::memcmp(buffer->GetData(), "0123456789x", 11));
  if (GetParam() == Kind::Heap) {
    EXPECT_EQ(SIZE_T{11}, HeapSize(GetProcessHeap(), 0, buffer->GetData())) << "the block itself is exact";
  }
  EXPECT_EQ(E_INVALIDARG, buffer->Append(ten, -1));
  EXPECT_EQ(E_INVALIDARG, buffer->Append(nullptr, 3));
  EXPECT_EQ(S_OK, buffer->Append(nullptr, 0));
  EXPECT_EQ(11, buffer->GetSize());
}

TEST_P(BufferTest, ReserveGrowAndClear) {
  auto buffer = MakeBuffer(GetParam());
  ASSERT_TRUE(buffer->Reserve(64));
  BYTE* block = buffer->GetData();
  EXPECT_TRUE(buffer->Reserve(32)) << "no larger than the capacity: nothing to do";
  EXPECT_EQ(64, buffer->GetCapacity());
  EXPECT_EQ(block, buffer->GetData());
  ASSERT_EQ(S_OK, buffer->Append("abcd", 4));
  EXPECT_EQ(block, buffer->GetData());
  EXPECT_EQ(E_INVALIDARG, buffer->Grow(-1));
  ASSERT_EQ(S_OK, buffer->Grow(100));
  EXPECT_EQ(104, buffer->GetCapacity());
  EXPECT_EQ(4, buffer->GetSize());
  EXPECT_EQ(0, std::memcmp(buffer->GetData(), "abcd", 4));
  EXPECT_EQ(E_OUTOFMEMORY, buffer->Grow(0x7FFFFFFF)) << "beyond 32 bits";
  EXPECT_EQ(104, buffer->GetCapacity());
  buffer->Clear();
  EXPECT_EQ(0, buffer->GetSize());
  EXPECT_EQ(104, buffer->GetCapacity());
  buffer->Free();
  EXPECT_EQ(nullptr, buffer->GetData());
  EXPECT_EQ(0, buffer->GetCapacity());
}

TEST_P(BufferTest, SwapExchangesBlocks) {
  auto a = MakeBuffer(GetParam());
  auto b = MakeBuffer(GetParam() == Kind::Crt ? Kind::Heap : Kind::Crt);
  ASSERT_EQ(S_OK, a->Append("first", 5));
  ASSERT_EQ(S_OK, b->Append("second!", 7));
  BYTE* aData = a->GetData();
  EXPECT_EQ(E_POINTER, a->Swap(nullptr));
  EXPECT_EQ(aData, a->GetData());
  EXPECT_EQ(5, a->GetSize());
  ASSERT_EQ(S_OK, a->Swap(b.get()));
  EXPECT_EQ(7, a->GetSize());
  EXPECT_EQ(0, std::memcmp(a->GetData(), "second!", 7));
  EXPECT_EQ(aData, b->GetData());
  // Each block keeps growing and is released by the allocator it came from.
  ASSERT_EQ(S_OK, a->Append("?", 1));
  ASSERT_EQ(S_OK, b->Append("!", 1));
  EXPECT_EQ(0, std::memcmp(b->GetData(), "first!", 6));
}

TEST_P(BufferTest, FormatCountsTheTerminator) {
  auto buffer = MakeBuffer(GetParam());
  ASSERT_EQ(S_OK, buffer->Format("%s=%d", "width", 640));
  EXPECT_EQ(10, buffer->GetSize());
  EXPECT_EQ(10, buffer->GetCapacity());
  EXPECT_STREQ("width=640", reinterpret_cast<const char*>(buffer->GetData()));
  ASSERT_EQ(S_OK, buffer->Format("%I64d", static_cast<long long>(1) << 40));
  EXPECT_STREQ("1099511627776", reinterpret_cast<const char*>(buffer->GetData()));
  EXPECT_EQ(14, buffer->GetSize());
  const std::string longText(5000, 'q');
  ASSERT_EQ(S_OK, buffer->Format("%s", longText.c_str()));
  EXPECT_EQ(5001, buffer->GetSize());
  EXPECT_EQ(longText, reinterpret_cast<const char*>(buffer->GetData()));
  ASSERT_EQ(S_OK, buffer->Format(""));
  EXPECT_EQ(1, buffer->GetSize());
}

INSTANTIATE_TEST_SUITE_P(Allocators, BufferTest, testing::Values(Kind::Crt, Kind::Heap),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param == Kind::Crt ? "CBuffer" : "CHeapBuffer");
                         });

TEST(CHeapBuffer, ObjectLivesOnTheProcessHeap) {
  CHeapBuffer* buffer = new (std::nothrow) CHeapBuffer;
  ASSERT_NE(nullptr, buffer);
  EXPECT_GE(HeapSize(GetProcessHeap(), 0, buffer), sizeof(CHeapBuffer));
  ASSERT_EQ(S_OK, buffer->Append("trace", 5));
  delete buffer;
}

}  // namespace
