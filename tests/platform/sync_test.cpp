// Events, semaphores and waits: what a wait consumes, timeouts, several objects, other threads.
#include <windows.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

struct Handle {
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h != nullptr) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

TEST(SyncTest, AutoResetEventReleasesOneWait) {
  Handle event(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  ASSERT_NE(event.h, nullptr);
  EXPECT_EQ(WaitForSingleObject(event.h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event.h, 0), WAIT_TIMEOUT) << "the first wait reset it";
  EXPECT_TRUE(SetEvent(event.h));
  EXPECT_EQ(WaitForSingleObject(event.h, 0), WAIT_OBJECT_0);
}

TEST(SyncTest, ManualResetEventStaysSetUntilReset) {
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_NE(event.h, nullptr);
  EXPECT_EQ(WaitForSingleObject(event.h, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(event.h));
  EXPECT_EQ(WaitForSingleObject(event.h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event.h, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(event.h));
  EXPECT_EQ(WaitForSingleObject(event.h, 0), WAIT_TIMEOUT);
}

TEST(SyncTest, SemaphoreCountsAndRefusesToPassItsMaximum) {
  Handle semaphore(CreateSemaphoreA(nullptr, 1, 2, nullptr));
  ASSERT_NE(semaphore.h, nullptr);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(semaphore.h, 1, &previous));
  EXPECT_EQ(previous, 1);
  previous = -1;
  EXPECT_FALSE(ReleaseSemaphore(semaphore.h, 1, &previous));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(previous, -1) << "a refused release changes nothing";
  EXPECT_EQ(WaitForSingleObject(semaphore.h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore.h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore.h, 0), WAIT_TIMEOUT);
  EXPECT_EQ(CreateSemaphoreA(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(SyncTest, WaitForAnyNamesTheFirstSignaledObject) {
  Handle a(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  Handle b(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  const HANDLE both[] = {a.h, b.h};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
}

TEST(SyncTest, WaitForAllTakesNothingUntilEveryObjectIsSignaled) {
  Handle a(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  Handle b(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  const HANDLE both[] = {a.h, b.h};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(a.h, 0), WAIT_OBJECT_0) << "the failed wait left a signaled";
  SetEvent(a.h);
  SetEvent(b.h);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a.h, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(b.h, 0), WAIT_TIMEOUT);
}

TEST(SyncTest, TimedWaitEndsOnAnotherThreadsSignal) {
  Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(event.h, 30), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(event.h);
  });
  EXPECT_EQ(WaitForSingleObject(event.h, 10000), WAIT_OBJECT_0);
  setter.join();
}

TEST(SyncTest, BadHandlesAndArgumentsFail) {
  EXPECT_EQ(WaitForSingleObject((HANDLE)(UINT_PTR)0x7FF0, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent((HANDLE)(UINT_PTR)0x7FF0));
  Handle semaphore(CreateSemaphoreA(nullptr, 0, 1, nullptr));
  EXPECT_FALSE(SetEvent(semaphore.h)) << "a semaphore is not an event";
  EXPECT_EQ(WaitForMultipleObjects(0, &semaphore.h, FALSE, 0), WAIT_FAILED);
}

}  // namespace
