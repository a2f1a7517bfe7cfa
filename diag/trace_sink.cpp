// The shared trace sink: attach, append, timed flush, file writer and release (see trace_sink.h).
#include "diag/trace_sink.h"

#include <cstdio>
#include <new>

#include "base/buffer.h"

namespace {

// Its address marks the timers this module's code created.
const DWORD s_dwTraceOptions = kTraceOptions;

const DWORD kFlushPeriodMs = 500;
const ULONGLONG kMinWriteIntervalMs = 50;
const DWORD kOpenRetryMs = 1000;
const DWORD kReleaseWaitMs = 1000;
const int kLineChars = 2048;

// ---- shared block -------------------------------------------------------------------------------

void BuildMappingName(char (&name)[MAX_PATH + 32]) {
  _snprintf(name, sizeof(name), "%08X.%d.%S", (unsigned)GetCurrentProcessId(), kTraceLayoutNumber, TRACE_FILE_PATH);
  name[sizeof(name) - 1] = 0;
  // A backslash would name an object namespace.
  for (char* p = name; *p != 0; p++)
    if (*p == '\\') *p = '/';
}

CTraceShared* MapShared(HANDLE mapping) {
  return static_cast<CTraceShared*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CTraceShared)));
}

// The spin counter serialises attach and release across the modules of the process.
bool TakeSpin(CTraceShared* shared, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (InterlockedIncrement(&shared->nSpin) > 1) {
    InterlockedDecrement(&shared->nSpin);
    if (timeoutMs != INFINITE && GetTickCount() - start >= timeoutMs) return false;
    Sleep(10);
  }
  return true;
}

void DropSpin(CTraceShared* shared) { InterlockedDecrement(&shared->nSpin); }

void CopyPath(WCHAR (&to)[MAX_PATH], LPCWSTR from) {
  int n = 0;
  for (; n < MAX_PATH - 1 && from[n] != 0; n++) to[n] = from[n];
  to[n] = 0;
}

CTraceSink* NewSink() {
  void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(CTraceSink));
  if (memory == nullptr) return nullptr;
  CTraceSink* sink = static_cast<CTraceSink*>(memory);
  InitializeCriticalSection(&sink->m_csPending);
  sink->m_pPending = nullptr;
  new (&sink->m_writeClock) CStopwatch(nullptr, -1);
  sink->m_nUsers = 0;
  sink->m_hTimerQueue = nullptr;
  sink->m_hTimer = nullptr;
  sink->m_pTimerOwner = nullptr;
  sink->m_nCallbackGuard = 0;
  sink->m_bPathAdjustable = 1;
  CopyPath(sink->m_szPath, TRACE_FILE_PATH);
  return sink;
}

// ---- file writer --------------------------------------------------------------------------------

// The access-denied rule: where the file cannot be made (a drive root closed to users), a
// folder of the file's very name can; the file goes inside it. Applies once per sink.
bool AdjustPath(CTraceSink* sink) {
  DWORD attributes = GetFileAttributesW(sink->m_szPath);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!CreateDirectoryW(sink->m_szPath, nullptr)) return false;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  int length = 0;
  while (sink->m_szPath[length] != 0) length++;
  int nameStart = length;
  while (nameStart > 0 && sink->m_szPath[nameStart - 1] != '\\' && sink->m_szPath[nameStart - 1] != '/' &&
         sink->m_szPath[nameStart - 1] != ':')
    nameStart--;
  int nameLength = length - nameStart;
  sink->m_bPathAdjustable = 0;
  if (nameLength == 0 || length + 1 + nameLength >= MAX_PATH) return false;  // cut, never overflowed
  sink->m_szPath[length] = '\\';
  memmove(sink->m_szPath + length + 1, sink->m_szPath + nameStart, nameLength * sizeof(WCHAR));
  sink->m_szPath[length + 1 + nameLength] = 0;
  return true;
}

