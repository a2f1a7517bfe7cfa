// The trace log: printf-style diagnostic lines, stamped and sent to the debugger and to the
// trace file shared by every module of the family in the process. What is emitted depends on
// the build-time options word (trace_options.h); this program's word switches all of it off.
#pragma once
#include <windows.h>

#include "diag/trace_options.h"

// Formats the message (Microsoft printf dialect: %I64d, %S) and emits it with TraceLine. A
// message that begins with line feeds starts a new stamped line after as many line breaks;
// one that does not continues the current line unchanged.
void TracePrint(LPCSTR format, ...);
void TraceLine(LPCSTR text);

// Releases this module's share of the process's trace sink: called when the module becomes
// unloadable (DllCanUnloadNow answering S_OK). The next traced line attaches again.
void ReleaseTraceSink();

// A stopwatch over the performance counter (the tick count where there is none). Given a
// report text, its destructor traces the elapsed time with that text as the format ("%s" gets
// "042ms" or "1.234s") when the time exceeds the threshold.
class CStopwatch {
 public:
  explicit CStopwatch(LPCSTR reportText = nullptr, LONG thresholdMs = -1, HRESULT* phr = nullptr);
  ~CStopwatch();
  CStopwatch(const CStopwatch&) = delete;
  CStopwatch& operator=(const CStopwatch&) = delete;

  void Restart();
  ULONGLONG ElapsedMs();

 private:
  void Start();

  LPSTR m_pszReport;
  LONGLONG m_llFrequency;
  LONGLONG m_llStartCount;
  LONGLONG m_llOffset;
  DWORD m_dwStartTick;
  CHAR m_szElapsed[50];
  LONG m_nThresholdMs;
};
