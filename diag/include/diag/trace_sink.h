// The process's trace sink and this module's way to it (internal to diag/).
//
// Every module of the family carries this code. The first module that traces in a process
// creates one sink on the process heap and publishes its address in a small named shared block
// whose name holds the process id, the layout number and the trace file path; later modules
// find it there. Lines are collected in the sink and written by a timer every 500 ms.
#pragma once
#include <atomic>

#include <windows.h>

#include "diag/trace.h"

class CHeapBuffer;

// Lives on the process heap; freed by whichever module releases it last.
struct CTraceSink {
  CRITICAL_SECTION m_csPending;
  CHeapBuffer* m_pPending;         // made by the module that appended first since the last release
  CStopwatch m_writeClock;         // restarted after every file write
  LONG m_nUsers;                   // modules attached; interlocked
  PVOID m_hTimerQueue;             // installed by interlocked exchange
  HANDLE m_hTimer;
  const DWORD* m_pTimerOwner;      // options word of the module whose code the timer calls
  LONG m_nCallbackGuard;           // keeps timer callbacks from overlapping
  LONG m_bPathAdjustable;          // the access-denied rule may still change the path once
  WCHAR m_szPath[MAX_PATH];        // the file written; shared, so every module writes the same file
};

// The named shared block. Windows keeps the sink's address in 32 bits; here it is a pointer.
struct CTraceShared {
  CTraceSink* pSink;
  LONG nSpin;  // changed only by interlocked increment and decrement
};

// One per module, built at module start before the trace clock, destroyed after it.
class CTraceSinkLocator {
 public:
  CTraceSinkLocator();
  ~CTraceSinkLocator();

  CTraceSink* Attach();
  void Release();

 private:
  CRITICAL_SECTION m_cs;
  HANDLE m_hMapping;
  std::atomic<CTraceSink*> m_pSink;
  bool m_bClosed;  // set at module shutdown: this module never attaches again
};

void AppendToTraceSink(CTraceSink* sink, LPCSTR line);