HANDLE OpenTraceFile(const CTraceSink* sink) {
  return CreateFileW(sink->m_szPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

void WriteToFile(CTraceSink* sink, const BYTE* data, DWORD size) {
  DWORD start = GetTickCount();
  HANDLE file = OpenTraceFile(sink);
  while (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && sink->m_bPathAdjustable && AdjustPath(sink)) {
      file = OpenTraceFile(sink);
      continue;
    }
    // A viewer or another writer holding the file: wait for it a little, then drop the batch.
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) || GetTickCount() - start >= kOpenRetryMs)
      return;
    Sleep(1);
    file = OpenTraceFile(sink);
  }
  static const BYTE kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
  DWORD written = 0;
  DWORD high = 0;
  if (GetFileSize(file, &high) == 0 && high == 0) WriteFile(file, kUtf8Mark, sizeof(kUtf8Mark), &written, nullptr);
  SetFilePointer(file, 0, nullptr, FILE_END);
  WriteFile(file, data, size, &written, nullptr);
  CloseHandle(file);
}

void WriteAndDiscard(CTraceSink* sink, CHeapBuffer* data) {
  if (data->GetSize() > 0) WriteToFile(sink, data->GetData(), (DWORD)data->GetSize());
  data->Free();
  sink->m_writeClock.Restart();
}

// Takes the pending lines out under the lock; the file is written outside it, so a slow file
// never holds up a tracing thread for more than an append.
void Flush(CTraceSink* sink, bool timed) {
  CHeapBuffer taken;
  EnterCriticalSection(&sink->m_csPending);
  if (sink->m_pPending != nullptr && sink->m_pPending->GetSize() > 0 &&
      (!timed || sink->m_writeClock.ElapsedMs() > kMinWriteIntervalMs))
    taken.Swap(sink->m_pPending);
  LeaveCriticalSection(&sink->m_csPending);
  if (taken.GetSize() > 0) WriteAndDiscard(sink, &taken);
}

VOID CALLBACK TimerCallback(PVOID parameter, BOOLEAN) {
  CTraceSink* sink = static_cast<CTraceSink*>(parameter);
  if (InterlockedIncrement(&sink->m_nCallbackGuard) == 1) Flush(sink, true);
  InterlockedDecrement(&sink->m_nCallbackGuard);
}

void StartTimer(CTraceSink* sink) {
  HANDLE queue = CreateTimerQueue();
  if (queue == nullptr) return;
  if (InterlockedCompareExchangePointer(&sink->m_hTimerQueue, queue, nullptr) != nullptr) {
    DeleteTimerQueue(queue);  // another thread was first
    return;
  }
  if (CreateTimerQueueTimer(&sink->m_hTimer, queue, TimerCallback, sink, kFlushPeriodMs, kFlushPeriodMs,
                            WT_EXECUTEDEFAULT)) {
    sink->m_pTimerOwner = &s_dwTraceOptions;
  } else {
    sink->m_hTimer = nullptr;
    DeleteTimerQueue(queue);
    InterlockedExchangePointer(&sink->m_hTimerQueue, nullptr);
  }
}

// The buffer and the timer callback belong to this module's code, so they go with its share.
void StopOwnTimer(CTraceSink* sink) {
  if (sink->m_pTimerOwner != &s_dwTraceOptions || sink->m_hTimerQueue == nullptr) return;
  bool callbackRunning = InterlockedIncrement(&sink->m_nCallbackGuard) > 1;  // no late flush
  DeleteTimerQueueTimer(sink->m_hTimerQueue, sink->m_hTimer, INVALID_HANDLE_VALUE);
  sink->m_hTimer = nullptr;
  sink->m_pTimerOwner = nullptr;
  DeleteTimerQueue(sink->m_hTimerQueue);
  InterlockedExchangePointer(&sink->m_hTimerQueue, nullptr);
  for (DWORD start = GetTickCount(); callbackRunning && sink->m_nCallbackGuard > 1 && GetTickCount() - start < kReleaseWaitMs;)
    Sleep(10);
  InterlockedDecrement(&sink->m_nCallbackGuard);
}

// Writes the pending lines and drops their buffer.
void FlushPending(CTraceSink* sink) {
  if (sink->m_pPending == nullptr) return;
  WriteAndDiscard(sink, sink->m_pPending);
  delete sink->m_pPending;
  sink->m_pPending = nullptr;
}

