#include "framework/transform_filter.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <new>

#include "framework/pos_passthru.h"

// ---- CTransformInputPin ------------------------------------------------------------------------

CTransformInputPin::CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                                       LPCWSTR pName)
    : CBaseInputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter) {}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* pmt) {
  CheckPointer(pmt, E_POINTER);
  HRESULT hr = m_pTransformFilter->CheckInputType(pmt);
  if (hr != S_OK) return hr;
  CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
  if (pOutput != nullptr && pOutput->IsConnected()) {
    // A copy: the output's type may change on the streaming thread while a source asks.
    CMediaType out;
    hr = pOutput->CopyCurrentMediaType(&out);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->CheckTransform(pmt, &out);
  }
  return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBasePin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_INPUT, pmt);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CheckConnect(pPin);
}

HRESULT CTransformInputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformInputPin::CheckStreaming() {
  CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
  if (pOutput == nullptr || !pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  return CBaseInputPin::CheckStreaming();
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* pSample) {
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr == S_OK) hr = m_pTransformFilter->Receive(pSample);
  return hr;
}

STDMETHODIMP CTransformInputPin::EndOfStream() {
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  HRESULT hr = CheckStreaming();
  if (hr == S_OK) hr = m_pTransformFilter->EndOfStream();
  return hr;
}

STDMETHODIMP CTransformInputPin::BeginFlush() {
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
  if (!IsConnected() || pOutput == nullptr || !pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush() {
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
  if (!IsConnected() || pOutput == nullptr || !pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  HRESULT hr = CBaseInputPin::EndFlush();
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CBasePin::NewSegment(tStart, tStop, dRate);
  return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

// ---- CTransformOutputPin -----------------------------------------------------------------------

CTransformOutputPin::CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                                         LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter) {}

CTransformOutputPin::~CTransformOutputPin() {
  if (m_pPosition != nullptr) m_pPosition->Release();
}

STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking)) {
    if (m_pPosition == nullptr) {
      IPin* pInput = m_pTransformFilter->m_pInput;
      HRESULT hr = CreatePosPassThru(GetOwner(), FALSE, pInput, &m_pPosition);
      if (FAILED(hr)) {
        *ppv = nullptr;
        return hr;
      }
    }
    return m_pPosition->QueryInterface(riid, ppv);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pmtOut) {
  CheckPointer(pmtOut, E_POINTER);
  CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
  if (pInput == nullptr || !pInput->IsConnected()) return E_INVALIDARG;
  // A copy: the input's type may change on the streaming thread while downstream asks.
  CMediaType in;
  HRESULT hr = pInput->CopyCurrentMediaType(&in);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->CheckTransform(&in, pmtOut);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBasePin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
  if (pInput == nullptr || !pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  return m_pTransformFilter->DecideBufferSize(pAlloc, pProp);
}

STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter*, Quality q) {
  HRESULT hr = m_pTransformFilter->AlterQuality(q);
  if (hr != S_FALSE) return hr;
  CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
  return pInput != nullptr ? pInput->PassNotify(q) : VFW_E_NOT_FOUND;
}

// ---- CTransformFilter --------------------------------------------------------------------------

CTransformFilter::CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
  delete m_pInput;
  delete m_pOutput;
}

int CTransformFilter::GetPinCount() { return 2; }

CBasePin* CTransformFilter::GetPin(int n) {
  HRESULT hr = S_OK;
  if (m_pInput == nullptr) {
    m_pInput = new (std::nothrow) CTransformInputPin(NAME("Transform input pin"), this, &hr, OLESTR("XForm In"));
    if (m_pInput != nullptr && FAILED(hr)) {
      delete m_pInput;
      m_pInput = nullptr;
    }
  }
  if (m_pInput != nullptr && m_pOutput == nullptr) {
    m_pOutput = new (std::nothrow) CTransformOutputPin(NAME("Transform output pin"), this, &hr, OLESTR("XForm Out"));
    if (m_pOutput == nullptr || FAILED(hr)) {
      delete m_pOutput;
      m_pOutput = nullptr;
      delete m_pInput;
      m_pInput = nullptr;
    }
  }
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

HRESULT CTransformFilter::NotifyGraphOnError(HRESULT hr) {
  if (m_pInput != nullptr) m_pInput->m_bRunTimeError = TRUE;
  NotifyGraphOfError(hr);
  if (m_pOutput != nullptr) m_pOutput->DeliverEndOfStream();
  return hr;
}

HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

HRESULT CTransformFilter::StartStreaming() { return S_OK; }

HRESULT CTransformFilter::StopStreaming() { return S_OK; }

HRESULT CTransformFilter::AlterQuality(Quality) { return S_FALSE; }

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample) {
  *ppOutSample = nullptr;
  BOOL bSync = pSample->IsSyncPoint() == S_OK;
  DWORD flags = 0;
  if (m_bSampleSkipped) flags |= AM_GBF_PREVFRAMESKIPPED;
  if (!bSync) flags |= AM_GBF_NOTASYNCPOINT;
  REFERENCE_TIME tStart = 0, tStop = 0;
  HRESULT hrTime = pSample->GetTime(&tStart, &tStop);
  BOOL bStart = SUCCEEDED(hrTime);
  BOOL bStop = hrTime == S_OK;
  IMediaSample* pOut = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOut, bStart ? &tStart : nullptr, bStop ? &tStop : nullptr, flags);
  if (FAILED(hr)) return hr;
  if (bStart) pOut->SetTime(&tStart, bStop ? &tStop : nullptr);
  pOut->SetSyncPoint(bSync);
  pOut->SetDiscontinuity(pSample->IsDiscontinuity() == S_OK || m_bSampleSkipped);
  pOut->SetPreroll(pSample->IsPreroll() == S_OK);
  LONGLONG mStart = 0, mStop = 0;
  if (SUCCEEDED(pSample->GetMediaTime(&mStart, &mStop))) {
    pOut->SetMediaTime(&mStart, &mStop);
  } else {
    pOut->SetMediaTime(nullptr, nullptr);
  }
  *ppOutSample = pOut;
  return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample) {
  if (m_pOutput == nullptr || m_pOutput->Allocator() == nullptr) return VFW_E_NOT_CONNECTED;
  IMediaSample* pOut = nullptr;
  HRESULT hr = InitializeOutputSample(pSample, &pOut);
  if (FAILED(hr)) return hr;
  hr = Transform(pSample, pOut);
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(pOut);
    m_bSampleSkipped = FALSE;
  } else if (hr == S_FALSE) {
    // A skipped frame: the next output says so, and the graph hears of it once.
    m_bSampleSkipped = TRUE;
    if (!m_bQualityChanged) {
      m_bQualityChanged = TRUE;
      NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
    }
    hr = S_OK;
  }
  pOut->Release();
  return hr;
}

