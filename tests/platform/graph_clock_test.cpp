// The system reference clock (CLSID_SystemClock): its time, one-shot and periodic advises.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include "tests/platform/graph_test_filters.h"

namespace graph_test {
namespace {

const REFERENCE_TIME kMs = 10000;  // 100 ns units in a millisecond

class SystemClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock, m_clock.out_void()),
              S_OK);
    m_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_semaphore = CreateSemaphoreA(nullptr, 0, 1000, nullptr);
  }
  void TearDown() override {
    m_clock.Reset();
    CloseHandle(m_event);
    CloseHandle(m_semaphore);
    CoUninitialize();
  }
  REFERENCE_TIME Now() {
    REFERENCE_TIME t = 0;
    EXPECT_TRUE(SUCCEEDED(m_clock->GetTime(&t)));
    return t;
  }

  Ref<IReferenceClock> m_clock;
  HANDLE m_event = nullptr;
  HANDLE m_semaphore = nullptr;
};

TEST_F(SystemClockTest, TimeGoesOnAtTheRateOfRealTime) {
  const REFERENCE_TIME t0 = Now();
  const DWORD tick0 = GetTickCount();
  Sleep(100);
  const REFERENCE_TIME t1 = Now();
  const DWORD ticks = GetTickCount() - tick0;
  EXPECT_GE(t1 - t0, 90 * kMs);
  EXPECT_LE(t1 - t0, (REFERENCE_TIME)(ticks + 50) * kMs);
  EXPECT_EQ(m_clock->GetTime(nullptr), E_POINTER);
}

TEST_F(SystemClockTest, AdviseTimeSetsTheEventWhenTheTimeComes) {
  const REFERENCE_TIME base = Now();
  DWORD_PTR cookie = 0;
  ASSERT_EQ(m_clock->AdviseTime(base, 50 * kMs, (HEVENT)m_event, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(WaitForSingleObject(m_event, 5000), WAIT_OBJECT_0);
  EXPECT_GE(Now(), base + 50 * kMs) << "not before its time";
  EXPECT_EQ(WaitForSingleObject(m_event, 100), WAIT_TIMEOUT) << "a one-shot advise fires once";
}

TEST_F(SystemClockTest, AdviseTimeInThePastFiresAtOnce) {
  DWORD_PTR cookie = 0;
  ASSERT_EQ(m_clock->AdviseTime(Now() - 100 * kMs, 0, (HEVENT)m_event, &cookie), S_OK);
  EXPECT_EQ(WaitForSingleObject(m_event, 1000), WAIT_OBJECT_0);
}

TEST_F(SystemClockTest, UnadvisedEventNeverFires) {
  DWORD_PTR cookie = 0;
  ASSERT_EQ(m_clock->AdviseTime(Now(), 100 * kMs, (HEVENT)m_event, &cookie), S_OK);
  EXPECT_EQ(m_clock->Unadvise(cookie), S_OK);
  EXPECT_EQ(WaitForSingleObject(m_event, 300), WAIT_TIMEOUT);
  EXPECT_EQ(m_clock->Unadvise(cookie), S_FALSE) << "already gone";
}

TEST_F(SystemClockTest, AdvisePeriodicReleasesTheSemaphoreEveryPeriod) {
  const REFERENCE_TIME start = Now() + 20 * kMs;
  DWORD_PTR cookie = 0;
  ASSERT_EQ(m_clock->AdvisePeriodic(start, 20 * kMs, (HSEMAPHORE)m_semaphore, &cookie), S_OK);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(WaitForSingleObject(m_semaphore, 5000), WAIT_OBJECT_0) << i;
  EXPECT_GE(Now(), start + 3 * 20 * kMs) << "four releases take three periods after the start";
  EXPECT_EQ(m_clock->Unadvise(cookie), S_OK);
  Sleep(30);  // a release under way when Unadvise came may still land
  while (WaitForSingleObject(m_semaphore, 0) == WAIT_OBJECT_0) {
  }
  EXPECT_EQ(WaitForSingleObject(m_semaphore, 200), WAIT_TIMEOUT) << "no release after Unadvise";
}

TEST_F(SystemClockTest, AdvisesRefuseBadArguments) {
  DWORD_PTR cookie = 0;
  EXPECT_EQ(m_clock->AdviseTime(Now(), 0, (HEVENT)m_event, nullptr), E_POINTER);
  EXPECT_EQ(m_clock->AdvisePeriodic(Now(), 0, (HSEMAPHORE)m_semaphore, &cookie), E_INVALIDARG);
  EXPECT_EQ(m_clock->AdvisePeriodic(Now(), -kMs, (HSEMAPHORE)m_semaphore, &cookie), E_INVALIDARG);
}

}  // namespace
}  // namespace graph_test
