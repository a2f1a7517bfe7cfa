// CPushSourcePin: the output pin of a live source that streams on a thread of its own. Active
// commits the allocator and starts the thread, which waits; Run releases it; Inactive tells it
// to stop, decommits the allocator (which wakes a wait for a buffer) and joins it. Once
// released, the thread calls DoStep until it returns anything but S_OK or the pin is being
// stopped; a concrete source fills one sample at a time in FillSample.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/base_filter.h"
#include "framework/media_type.h"

LVP_BEGIN_COM_CLASSES

class CPushSourcePin : public CBaseOutputPin {
 public:
  using Clock = std::chrono::steady_clock;

  // type: the only type the pin offers and takes. It asks for at least buffers buffers of at
  // least bufferBytes bytes, and refuses an allocator that grants less.
  CPushSourcePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                 const CMediaType& type, LONG buffers, LONG bufferBytes);
  ~CPushSourcePin() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;

  HRESULT Active() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT Inactive() override;

  // Waits until the thread has ended (or the pin was stopped before it was released).
  bool WaitForStreamEnd(DWORD timeoutMs);

 protected:
  // One step of the stream on the pin's thread: S_OK goes on, anything else ends the stream.
  // The default sends one sample.
  virtual HRESULT DoStep();
  // Fills a sample from the allocator: payload, actual length, times, flags, attached type.
  // S_OK delivers it; anything else releases it undelivered and SendSample returns it.
  virtual HRESULT FillSample(IMediaSample* pSample) = 0;
  // With the allocator committed, before the thread starts; a failure fails Active.
  virtual HRESULT OnActive() { return S_OK; }
  // On the thread after the last step, with what ended the stream (not when the pin was
  // stopped before it was released). The default passes end of stream downstream.
  virtual void OnStreamEnd(HRESULT hr);

  // A buffer from the allocator, filled and delivered. S_OK once the sample went downstream,
  // with the peer's answer in *phrReceive; otherwise what failed (no buffer: the pin is being
  // stopped; or FillSample's code), with nothing delivered.
  HRESULT SendSample(HRESULT* phrReceive = nullptr);
  // The pin is being stopped.
  bool Stopping();
  // Waits until when, or less if the pin is being stopped: false then.
  bool WaitUntil(Clock::time_point when);
  bool WaitFor(DWORD ms) { return WaitUntil(Clock::now() + std::chrono::milliseconds(ms)); }
  // When Run released the thread.
  Clock::time_point StreamStart() const { return m_tStreamStart; }
  // Waits for the thread to end. A subclass calls it in its destructor: the thread calls the
  // subclass until it ends.
  void Join();

  const CMediaType m_mtOffered;

 private:
  void ThreadProc();

  const LONG m_cBuffers;
  const LONG m_cbBuffer;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_bGo = false;
  bool m_bStop = false;
  bool m_bEnded = false;
  Clock::time_point m_tStreamStart;
  std::thread m_Thread;
};

LVP_END_COM_CLASSES
