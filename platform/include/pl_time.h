// Clocks of the native layer: local and system time, tick count, performance counter, Sleep.
#pragma once
#include "pl_base.h"

extern "C" {

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
// Milliseconds of a monotonic clock, wrapping at 2^32 as on Windows.
DWORD GetTickCount(void);
ULONGLONG GetTickCount64(void);
// A monotonic counter at 10 MHz, the frequency current Windows versions report.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void Sleep(DWORD milliseconds);

}  // extern "C"