// Returns the users left.
LONG ReleaseSink(CTraceSink* sink) {
  LONG remaining = InterlockedDecrement(&sink->m_nUsers);
  for (DWORD start = GetTickCount();; Sleep(100)) {
    if (TryEnterCriticalSection(&sink->m_csPending)) {
      FlushPending(sink);
      LeaveCriticalSection(&sink->m_csPending);
      break;
    }
    if (GetTickCount() - start >= kReleaseWaitMs) break;
  }
  StopOwnTimer(sink);
  if (remaining == 0) {
    // The last user: whatever a busy lock kept above goes out now.
    FlushPending(sink);
    sink->m_writeClock.~CStopwatch();
    DeleteCriticalSection(&sink->m_csPending);
    HeapFree(GetProcessHeap(), 0, sink);
  }
  return remaining;
}

}  // namespace

// ---- locator ------------------------------------------------------------------------------------

CTraceSinkLocator::CTraceSinkLocator() : m_hMapping(nullptr), m_pSink(nullptr), m_bClosed(false) {
  InitializeCriticalSection(&m_cs);
}

CTraceSinkLocator::~CTraceSinkLocator() {
  EnterCriticalSection(&m_cs);
  m_bClosed = true;
  LeaveCriticalSection(&m_cs);
  Release();
  DeleteCriticalSection(&m_cs);
}

CTraceSink* CTraceSinkLocator::Attach() {
  CTraceSink* sink = m_pSink.load();
  if (sink != nullptr || m_bClosed) return sink;
  EnterCriticalSection(&m_cs);
  sink = m_pSink.load();
  if (sink == nullptr && !m_bClosed) {
    // Without a sink this module holds no mapping either.
    char name[MAX_PATH + 32];
    BuildMappingName(name);
    m_hMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(CTraceShared), name);
    CTraceShared* shared = m_hMapping != nullptr ? MapShared(m_hMapping) : nullptr;
    if (shared != nullptr) {
      TakeSpin(shared, INFINITE);
      sink = shared->pSink;
      if (sink == nullptr) shared->pSink = sink = NewSink();
      if (sink != nullptr) InterlockedIncrement(&sink->m_nUsers);
      m_pSink.store(sink);
      DropSpin(shared);
      UnmapViewOfFile(shared);
    }
    if (sink == nullptr && m_hMapping != nullptr) {
      CloseHandle(m_hMapping);
      m_hMapping = nullptr;
    }
  }
  LeaveCriticalSection(&m_cs);
  return sink;
}

void CTraceSinkLocator::Release() {
  EnterCriticalSection(&m_cs);
  if (m_hMapping != nullptr) {
    if (CTraceSink* sink = m_pSink.load()) {
      CTraceShared* shared = MapShared(m_hMapping);
      if (shared != nullptr) {
        bool spin = TakeSpin(shared, kReleaseWaitMs);
        if (ReleaseSink(sink) == 0 && shared->pSink == sink) shared->pSink = nullptr;
        if (spin) DropSpin(shared);
        UnmapViewOfFile(shared);
      } else {
        ReleaseSink(sink);
      }
      m_pSink.store(nullptr);
    }
    CloseHandle(m_hMapping);
    m_hMapping = nullptr;
  }
  LeaveCriticalSection(&m_cs);
}

// ---- append -------------------------------------------------------------------------------------

void AppendToTraceSink(CTraceSink* sink, LPCSTR line) {
  // Every line end becomes CR LF; at most every character doubles.
  char normalized[2 * kLineChars];
  int n = 0;
  for (const char* p = line; *p != 0 && n < (int)sizeof(normalized) - 1; p++) {
    if (*p == '\r' || *p == '\n') {
      normalized[n++] = '\r';
      normalized[n++] = '\n';
      if (p[0] == '\r' && p[1] == '\n') p++;
    } else {
      normalized[n++] = *p;
    }
  }
  EnterCriticalSection(&sink->m_csPending);
  if (sink->m_pPending == nullptr) sink->m_pPending = new (std::nothrow) CHeapBuffer;
  if (sink->m_pPending != nullptr) {
    sink->m_pPending->Append(normalized, n);
    if (sink->m_hTimerQueue == nullptr) StartTimer(sink);
  }
  LeaveCriticalSection(&sink->m_csPending);
}
