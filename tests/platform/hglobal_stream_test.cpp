// Global memory blocks and the memory stream over them, as the settings engine uses them. Runs
// on both targets, so the native layer is held to what ole32 and kernel32 do.
#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(GlobalMemoryTest, MovableBlocksLockAndUnlock) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(10u, GlobalSize(h));
  BYTE* p = static_cast<BYTE*>(GlobalLock(h));
  ASSERT_NE(nullptr, p);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(0, p[i]);
  SetLastError(77);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(static_cast<DWORD>(NO_ERROR), GetLastError());
  SetLastError(77);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_LOCKED), GetLastError());
  EXPECT_EQ(nullptr, GlobalFree(h));
}

TEST(GlobalMemoryTest, MovableBlocksKeepTheirHandleWhenResized) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 10);
  ASSERT_NE(nullptr, h);
  std::memcpy(GlobalLock(h), "0123456789", 10);
  GlobalUnlock(h);
  EXPECT_EQ(h, GlobalReAlloc(h, 100, GMEM_MOVEABLE));
  EXPECT_EQ(100u, GlobalSize(h));
  EXPECT_EQ(0, std::memcmp(GlobalLock(h), "0123456789", 10));
  GlobalUnlock(h);
  EXPECT_EQ(nullptr, GlobalFree(h));
}

TEST(GlobalMemoryTest, FixedBlocksAreTheirAddress) {
  HGLOBAL h = GlobalAlloc(GPTR, 5);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(static_cast<void*>(h), GlobalLock(h));
  EXPECT_EQ(5u, GlobalSize(h));
  EXPECT_EQ(nullptr, GlobalFree(h));
}

TEST(GlobalMemoryTest, EmptyMovableBlockHasNoMemory) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(0u, GlobalSize(h));
  EXPECT_EQ(nullptr, GlobalLock(h));
  EXPECT_EQ(nullptr, GlobalFree(h));
}

class MemoryStreamTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &m_stream)); }
  void TearDown() override {
    if (m_stream != nullptr) m_stream->Release();
  }
  ULONGLONG Size() {
    STATSTG stat;
    EXPECT_EQ(S_OK, m_stream->Stat(&stat, STATFLAG_NONAME));
    return stat.cbSize.QuadPart;
  }
  HRESULT SeekTo(LONGLONG offset, DWORD origin, ULONGLONG* position = nullptr) {
    LARGE_INTEGER move;
    move.QuadPart = offset;
    ULARGE_INTEGER now;
    now.QuadPart = 12345;
    const HRESULT hr = m_stream->Seek(move, origin, &now);
    if (position != nullptr) *position = now.QuadPart;
    return hr;
  }
  IStream* m_stream = nullptr;
};

TEST_F(MemoryStreamTest, StartsEmptyAndGrowsToExactlyWhatIsWritten) {
  STATSTG stat;
  std::memset(&stat, 0xCC, sizeof(stat));
  ASSERT_EQ(S_OK, m_stream->Stat(&stat, STATFLAG_NONAME));
  EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), stat.type);
  EXPECT_EQ(0u, stat.cbSize.QuadPart);
  EXPECT_EQ(nullptr, stat.pwcsName);
  HGLOBAL h = nullptr;
  ASSERT_EQ(S_OK, GetHGlobalFromStream(m_stream, &h));
  ULONG n = 99;
  ASSERT_EQ(S_OK, m_stream->Write("hello", 5, &n));
  EXPECT_EQ(5u, n);
  EXPECT_EQ(5u, Size());
  HGLOBAL same = nullptr;
  ASSERT_EQ(S_OK, GetHGlobalFromStream(m_stream, &same));
  EXPECT_EQ(h, same);
  EXPECT_EQ(5u, GlobalSize(h));
  EXPECT_EQ(0, std::memcmp(GlobalLock(h), "hello", 5));
  GlobalUnlock(h);
  static const BYTE big[5000] = {};
  ASSERT_EQ(S_OK, m_stream->Write(big, sizeof(big), &n));
  EXPECT_EQ(5005u, GlobalSize(h));
}

TEST_F(MemoryStreamTest, ReadsWhatIsLeftAndNothingAtTheEnd) {
  ULONG n = 0;
  ASSERT_EQ(S_OK, m_stream->Write("abcdef", 6, &n));
  ULONGLONG position = 0;
  ASSERT_EQ(S_OK, SeekTo(2, STREAM_SEEK_SET, &position));
  EXPECT_EQ(2u, position);
  char buf[16] = {};
  ASSERT_EQ(S_OK, m_stream->Read(buf, sizeof(buf), &n));
  EXPECT_EQ(4u, n);
  EXPECT_EQ(0, std::memcmp(buf, "cdef", 4));
  n = 99;
  EXPECT_EQ(S_OK, m_stream->Read(buf, sizeof(buf), &n));
  EXPECT_EQ(0u, n);
  EXPECT_EQ(S_OK, m_stream->Read(buf, 0, nullptr));
}