HRESULT CTransformFilter::EndOfStream() {
  return m_pOutput != nullptr ? m_pOutput->DeliverEndOfStream() : S_OK;
}

HRESULT CTransformFilter::BeginFlush() {
  return m_pOutput != nullptr ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CTransformFilter::EndFlush() {
  return m_pOutput != nullptr ? m_pOutput->DeliverEndFlush() : S_OK;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  return m_pOutput != nullptr ? m_pOutput->DeliverNewSegment(tStart, tStop, dRate) : S_OK;
}

STDMETHODIMP CTransformFilter::Stop() {
  CAutoLock lockFilter(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  const BOOL bConnected = m_pInput != nullptr && m_pInput->IsConnected() && m_pOutput != nullptr &&
                          m_pOutput->IsConnected();
  // Streaming that started ends even when a pin has lost its peer since (the input disconnects
  // while running): its pins still hold buffers, an error state and the output's thread.
  if (!bConnected && !m_bStreaming) {
    m_State = State_Stopped;
    m_bEOSDelivered = FALSE;
    return S_OK;
  }
  // The input first, so that upstream stops handing us samples; then, once a Receive in
  // progress has finished, the output. A pin without its allocator refuses, which changes nothing.
  if (m_pInput != nullptr) m_pInput->Inactive();
  CAutoLock lockReceive(&m_csReceive);
  if (m_pOutput != nullptr) m_pOutput->Inactive();
  HRESULT hr = StopStreaming();
  if (SUCCEEDED(hr)) {
    m_bStreaming = FALSE;
    m_State = State_Stopped;
    m_bEOSDelivered = FALSE;
  }
  return hr;
}

STDMETHODIMP CTransformFilter::Pause() {
  CAutoLock lockFilter(&m_csFilter);
  HRESULT hr = S_OK;
  if (m_State == State_Paused) {
    // nothing to do
  } else if (m_pInput == nullptr || !m_pInput->IsConnected()) {
    // Nothing will ever arrive: downstream hears so at once.
    if (m_pOutput != nullptr && !m_bEOSDelivered) {
      m_pOutput->DeliverEndOfStream();
      m_bEOSDelivered = TRUE;
    }
    m_State = State_Paused;
  } else if (m_pOutput == nullptr || !m_pOutput->IsConnected()) {
    m_State = State_Paused;
  } else {
    BOOL bStarted = FALSE;
    if (m_State == State_Stopped) {
      CAutoLock lockReceive(&m_csReceive);
      hr = StartStreaming();
      bStarted = SUCCEEDED(hr);
    }
    if (SUCCEEDED(hr)) hr = CBaseFilter::Pause();
    if (FAILED(hr) && bStarted) {
      // Still stopped: streaming that started must end again.
      CAutoLock lockReceive(&m_csReceive);
      StopStreaming();
    } else if (bStarted) {
      m_bStreaming = TRUE;
    }
  }
  m_bSampleSkipped = FALSE;
  m_bQualityChanged = FALSE;
  return hr;
}

STDMETHODIMP CTransformFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  CheckPointer(ppPin, E_POINTER);
  *ppPin = nullptr;
  CheckPointer(Id, E_POINTER);
  CBasePin* pPin = nullptr;
  if (WideEqual(Id, OLESTR("In"))) {
    pPin = GetPin(0);
  } else if (WideEqual(Id, OLESTR("Out"))) {
    pPin = GetPin(1);
  }
  if (pPin == nullptr) return VFW_E_NOT_FOUND;
  *ppPin = pPin;
  pPin->AddRef();
  return S_OK;
}
