// The system reference clock (CLSID_SystemClock): IReferenceClock over the monotonic performance
// counter, whose 10 MHz ticks are REFERENCE_TIME units. Advises are kept in one list that a thread
// of the clock's own serves; it starts with the first advise and ends with the clock.
#include <windows.h>
#include <strmif.h>
#include <uuids.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <new>
#include <thread>

#include "com/pl_refcounted.h"
#include "pl_graph.h"

namespace {

REFERENCE_TIME CounterNow() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

struct CAdvise {
  DWORD_PTR cookie;
  REFERENCE_TIME due;
  REFERENCE_TIME period;  // 0: a one-shot advise that sets an event
  HANDLE handle;          // the event, or the semaphore of a periodic advise
};

class CPlSystemClock final : public CPlRefCounted<IReferenceClock> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return PlAnswerInterface(this, riid, ppv, {&IID_IUnknown, &IID_IReferenceClock});
  }

  // Never goes back; S_FALSE when the time is the one returned last.
  STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override {
    if (pTime == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    REFERENCE_TIME now = CounterNow();
    HRESULT hr = S_OK;
    if (now <= m_rtLast) {
      now = m_rtLast;
      hr = S_FALSE;
    }
    m_rtLast = now;
    *pTime = now;
    return hr;
  }

  // A time already passed sets the event at once.
  STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                          DWORD_PTR* pdwAdviseCookie) override {
    if (pdwAdviseCookie == nullptr) return E_POINTER;
    *pdwAdviseCookie = 0;
    if (hEvent == 0 || baseTime < 0 || streamTime < 0 || baseTime > INT64_MAX - streamTime) return E_INVALIDARG;
    return Add(baseTime + streamTime, 0, (HANDLE)hEvent, pdwAdviseCookie);
  }

  // The semaphore is released once at startTime and once every periodTime after it.
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                              DWORD_PTR* pdwAdviseCookie) override {
    if (pdwAdviseCookie == nullptr) return E_POINTER;
    *pdwAdviseCookie = 0;
    if (hSemaphore == 0 || startTime < 0 || periodTime <= 0) return E_INVALIDARG;
    return Add(startTime, periodTime, (HANDLE)hSemaphore, pdwAdviseCookie);
  }

  STDMETHODIMP Unadvise(DWORD_PTR dwAdviseCookie) override {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_advises.begin(); it != m_advises.end(); ++it) {
      if (it->cookie == dwAdviseCookie) {
        m_advises.erase(it);
        m_changed.notify_all();
        return S_OK;
      }
    }
    return S_FALSE;
  }

 private:
  ~CPlSystemClock() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_bClosing = true;
      m_advises.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

  HRESULT Add(REFERENCE_TIME due, REFERENCE_TIME period, HANDLE handle, DWORD_PTR* cookie) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_thread.joinable()) {
      try {
        m_thread = std::thread([this] { Serve(); });
      } catch (...) {
        return E_OUTOFMEMORY;
      }
    }
    m_advises.push_back({++m_nLastCookie, due, period, handle});
    *cookie = m_nLastCookie;
    m_changed.notify_all();
    return S_OK;
  }

  void Serve() {
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_bClosing) {
      auto next = m_advises.end();
      for (auto it = m_advises.begin(); it != m_advises.end(); ++it)
        if (next == m_advises.end() || it->due < next->due) next = it;
      if (next == m_advises.end()) {
        m_changed.wait(guard);
        continue;
      }
      const REFERENCE_TIME wait = next->due - CounterNow();
      if (wait > 0) {
        // At most a second at a time, so a long wait follows the counter rather than the
        // condition's own clock.
        m_changed.wait_for(guard, std::chrono::microseconds(std::min<REFERENCE_TIME>(wait / 10 + 1, 1000000)));
        continue;
      }
      if (next->period == 0) {
        SetEvent(next->handle);
        m_advises.erase(next);
      } else {
        ReleaseSemaphore(next->handle, 1, nullptr);
        next->due += next->period;
      }
    }
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::list<CAdvise> m_advises;
  std::thread m_thread;
  DWORD_PTR m_nLastCookie = 0;
  REFERENCE_TIME m_rtLast = 0;
  bool m_bClosing = false;
};

}  // namespace

HRESULT PlCreateSystemClock(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  CPlSystemClock* clock = new (std::nothrow) CPlSystemClock();
  if (clock == nullptr) return E_OUTOFMEMORY;
  clock->AddRef();
  const HRESULT hr = clock->QueryInterface(riid, ppv);
  clock->Release();
  return hr;
}
