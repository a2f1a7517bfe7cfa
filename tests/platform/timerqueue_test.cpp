// Timer queues: periodic callbacks, and deletion that waits for a running callback.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

struct CCallbackProbe {
  LONG calls;
  LONG running;
  LONG finished;
  DWORD sleepMs;
};

VOID CALLBACK CountingCallback(PVOID parameter, BOOLEAN fired) {
  CCallbackProbe* probe = static_cast<CCallbackProbe*>(parameter);
  EXPECT_TRUE(fired);
  InterlockedIncrement(&probe->running);
  InterlockedIncrement(&probe->calls);
  if (probe->sleepMs != 0) Sleep(probe->sleepMs);
  InterlockedIncrement(&probe->finished);
  InterlockedDecrement(&probe->running);
}

bool WaitFor(const LONG& value, LONG atLeast, DWORD timeoutMs) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(5))
    if (InterlockedCompareExchange(const_cast<LONG*>(&value), 0, 0) >= atLeast) return true;
  return false;
}

// A queue of its own with one timer that calls CountingCallback.
struct CTimerOnQueue {
  CTimerOnQueue(CCallbackProbe* probe, DWORD dueMs, DWORD periodMs) {
    queue = CreateTimerQueue();
    EXPECT_NE(queue, nullptr);
    EXPECT_TRUE(CreateTimerQueueTimer(&timer, queue, CountingCallback, probe, dueMs, periodMs, WT_EXECUTEDEFAULT));
  }
  HANDLE queue = nullptr;
  HANDLE timer = nullptr;
};

TEST(TimerQueueTest, PeriodicTimerRepeatsUntilDeleted) {
  CCallbackProbe probe = {0, 0, 0, 0};
  CTimerOnQueue t(&probe, 10, 10);
  HANDLE queue = t.queue, timer = t.timer;
  EXPECT_TRUE(WaitFor(probe.calls, 3, 5000));
  EXPECT_TRUE(DeleteTimerQueueTimer(queue, timer, INVALID_HANDLE_VALUE));
  LONG calls = probe.calls;
  Sleep(60);
  EXPECT_EQ(probe.calls, calls);
  DeleteTimerQueue(queue);  // Wine answers ERROR_IO_PENDING here, Windows need not
}

TEST(TimerQueueTest, DeleteWaitsForRunningCallback) {
  CCallbackProbe probe = {0, 0, 0, 150};
  CTimerOnQueue t(&probe, 0, 1000);
  HANDLE queue = t.queue, timer = t.timer;
  ASSERT_TRUE(WaitFor(probe.running, 1, 5000));
  EXPECT_TRUE(DeleteTimerQueueTimer(queue, timer, INVALID_HANDLE_VALUE));
  EXPECT_EQ(probe.finished, 1);
  EXPECT_EQ(probe.running, 0);
  DeleteTimerQueue(queue);  // Wine answers ERROR_IO_PENDING here, Windows need not
}

TEST(TimerQueueTest, DeletingTheQueueStopsItsTimers) {
  CCallbackProbe probe = {0, 0, 0, 0};
  CTimerOnQueue t(&probe, 5, 5);
  HANDLE queue = t.queue;
  ASSERT_TRUE(WaitFor(probe.calls, 1, 5000));
  EXPECT_TRUE(DeleteTimerQueueEx(queue, INVALID_HANDLE_VALUE));
  LONG calls = probe.calls;
  Sleep(40);
  EXPECT_EQ(probe.calls, calls);
}

TEST(ClockTest, CountersAdvanceWithSleep) {
  LARGE_INTEGER frequency, before, after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_GT(frequency.QuadPart, 0);
  // The tick count is only as fine as the system timer (typically 10 to 16 ms): a reading may lag
  // the true count by up to one period. The counter's readings enclose the two tick readings, and
  // those enclose the sleep, which may end up to a period early on a ticking scheduler.
  const LONGLONG kTickPeriodMs = 16, kShortestSleepMs = 45;
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  DWORD tick = GetTickCount();
  Sleep(50);
  const LONGLONG ticks = GetTickCount() - tick;
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  const LONGLONG counted = (after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart;
  EXPECT_GE(counted, kShortestSleepMs);
  EXPECT_GE(ticks, kShortestSleepMs - kTickPeriodMs);
  EXPECT_LE(ticks, counted + kTickPeriodMs);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_LT(now.wHour, 24);
  EXPECT_LT(now.wMinute, 60);
  EXPECT_LT(now.wSecond, 60);
  EXPECT_LT(now.wMilliseconds, 1000);
  EXPECT_GE(now.wYear, 2020);
  EXPECT_NE(GetCurrentThreadId(), 0u);
  EXPECT_NE(GetCurrentProcessId(), 0u);
}

}  // namespace
