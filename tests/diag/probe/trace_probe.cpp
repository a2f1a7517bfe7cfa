// A module of the family in miniature: diag/ built with the options word of the target, and
// one exported entry that hands its trace calls to the test program.
#include "tests/diag/probe/trace_probe.h"

#include "diag/trace.h"

#ifdef _WIN32
#define PROBE_EXPORT extern "C" __declspec(dllexport)
#else
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

void TimeSleep(LPCSTR reportText, LONG thresholdMs, DWORD sleepMs) {
  CStopwatch watch(reportText, thresholdMs);
  Sleep(sleepMs);
}

const CTraceProbe kProbe = {kTraceOptions, kTraceLayoutNumber, TracePrint, TraceLine, ReleaseTraceSink, TimeSleep};

}  // namespace

PROBE_EXPORT const CTraceProbe* GetTraceProbe() { return &kProbe; }