TEST_F(MemoryStreamTest, SeeksFromEachOriginAndRefusesNegativePositions) {
  ULONG n = 0;
  ASSERT_EQ(S_OK, m_stream->Write("0123456789", 10, &n));
  ULONGLONG position = 0;
  EXPECT_EQ(S_OK, SeekTo(-2, STREAM_SEEK_END, &position));
  EXPECT_EQ(8u, position);
  EXPECT_EQ(S_OK, SeekTo(-3, STREAM_SEEK_CUR, &position));
  EXPECT_EQ(5u, position);
  EXPECT_EQ(STG_E_SEEKERROR, SeekTo(-6, STREAM_SEEK_CUR, &position));
  EXPECT_EQ(5u, position);
  EXPECT_EQ(STG_E_SEEKERROR, SeekTo(0, 7, &position));
  EXPECT_EQ(S_OK, SeekTo(0, STREAM_SEEK_CUR, &position));
  EXPECT_EQ(5u, position);
}

TEST_F(MemoryStreamTest, WritingBeyondTheEndExtendsTheStream) {
  ULONG n = 0;
  ASSERT_EQ(S_OK, m_stream->Write("ab", 2, &n));
  ASSERT_EQ(S_OK, SeekTo(6, STREAM_SEEK_SET));
  ASSERT_EQ(S_OK, m_stream->Write("z", 1, &n));
  EXPECT_EQ(7u, Size());
}

TEST_F(MemoryStreamTest, SetSizeKeepsThePosition) {
  ULONG n = 0;
  ASSERT_EQ(S_OK, m_stream->Write("abcdef", 6, &n));
  ULARGE_INTEGER size;
  size.QuadPart = 3;
  ASSERT_EQ(S_OK, m_stream->SetSize(size));
  EXPECT_EQ(3u, Size());
  ULONGLONG position = 0;
  SeekTo(0, STREAM_SEEK_CUR, &position);
  EXPECT_EQ(6u, position);
  HGLOBAL h = nullptr;
  GetHGlobalFromStream(m_stream, &h);
  EXPECT_EQ(3u, GlobalSize(h));
}

TEST_F(MemoryStreamTest, ClonesShareTheBlockWithTheirOwnPosition) {
  ULONG n = 0;
  ASSERT_EQ(S_OK, m_stream->Write("abc", 3, &n));
  IStream* clone = nullptr;
  ASSERT_EQ(S_OK, m_stream->Clone(&clone));
  ULONGLONG position = 0;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER now;
  clone->Seek(zero, STREAM_SEEK_CUR, &now);
  EXPECT_EQ(3u, now.QuadPart);
  ASSERT_EQ(S_OK, clone->Write("de", 2, &n));
  EXPECT_EQ(5u, Size());
  SeekTo(0, STREAM_SEEK_CUR, &position);
  EXPECT_EQ(3u, position);
  clone->Release();
}

TEST_F(MemoryStreamTest, CopiesToAnotherStream) {
  ULONG n = 0;
  ASSERT_EQ(S_OK, m_stream->Write("abcdef", 6, &n));
  SeekTo(1, STREAM_SEEK_SET);
  IStream* other = nullptr;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &other));
  ULARGE_INTEGER cb, read, written;
  cb.QuadPart = 100;
  ASSERT_EQ(S_OK, m_stream->CopyTo(other, cb, &read, &written));
  EXPECT_EQ(5u, read.QuadPart);
  EXPECT_EQ(5u, written.QuadPart);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  other->Seek(zero, STREAM_SEEK_SET, nullptr);
  char buf[8] = {};
  other->Read(buf, sizeof(buf), &n);
  EXPECT_EQ(5u, n);
  EXPECT_EQ(0, std::memcmp(buf, "bcdef", 5));
  other->Release();
}

TEST_F(MemoryStreamTest, AnswersTheStreamInterfacesOnly) {
  IUnknown* p = nullptr;
  ASSERT_EQ(S_OK, m_stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&p)));
  p->Release();
  ASSERT_EQ(S_OK, m_stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&p)));
  p->Release();
  EXPECT_EQ(E_NOINTERFACE, m_stream->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&p)));
  EXPECT_EQ(S_OK, m_stream->Commit(STGC_DEFAULT));
  EXPECT_EQ(S_OK, m_stream->Revert());
  ULARGE_INTEGER zero;
  zero.QuadPart = 0;
  EXPECT_EQ(STG_E_INVALIDFUNCTION, m_stream->LockRegion(zero, zero, LOCK_WRITE));
}

TEST(MemoryStreamOnBlockTest, StartsWithTheBlocksSizeAndLeavesItWhenAsked) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 7);
  ASSERT_NE(nullptr, h);
  IStream* stream = nullptr;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(h, FALSE, &stream));
  STATSTG stat;
  stream->Stat(&stat, STATFLAG_NONAME);
  EXPECT_EQ(7u, stat.cbSize.QuadPart);
  EXPECT_EQ(0u, stream->Release());
  EXPECT_EQ(7u, GlobalSize(h));
  EXPECT_EQ(nullptr, GlobalFree(h));
  EXPECT_EQ(E_INVALIDARG, CreateStreamOnHGlobal(nullptr, TRUE, nullptr));
}

}  // namespace
