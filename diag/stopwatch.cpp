// CStopwatch (see trace.h).
#include "diag/trace.h"

#include <cstdio>
#include <new>

namespace {
const LONGLONG kInvalidCount = -1;  // all bits set: the counter could not be read
}

CStopwatch::CStopwatch(LPCSTR reportText, LONG thresholdMs, HRESULT* phr)
    : m_pszReport(nullptr), m_llFrequency(0), m_llStartCount(kInvalidCount), m_llOffset(0), m_dwStartTick(0),
      m_szElapsed(), m_nThresholdMs(thresholdMs) {
  if (reportText != nullptr) {
    size_t length = strlen(reportText);
    m_pszReport = new (std::nothrow) CHAR[length + 1];
    if (m_pszReport != nullptr) {
      memcpy(m_pszReport, reportText, length + 1);
    } else if (phr != nullptr) {
      *phr = E_OUTOFMEMORY;
    }
  }
  Start();
}

CStopwatch::~CStopwatch() {
  if (m_pszReport != nullptr) {
    ULONGLONG ms = ElapsedMs();
    if ((LONGLONG)ms > m_nThresholdMs) {
      if (ms < 1000) {
        _snprintf(m_szElapsed, sizeof(m_szElapsed), "%03dms", (int)ms);
      } else {
        _snprintf(m_szElapsed, sizeof(m_szElapsed), "%d.%03ds", (int)(ms / 1000), (int)(ms % 1000));
      }
      m_szElapsed[sizeof(m_szElapsed) - 1] = 0;
      TracePrint(m_pszReport, m_szElapsed);
    }
    delete[] m_pszReport;
  }
}

void CStopwatch::Start() {
  m_dwStartTick = GetTickCount();
  LARGE_INTEGER value;
  if (m_llFrequency == 0 && QueryPerformanceFrequency(&value)) m_llFrequency = value.QuadPart;
  m_llStartCount = QueryPerformanceCounter(&value) ? value.QuadPart : kInvalidCount;
}

void CStopwatch::Restart() { Start(); }

ULONGLONG CStopwatch::ElapsedMs() {
  LARGE_INTEGER now;
  if (m_llFrequency > 0 && m_llStartCount != kInvalidCount && QueryPerformanceCounter(&now)) {
    LONGLONG ticks = now.QuadPart - m_llStartCount + m_llOffset;
    if (ticks <= 0) return 0;
    // Whole seconds and the rest apart, so that no counter frequency overflows the product.
    ULONGLONG ms = (ULONGLONG)(ticks / m_llFrequency) * 1000 + (ULONGLONG)(ticks % m_llFrequency) * 1000 / m_llFrequency;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms;
  }
  return (ULONGLONG)(DWORD)(GetTickCount() - m_dwStartTick) + m_llOffset;
}
