// The time-of-day stamp of trace lines (internal to diag/, visible to its tests).
#pragma once
#include <windows.h>

// Milliseconds since midnight of base + elapsed. The carries go up to the hours, and 24 hours
// are taken off once, so that more than a day of tracing shows as a day count.
LONGLONG TraceStampValue(const SYSTEMTIME& base, ULONGLONG elapsedMs);
// "hh:mm:ss.mmm: ", or "+Nd hh:mm:ss.mmm: " past a day. Returns the length written.
int FormatTraceStamp(LONGLONG stampMs, LPSTR text, size_t size);
