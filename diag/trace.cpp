// TracePrint and TraceLine: formatting, the line prefix, and the module's static trace objects.
#include "diag/trace.h"

#include <cstdio>

#include "diag/trace_sink.h"
#include "diag/trace_stamp.h"

namespace {

const int kLineChars = 2048;
const int kPrefixBytes = 50;           // holds up to 24 line breaks and the stamp parts
const LONGLONG kPauseMs = 100;         // a longer pause between stamps shows as a blank line
const LONGLONG kDayMs = 86400000;

// The time of day of the first stamp, and the clock that runs from it.
class CTraceClock {
 public:
  CTraceClock() : m_bFirstStamp(true), m_stBase(), m_llLastStamp(-1) { InitializeCriticalSection(&m_cs); }
  ~CTraceClock() { DeleteCriticalSection(&m_cs); }

  // The stamp value of now; *pause tells whether more than kPauseMs passed since the last one.
  LONGLONG Stamp(bool* pause) {
    EnterCriticalSection(&m_cs);
    LONGLONG stamp;
    if (m_bFirstStamp) {
      GetLocalTime(&m_stBase);
      m_clock.Restart();
      m_bFirstStamp = false;
      stamp = TraceStampValue(m_stBase, 0);
    } else {
      stamp = TraceStampValue(m_stBase, m_clock.ElapsedMs());
    }
    *pause = m_llLastStamp != -1 && stamp - m_llLastStamp > kPauseMs;
    m_llLastStamp = stamp;
    LeaveCriticalSection(&m_cs);
    return stamp;
  }

 private:
  CRITICAL_SECTION m_cs;
  bool m_bFirstStamp;
  SYSTEMTIME m_stBase;
  CStopwatch m_clock;
  LONGLONG m_llLastStamp;
};

// Built in this order at module start and destroyed in reverse at shutdown: the clock goes
// first, then the locator releases this module's share of the sink.
CTraceSinkLocator g_TraceSinkLocator;
CTraceClock g_TraceClock;

// A fixed area; a part that does not fit whole is left out.
class CPrefix {
 public:
  CPrefix() : m_nUsed(0) { m_szText[0] = 0; }
  void Add(LPCSTR text) {
    size_t length = strlen(text);
    if (length >= FreeBytes()) return;
    memcpy(m_szText + m_nUsed, text, length + 1);
    m_nUsed += (int)length;
  }
  LPSTR Free() { return m_szText + m_nUsed; }
  size_t FreeBytes() const { return (size_t)(kPrefixBytes - m_nUsed); }
  // Takes in what _snprintf wrote at Free(), or leaves it out when it was cut.
  void Formatted(int length) {
    if (length >= 0 && length < (int)FreeBytes()) m_nUsed += length;
    m_szText[m_nUsed] = 0;
  }
  LPCSTR Text() const { return m_szText; }

 private:
  CHAR m_szText[kPrefixBytes];
  int m_nUsed;
};

// The prefix rule: line breaks for the leading line feeds, then the stamp parts the options ask.
LPCSTR BuildPrefix(LPCSTR text, CPrefix* prefix) {
  for (; *text == '\n'; text++) prefix->Add("\r\n");
  if ((kTraceOptions & TRACE_OPT_TIME) != 0) {
    bool pause = false;
    LONGLONG stamp = g_TraceClock.Stamp(&pause);
    if (pause) prefix->Add("\r\n");
    CHAR stampText[32];
    FormatTraceStamp(stamp, stampText, sizeof(stampText));
    prefix->Add(stampText);
  }
  if ((kTraceOptions & TRACE_OPT_HANDLES) != 0) {
    DWORD handles = 0;
    int count = GetProcessHandleCount(GetCurrentProcess(), &handles) ? (int)handles : -1;
    prefix->Formatted(_snprintf(prefix->Free(), prefix->FreeBytes(), "%4d ", count));
  }
  if ((kTraceOptions & TRACE_OPT_THREAD) != 0)
    prefix->Formatted(_snprintf(prefix->Free(), prefix->FreeBytes(), "%08x: ", (unsigned)GetCurrentThreadId()));
  return text;
}

}  // namespace

LONGLONG TraceStampValue(const SYSTEMTIME& base, ULONGLONG elapsedMs) {
  ULONGLONG ms = base.wMilliseconds + elapsedMs;
  ULONGLONG seconds = base.wSecond + ms / 1000;
  ULONGLONG minutes = base.wMinute + seconds / 60;
  ULONGLONG hours = base.wHour + minutes / 60;
  if (hours >= 24) hours -= 24;
  return (LONGLONG)((((hours * 60 + minutes % 60) * 60 + seconds % 60) * 1000) + ms % 1000);
}

int FormatTraceStamp(LONGLONG stampMs, LPSTR text, size_t size) {
  int length;
  if (stampMs > kDayMs) {
    LONGLONG rest = stampMs % kDayMs;
    length = _snprintf(text, size, "+%dd %02d:%02d:%02d.%03d: ", (int)(stampMs / kDayMs), (int)(rest / 3600000),
                       (int)(rest % 3600000 / 60000), (int)(rest % 60000 / 1000), (int)(rest % 1000));
  } else {
    length = _snprintf(text, size, "%02d:%02d:%02d.%03d: ", (int)(stampMs / 3600000), (int)(stampMs % 3600000 / 60000),
                       (int)(stampMs % 60000 / 1000), (int)(stampMs % 1000));
  }
  if (length < 0 || (size_t)length >= size) length = (int)size - 1;
  text[length] = 0;
  return length;
}

void TracePrint(LPCSTR format, ...) {
  if ((kTraceOptions & TRACE_OPT_ENABLED) == 0 || format == nullptr) return;
  CHAR message[kLineChars];
  va_list args;
  va_start(args, format);
  _vsnprintf(message, kLineChars - 1, format, args);  // a longer message is cut
  va_end(args);
  message[kLineChars - 1] = 0;
  TraceLine(message);
}

void TraceLine(LPCSTR text) {
  if (text == nullptr) return;
  CPrefix prefix;
  if (*text == '\n') text = BuildPrefix(text, &prefix);
  CHAR line[kLineChars];
  _snprintf(line, kLineChars - 1, "%s%s", prefix.Text(), text);
  line[kLineChars - 1] = 0;
  if ((kTraceOptions & TRACE_OPT_DEBUGGER) != 0) OutputDebugStringA(line);
  if ((kTraceOptions & TRACE_OPT_FILE) != 0) {
    if (CTraceSink* sink = g_TraceSinkLocator.Attach()) AppendToTraceSink(sink, line);
  } else if ((kTraceOptions & TRACE_OPT_DEBUGGER) != 0) {
    Sleep(0);
  }
}

void ReleaseTraceSink() { g_TraceSinkLocator.Release(); }
