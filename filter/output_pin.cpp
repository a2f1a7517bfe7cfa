// The output pin: the transform output pin, except that while it is active everything goes
// downstream through an output queue, so that a slow downstream filter never holds up pacing.
#include <windows.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <new>

#include "convert/video_format.h"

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

// A video type's choices as a configuration: E_INVALIDARG for a type that is not video of one
// of the 29 formats with a VIDEOINFOHEADER or VIDEOINFOHEADER2.
static HRESULT ConfigFromType(const AM_MEDIA_TYPE* pmt, LiveVideoOutputConfig* pConfig) {
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Video)) return E_INVALIDARG;
  const bool bInfo2 = IsEqualGUID(pmt->formattype, FORMAT_VideoInfo2);
  if (!bInfo2 && !IsEqualGUID(pmt->formattype, FORMAT_VideoInfo)) return E_INVALIDARG;
  const BITMAPINFOHEADER* bih = GetBitmapHeader(pmt);
  const VideoFormatId id = GetFormatIdFromMediaType(pmt);
  if (bih == nullptr || GetVideoFormatInfo(id) == nullptr) return E_INVALIDARG;
  LiveVideoOutputConfig config;
  config.format = id;
  config.width = bih->biWidth;
  config.height = bih->biHeight;
  REFERENCE_TIME duration = 0;
  if (ReadAvgTimePerFrame(pmt, &duration) && duration != 0) {
    FrameRateFromDuration(duration, &config.rateNum, &config.rateDen);
    if (config.rateNum == 0 || OutputConfigFrameDuration(config) != duration) return E_INVALIDARG;
  }
  config.videoInfo2 = bInfo2;
  *pConfig = config;
  return S_OK;
}

STDMETHODIMP CLiveVideoProcessorOutputPin::SetFormat(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return m_pProcessor->ClearOutputConfig();
  LiveVideoOutputConfig config;
  const HRESULT hr = ConfigFromType(pmt, &config);
  if (FAILED(hr)) return hr;
  return m_pProcessor->SetOutputConfig(&config);
}

STDMETHODIMP CLiveVideoProcessorOutputPin::GetFormat(AM_MEDIA_TYPE** ppmt) {
  CheckPointer(ppmt, E_POINTER);
  *ppmt = nullptr;
  CMediaType type;
  HRESULT hr = m_pProcessor->GetOutputConfig().IsOpen() ? VFW_E_NOT_CONNECTED : m_pProcessor->GetConfiguredMediaType(&type);
  if (hr == VFW_E_NOT_CONNECTED) hr = IsConnected() ? CopyCurrentMediaType(&type) : VFW_E_NOT_CONNECTED;
  if (FAILED(hr)) return hr;
  *ppmt = CreateMediaType(&type);
  return *ppmt != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CLiveVideoProcessorOutputPin::GetNumberOfCapabilities(int* piCount, int* piSize) {
  CheckPointer(piCount, E_POINTER);
  CheckPointer(piSize, E_POINTER);
  VideoFormatId ids[kVideoFormatCount];
  LONG count = kVideoFormatCount;
  const HRESULT hr = m_pProcessor->GetReachableFormats(ids, &count);
  if (FAILED(hr)) return hr;
  *piCount = static_cast<int>(count);
  *piSize = static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS));
  return S_OK;
}

STDMETHODIMP CLiveVideoProcessorOutputPin::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) {
  CheckPointer(ppmt, E_POINTER);
  CheckPointer(pSCC, E_POINTER);
  *ppmt = nullptr;
  CMediaType type;
  VIDEO_STREAM_CONFIG_CAPS caps;
  const HRESULT hr = m_pProcessor->GetFormatCaps(iIndex, &type, &caps);
  if (hr != S_OK) return hr;
  *ppmt = CreateMediaType(&type);
  if (*ppmt == nullptr) return E_OUTOFMEMORY;
  // The caller's block need not be aligned for the structure.
  std::memcpy(pSCC, &caps, sizeof(caps));
  return S_OK;
}
