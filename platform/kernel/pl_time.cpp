// Clocks of the native layer (see pl_time.h).
#include <windows.h>

#include <ctime>
#include <sched.h>
#include <sys/time.h>

namespace {

// Answers the Windows time, tick and sleep calls from POSIX clocks: dates come from
// CLOCK_REALTIME, which can be set, ticks and counts from CLOCK_MONOTONIC, which cannot. The
// performance counter runs at this rate, so one count is 100 ns.
const LONGLONG kCounterFrequency = 10000000;

// struct tm counts years from 1900 and months from 0, so tm_year 100 and tm_mon 0 become 2000 and
// 1.
void ToSystemTime(const struct tm& t, long nanoseconds, LPSYSTEMTIME out) {
  out->wYear = (WORD)(t.tm_year + 1900);
  out->wMonth = (WORD)(t.tm_mon + 1);
  out->wDayOfWeek = (WORD)t.tm_wday;
  out->wDay = (WORD)t.tm_mday;
  out->wHour = (WORD)t.tm_hour;
  out->wMinute = (WORD)t.tm_min;
  out->wSecond = (WORD)(t.tm_sec > 59 ? 59 : t.tm_sec);  // no leap seconds on Windows
  out->wMilliseconds = (WORD)(nanoseconds / 1000000);
}

struct timespec Now(clockid_t clock) {
  struct timespec ts;
  clock_gettime(clock, &ts);
  return ts;
}

}  // namespace

extern "C" {

void GetLocalTime(LPSYSTEMTIME time) {
  if (time == nullptr) return;
  struct timespec ts = Now(CLOCK_REALTIME);
  struct tm t;
  localtime_r(&ts.tv_sec, &t);
  ToSystemTime(t, ts.tv_nsec, time);
}

void GetSystemTime(LPSYSTEMTIME time) {
  if (time == nullptr) return;
  struct timespec ts = Now(CLOCK_REALTIME);
  struct tm t;
  gmtime_r(&ts.tv_sec, &t);
  ToSystemTime(t, ts.tv_nsec, time);
}

ULONGLONG GetTickCount64(void) {
  struct timespec ts = Now(CLOCK_MONOTONIC);
  return (ULONGLONG)ts.tv_sec * 1000 + (ULONGLONG)ts.tv_nsec / 1000000;
}

// Keeps the low 32 bits, so the value wraps after 2^32 ms, about 49.7 days. Unsigned subtraction
// of two readings stays right across one wrap.
DWORD GetTickCount(void) { return (DWORD)GetTickCount64(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) return FALSE;
  struct timespec ts = Now(CLOCK_MONOTONIC);
  // The frequency has to divide 1000000000 evenly here: 2 s and 350 ns give 20000000 + 350 / 100 =
  // 20000003.
  count->QuadPart = (LONGLONG)ts.tv_sec * kCounterFrequency + ts.tv_nsec / (1000000000 / kCounterFrequency);
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) return FALSE;
  frequency->QuadPart = kCounterFrequency;
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();  // gives up the rest of the time slice, as Sleep(0) does
    return;
  }
  struct timespec ts = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000};
  // When a signal interrupts it, nanosleep writes the time left back into ts, so the loop sleeps
  // only the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // extern "C"
