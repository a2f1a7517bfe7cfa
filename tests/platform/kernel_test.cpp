// Kernel synchronisation: interlocked results and atomicity, critical-section recursion and
// exclusion, and the Win32-to-HRESULT mapping.
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(InterlockedTest, ReturnsDocumentedValues) {
  LONG volatile v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);  // the new value
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);  // the old value
  EXPECT_EQ(InterlockedExchangeAdd(&v, -4), 9);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 5) << "no match: unchanged";
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 5), 5);
  EXPECT_EQ(v, 1);

  LONG volatile top = 0x7FFFFFFF;
  EXPECT_EQ(InterlockedIncrement(&top), (LONG)0x80000000) << "wraps as a 32-bit value";

  int a = 0, b = 0;
  PVOID volatile p = &a;
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &b), &a);
  EXPECT_EQ(p, &a);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &a), &a);
  EXPECT_EQ(p, &b);
  EXPECT_EQ(InterlockedExchangePointer(&p, nullptr), &b);
  EXPECT_EQ(p, nullptr);
}

TEST(InterlockedTest, CountsFromManyThreads) {
  constexpr int kThreads = 4, kSteps = 20000;
  LONG volatile counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kSteps; ++i) {
        InterlockedIncrement(&counter);
        InterlockedExchangeAdd(&counter, 2);
        InterlockedDecrement(&counter);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 2 * kThreads * kSteps);
}

TEST(CriticalSectionTest, IsRecursiveForItsOwner) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs)) << "the owner enters again";

  auto otherThreadEnters = [&cs] {
    BOOL entered = FALSE;
    std::thread([&] {
      entered = TryEnterCriticalSection(&cs);
      if (entered) LeaveCriticalSection(&cs);
    }).join();
    return entered != FALSE;
  };
  EXPECT_FALSE(otherThreadEnters());
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherThreadEnters()) << "still held once";
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherThreadEnters()) << "released by the last leave";
  DeleteCriticalSection(&cs);
}

TEST(CriticalSectionTest, ExcludesOtherThreads) {
  constexpr int kThreads = 4, kSteps = 20000;
  CRITICAL_SECTION cs;
  InitializeCriticalSectionAndSpinCount(&cs, 100);
  long long total = 0;  // guarded by cs, deliberately not atomic
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kSteps; ++i) {
        EnterCriticalSection(&cs);
        EnterCriticalSection(&cs);
        total += 1;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(total, (long long)kThreads * kSteps);
  DeleteCriticalSection(&cs);
}

// A constant expression on both targets, so that tables of result codes can use it.
static_assert(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) == E_ACCESSDENIED, "HRESULT_FROM_WIN32");
static_assert(HRESULT_FROM_WIN32(ERROR_SUCCESS) == S_OK, "HRESULT_FROM_WIN32");

TEST(ResultCodeTest, Win32ErrorsMapIntoFacilityWin32) {
  EXPECT_EQ((uint32_t)HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0x80070002u);
  EXPECT_EQ((uint32_t)HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), 0x8007007Au);
  EXPECT_EQ((uint32_t)HRESULT_FROM_WIN32(ERROR_NOACCESS), 0x800703E6u);
  // Values that already are HRESULTs (negative as a LONG) pass through.
  EXPECT_EQ((uint32_t)HRESULT_FROM_WIN32(0x80004005u), 0x80004005u);
  EXPECT_EQ(HRESULT_CODE(E_INVALIDARG), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(HRESULT_FACILITY(E_OUTOFMEMORY), FACILITY_WIN32);
}

}  // namespace
