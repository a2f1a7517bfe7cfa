// The output pin: the transform output pin, except that while it is active everything goes
// downstream through an output queue, so that a slow downstream filter never holds up pacing.
#include <windows.h>
#include <vfwmsgs.h>

#include <new>

#include "filter/live_video_processor.h"

namespace {

// Every sample goes to the worker thread, one at a time, with room for this many entries.
constexpr LONG kQueueListSize = 64;
// THREAD_PRIORITY_NORMAL.
constexpr DWORD kNormalPriority = 0;

}  // namespace

CLiveVideoProcessorOutputPin::CLiveVideoProcessorOutputPin(CLiveVideoProcessor* pFilter, HRESULT* phr)
    : CTransformOutputPin(NAME("Live video processor output"), pFilter, phr, OLESTR("Output")),
      m_pProcessor(pFilter) {}

CLiveVideoProcessorOutputPin::~CLiveVideoProcessorOutputPin() { delete m_pOutputQueue; }

HRESULT CLiveVideoProcessorOutputPin::Active() {
  bool bMadeQueue = false;
  if (m_pOutputQueue == nullptr && IsConnected()) {
    HRESULT hr = S_OK;
    m_pOutputQueue = new (std::nothrow)
        COutputQueue(GetConnected(), &hr, FALSE, TRUE, 1, FALSE, kQueueListSize, kNormalPriority, false);
    if (m_pOutputQueue != nullptr && FAILED(hr)) {
      delete m_pOutputQueue;
      m_pOutputQueue = nullptr;
      return hr;
    }
    // Without memory for a queue, samples go downstream directly.
    bMadeQueue = m_pOutputQueue != nullptr;
  }
  HRESULT hr = CTransformOutputPin::Active();
  if (FAILED(hr) && bMadeQueue) {
    // The filter stays stopped: no worker thread may outlive this failed start.
    delete m_pOutputQueue;
    m_pOutputQueue = nullptr;
  }
  return hr;
}

HRESULT CLiveVideoProcessorOutputPin::Inactive() {
  CTransformOutputPin::Inactive();
  delete m_pOutputQueue;
  m_pOutputQueue = nullptr;
  return S_OK;
}

HRESULT CLiveVideoProcessorOutputPin::Deliver(IMediaSample* pSample) {
  if (m_pOutputQueue == nullptr) return CTransformOutputPin::Deliver(pSample);
  // The queue takes over a reference of its own.
  pSample->AddRef();
  return m_pOutputQueue->Receive(pSample);
}

HRESULT CLiveVideoProcessorOutputPin::DeliverEndOfStream() {
  if (m_pOutputQueue == nullptr) return CTransformOutputPin::DeliverEndOfStream();
  m_pOutputQueue->EndOfStream();
  return S_OK;
}

HRESULT CLiveVideoProcessorOutputPin::DeliverBeginFlush() {
  if (m_pOutputQueue == nullptr) return CTransformOutputPin::DeliverBeginFlush();
  m_pOutputQueue->BeginFlush();
  return S_OK;
}

HRESULT CLiveVideoProcessorOutputPin::DeliverEndFlush() {
  if (m_pOutputQueue == nullptr) return CTransformOutputPin::DeliverEndFlush();
  m_pOutputQueue->EndFlush();
  return S_OK;
}

HRESULT CLiveVideoProcessorOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (m_pOutputQueue == nullptr) return CTransformOutputPin::DeliverNewSegment(tStart, tStop, dRate);
  m_pOutputQueue->NewSegment(tStart, tStop, dRate);
  return S_OK;
}

STDMETHODIMP CLiveVideoProcessorOutputPin::QueryId(LPWSTR* Id) { return AMGetWideString(OLESTR("Out"), Id); }

STDMETHODIMP CLiveVideoProcessorOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IAMStreamConfig)) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  return CTransformOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CLiveVideoProcessorOutputPin::SetFormat(AM_MEDIA_TYPE*) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorOutputPin::GetFormat(AM_MEDIA_TYPE**) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorOutputPin::GetNumberOfCapabilities(int*, int*) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorOutputPin::GetStreamCaps(int, AM_MEDIA_TYPE**, BYTE*) { return E_NOTIMPL; }
