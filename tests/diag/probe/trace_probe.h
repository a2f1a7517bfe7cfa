// The entry of a test module that carries its own copy of the trace log (probe/trace_probe.cpp).
#pragma once
#include <windows.h>

struct CTraceProbe {
  DWORD options;
  int layout;  // the shared block's layout number the module was built with
  void (*Print)(LPCSTR format, ...);
  void (*Line)(LPCSTR text);
  void (*Release)();
  // Runs a stopwatch with a report text for sleepMs, then destroys it.
  void (*TimeSleep)(LPCSTR reportText, LONG thresholdMs, DWORD sleepMs);
};

typedef const CTraceProbe* (*PFN_GET_TRACE_PROBE)();
#define TRACE_PROBE_ENTRY "GetTraceProbe"
