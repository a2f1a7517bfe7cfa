#include "framework/base_filter.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <new>

#include "diag/names.h"
#include "diag/trace.h"
#include "framework/allocator.h"

namespace {

// A format length without a format block would send every reader of the type to a null
// pointer; such a type is refused before any type check sees it.
BOOL IsConsistentType(const AM_MEDIA_TYPE* pmt) { return pmt->cbFormat == 0 || pmt->pbFormat != nullptr; }

const CMediaType* AsMediaType(const AM_MEDIA_TYPE* pmt) { return static_cast<const CMediaType*>(pmt); }

// The refusal codes of a type check, as a connection reports them.
HRESULT TypeRefusal(HRESULT hr) {
  return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
}

}  // namespace

// ---- CBaseFilter -------------------------------------------------------------------------------

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr)
    : CUnknown(pName, pUnk, phr), m_clsid(clsid), m_pLock(pLock) {}

CBaseFilter::~CBaseFilter() {
  delete[] m_pName;
  if (m_pClock != nullptr) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IBaseFilter)) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  if (IsEqualIID(riid, IID_IMediaFilter)) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
  if (IsEqualIID(riid, IID_IPersist)) return GetInterface(static_cast<IPersist*>(this), ppv);
  if (IsEqualIID(riid, IID_IAMovieSetup)) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& rtStream) {
  CAutoLock lock(m_pLock);
  if (m_pClock == nullptr) return VFW_E_NO_CLOCK;
  REFERENCE_TIME now = 0;
  HRESULT hr = m_pClock->GetTime(&now);
  if (FAILED(hr)) return hr;
  rtStream = now - m_tStart;
  return S_OK;
}

LONG CBaseFilter::GetPinVersion() { return m_PinVersion.load(); }

LPAMOVIESETUP_FILTER CBaseFilter::GetSetupData() { return nullptr; }

void CBaseFilter::SetPendingError(HRESULT hr) { m_hrPendingError = hr; }

HRESULT CBaseFilter::OnError(HRESULT hr) {
  HRESULT pending = m_hrPendingError.exchange(S_OK);
  if (pending == S_OK) return hr;
  NotifyGraphOnError(pending);
  return pending;
}

HRESULT CBaseFilter::NotifyGraphOnError(HRESULT hr) { return NotifyGraphOfError(hr); }

HRESULT CBaseFilter::NotifyGraphOfError(HRESULT hr) {
  LPCWSTR name = m_pName != nullptr ? m_pName : OLESTR("NULL");
  TracePrint("\n\n### NotifyGraphOfError(%p, %S): hr=%s\n", static_cast<void*>(this), name, GetResultCodeName(hr));
  if (m_pSink != nullptr) m_pSink->Notify(EC_ERRORABORT, static_cast<LONG_PTR>(hr), 0);
  return hr;
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID) {
  CheckPointer(pClsID, E_POINTER);
  *pClsID = m_clsid;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT hr = S_OK;
  if (m_State != State_Stopped) {
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pPin = GetPin(i);
      if (pPin == nullptr || !pPin->IsConnected()) continue;
      HRESULT hrPin = pPin->Inactive();
      if (FAILED(hrPin) && SUCCEEDED(hr)) hr = hrPin;
    }
  }
  m_State = State_Stopped;
  return hr;
}

STDMETHODIMP CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  if (m_State == State_Stopped) {
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pPin = GetPin(i);
      if (pPin == nullptr || !pPin->IsConnected()) continue;
      HRESULT hr = pPin->Active();
      if (FAILED(hr)) {
        // The filter stays stopped: pins already made active must not stay so.
        for (int j = 0; j < i; ++j) {
          CBasePin* pDone = GetPin(j);
          if (pDone != nullptr && pDone->IsConnected()) pDone->Inactive();
        }
        return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(m_pLock);
  m_tStart = tStart;
  if (m_State == State_Stopped) {
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  if (m_State != State_Running) {
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pPin = GetPin(i);
      if (pPin == nullptr || !pPin->IsConnected()) continue;
      HRESULT hr = pPin->Run(tStart);
      if (FAILED(hr)) return hr;
    }
  }
  m_State = State_Running;
  return S_OK;
}

STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
  CheckPointer(State, E_POINTER);
  *State = m_State;
  return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
  CAutoLock lock(m_pLock);
  if (pClock != nullptr) pClock->AddRef();
  if (m_pClock != nullptr) m_pClock->Release();
  m_pClock = pClock;
  return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
  CheckPointer(pClock, E_POINTER);
  CAutoLock lock(m_pLock);
  *pClock = m_pClock;
  if (m_pClock != nullptr) m_pClock->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  CheckPointer(ppEnum, E_POINTER);
  *ppEnum = new (std::nothrow) CEnumPins(this, nullptr);
  return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  CheckPointer(ppPin, E_POINTER);
  *ppPin = nullptr;
  CheckPointer(Id, E_POINTER);
  CAutoLock lock(m_pLock);
  int count = GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* pPin = GetPin(i);
    if (pPin == nullptr) continue;
    LPWSTR pinId = nullptr;
    if (FAILED(pPin->QueryId(&pinId))) continue;
    BOOL match = WideEqual(pinId, Id);
    CoTaskMemFree(pinId);
    if (match) {
      *ppPin = pPin;
      pPin->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  CheckPointer(pInfo, E_POINTER);
  CAutoLock lock(m_pLock);
  WideCopyTruncated(pInfo->achName, MAX_FILTER_NAME, m_pName);
  pInfo->pGraph = m_pGraph;
  if (m_pGraph != nullptr) m_pGraph->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  CAutoLock lock(m_pLock);
  LPWSTR name = nullptr;
  if (pName != nullptr) {
    name = WideDuplicate(pName);
    if (name == nullptr) return E_OUTOFMEMORY;
  }
  m_pGraph = pGraph;
  m_pSink = nullptr;
  if (pGraph != nullptr) {
    IMediaEventSink* pSink = nullptr;
    if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink)))) {
      // Held without a reference: the graph owns us, and the sink is the graph.
      m_pSink = pSink;
      pSink->Release();
    }
  }
  delete[] m_pName;
  m_pName = name;
  return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo) {
  (void)pVendorInfo;
  return E_NOTIMPL;
}

STDMETHODIMP CBaseFilter::Register() { return GetSetupData() == nullptr ? S_FALSE : E_NOTIMPL; }

STDMETHODIMP CBaseFilter::Unregister() { return GetSetupData() == nullptr ? S_FALSE : E_NOTIMPL; }

BOOL CBaseFilter::IsActive() {
  CAutoLock lock(m_pLock);
  return m_State != State_Stopped;
}

BOOL CBaseFilter::IsStopped() { return m_State == State_Stopped; }

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  IMediaEventSink* pSink = m_pSink;
  if (pSink == nullptr) return E_NOTIMPL;
  if (EventCode == EC_COMPLETE) EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  return pSink->Notify(EventCode, EventParam1, EventParam2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt) {
  CAutoLock lock(m_pLock);
  if (m_pGraph == nullptr) return E_NOINTERFACE;
  IFilterGraph2* pGraph2 = nullptr;
  if (SUCCEEDED(m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&pGraph2)))) {
    HRESULT hr = pGraph2->ReconnectEx(pPin, pmt);
    pGraph2->Release();
    return hr;
  }
  return m_pGraph->Reconnect(pPin);
}

// ---- CBasePin ----------------------------------------------------------------------------------

CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr),
      m_pName(WideDuplicate(pName)),
      m_dir(dir),
      m_pLock(pLock),
      m_pFilter(pFilter) {
  if (pName != nullptr && m_pName == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
}

CBasePin::~CBasePin() {
  // A pin destroyed while connected would keep its peer's filter alive for ever.
  IPin* pConnected = TakeConnected();
  if (pConnected != nullptr) pConnected->Release();
  delete[] m_pName;
}

void CBasePin::SetConnected(IPin* pPin) {
  CAutoLock lock(&m_csConnection);
  m_Connected = pPin;
}

IPin* CBasePin::TakeConnected() {
  CAutoLock lock(&m_csConnection);
  IPin* pConnected = m_Connected;
  m_Connected = nullptr;
  return pConnected;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IPin)) return GetInterface(static_cast<IPin*>(this), ppv);
  if (IsEqualIID(riid, IID_IQualityControl)) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

LONG CBasePin::GetMediaTypeVersion() { return m_TypeVersion.load(); }

HRESULT CBasePin::Active() { return S_OK; }

HRESULT CBasePin::Inactive() { return S_OK; }

HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
  CheckPointer(pmt, E_POINTER);
  return StoreCurrentMediaType(*pmt);
}

HRESULT CBasePin::StoreCurrentMediaType(const AM_MEDIA_TYPE& mt) {
  CAutoLock lock(&m_csConnection);
  return m_mt.Set(mt);
}

HRESULT CBasePin::CopyCurrentMediaType(CMediaType* pmt) {
  CheckPointer(pmt, E_POINTER);
  CAutoLock lock(&m_csConnection);
  return pmt->Set(m_mt);
}

HRESULT CBasePin::CheckConnect(IPin* pPin) {
  CheckPointer(pPin, E_POINTER);
  PIN_DIRECTION dir;
  HRESULT hr = pPin->QueryDirection(&dir);
  if (FAILED(hr)) return hr;
  return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  CheckPointer(pReceivePin, E_POINTER);
  CAutoLock lock(m_pLock);
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  if (pmt != nullptr && !IsConsistentType(pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
  return AgreeMediaType(pReceivePin, pmt != nullptr ? AsMediaType(pmt) : nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
  if (pmt != nullptr && !pmt->IsPartiallySpecified()) return AttemptConnection(pReceivePin, pmt);
  HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int round = 0; round < 2; ++round) {
    BOOL useReceivePin = (round == 0) != (m_bTryMyTypesFirst != FALSE);
    IEnumMediaTypes* pEnum = nullptr;
    HRESULT hr = useReceivePin ? pReceivePin->EnumMediaTypes(&pEnum) : EnumMediaTypes(&pEnum);
    if (FAILED(hr) || pEnum == nullptr) continue;
    hr = TryMediaTypes(pReceivePin, pmt, pEnum);
    pEnum->Release();
    if (SUCCEEDED(hr)) return S_OK;
    // A specific reason beats the general refusal.
    if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED && hr != VFW_E_NO_ACCEPTABLE_TYPES) {
      hrFailure = hr;
    }
  }
  return hrFailure;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
  HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
  int resyncs = 0;
  pEnum->Reset();
  for (;;) {
    AM_MEDIA_TYPE* pMediaType = nullptr;
    ULONG fetched = 0;
    HRESULT hr = pEnum->Next(1, &pMediaType, &fetched);
    if (hr == VFW_E_ENUM_OUT_OF_SYNC && resyncs++ < 8) {
      pEnum->Reset();
      continue;
    }
    if (hr != S_OK || fetched != 1 || pMediaType == nullptr) break;
    const CMediaType* pCandidate = AsMediaType(pMediaType);
    if (IsConsistentType(pMediaType) && (pmt == nullptr || pCandidate->MatchesPartial(pmt))) {
      hr = AttemptConnection(pReceivePin, pCandidate);
      if (SUCCEEDED(hr)) {
        DeleteMediaType(pMediaType);
        return S_OK;
      }
      if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED) hrFailure = hr;
    }
    DeleteMediaType(pMediaType);
  }
  return hrFailure;
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
  HRESULT hr = CheckConnect(pReceivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(pmt);
  if (hr == S_OK) {
    pReceivePin->AddRef();
    SetConnected(pReceivePin);
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
      hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
      if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pReceivePin);
        if (SUCCEEDED(hr)) return hr;
        // The other side took the connection: it must let go of it too.
        pReceivePin->Disconnect();
      }
    }
  } else {
    hr = TypeRefusal(hr);
  }
  IPin* pConnected = TakeConnected();
  if (pConnected != nullptr) pConnected->Release();
  BreakConnect();
  return hr;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  CheckPointer(pConnector, E_POINTER);
  CheckPointer(pmt, E_POINTER);
  CAutoLock lock(m_pLock);
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(pConnector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = IsConsistentType(pmt) ? CheckMediaType(AsMediaType(pmt)) : VFW_E_TYPE_NOT_ACCEPTED;
  if (hr != S_OK) {
    BreakConnect();
    return TypeRefusal(hr);
  }
  pConnector->AddRef();
  SetConnected(pConnector);
  hr = SetMediaType(AsMediaType(pmt));
  if (SUCCEEDED(hr)) hr = CompleteConnect(pConnector);
  if (SUCCEEDED(hr)) return S_OK;
  TakeConnected();
  pConnector->Release();
  BreakConnect();
  return hr;
}

STDMETHODIMP CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal() {
  if (m_Connected == nullptr) return S_FALSE;
  HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  IPin* pConnected = TakeConnected();
  if (pConnected != nullptr) pConnected->Release();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin) {
  CheckPointer(pPin, E_POINTER);
  // Not the filter lock: see SetConnected.
  CAutoLock lock(&m_csConnection);
  IPin* pConnected = m_Connected;
  *pPin = pConnected;
  if (pConnected == nullptr) return VFW_E_NOT_CONNECTED;
  pConnected->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  CheckPointer(pmt, E_POINTER);
  // Not the filter lock: see SetConnected.
  CAutoLock lock(&m_csConnection);
  if (IsConnected()) return CopyMediaType(pmt, &m_mt);
  std::memset(pmt, 0, sizeof(*pmt));
  pmt->bFixedSizeSamples = TRUE;
  pmt->lSampleSize = 1;
  return VFW_E_NOT_CONNECTED;
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
  CheckPointer(pInfo, E_POINTER);
  pInfo->pFilter = m_pFilter;
  if (m_pFilter != nullptr) m_pFilter->AddRef();
  WideCopyTruncated(pInfo->achName, MAX_PIN_NAME, m_pName);
  pInfo->dir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  CheckPointer(pPinDir, E_POINTER);
  *pPinDir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id) { return AMGetWideString(m_pName, Id); }

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  CheckPointer(pmt, E_POINTER);
  if (!IsConsistentType(pmt)) return S_FALSE;
  return CheckMediaType(AsMediaType(pmt)) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  CheckPointer(ppEnum, E_POINTER);
  *ppEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
  return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin** apPin, ULONG* nPin) {
  (void)apPin;
  (void)nPin;
  return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  m_tStart = tStart;
  m_tStop = tStop;
  m_dRate = dRate;
  return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc) {
  CAutoLock lock(m_pLock);
  m_pQSink = piqc;
  return S_OK;
}

// ---- CBaseInputPin -----------------------------------------------------------------------------

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                             LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator != nullptr) m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IMemInputPin)) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::Inactive() {
  // A pin that lost its allocator with its connection still ends its stream's state.
  m_bRunTimeError = FALSE;
  m_bFlushing = FALSE;
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator != nullptr) {
    HRESULT hr = m_pAllocator->Decommit();
    if (FAILED(hr)) return hr;
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (m_bFlushing) return S_FALSE;
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  CheckPointer(ppAllocator, E_POINTER);
  *ppAllocator = nullptr;
  CAutoLock lock(m_pLock);
  if (m_pAllocator == nullptr) {
    HRESULT hr = S_OK;
    auto* pAllocator = new (std::nothrow) CMemAllocator(NAME("Input pin allocator"), nullptr, &hr);
    if (pAllocator == nullptr) return E_OUTOFMEMORY;
    hr = pAllocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
    if (FAILED(hr)) {
      delete pAllocator;
      return hr;
    }
  }
  *ppAllocator = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  CheckPointer(pAllocator, E_POINTER);
  CAutoLock lock(m_pLock);
  pAllocator->AddRef();
  if (m_pAllocator != nullptr) m_pAllocator->Release();
  m_pAllocator = pAllocator;
  m_bReadOnly = bReadOnly;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
  (void)pProps;
  return E_NOTIMPL;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample) {
  CheckPointer(pSample, E_POINTER);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  AM_MEDIA_TYPE* pmt = nullptr;
  hr = pSample->GetMediaType(&pmt);
  if (FAILED(hr)) return hr;
  if (hr != S_OK || pmt == nullptr) return S_OK;
  hr = IsConsistentType(pmt) ? CheckMediaType(AsMediaType(pmt)) : VFW_E_TYPE_NOT_ACCEPTED;
  DeleteMediaType(pmt);
  if (hr == S_OK) return S_OK;
  // A type we cannot take ends the stream: nothing more is accepted until we are stopped.
  m_bRunTimeError = TRUE;
  EndOfStream();
  m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
  return VFW_E_INVALIDMEDIATYPE;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) {
  CheckPointer(pSamples, E_POINTER);
  CheckPointer(nSamplesProcessed, E_POINTER);
  *nSamplesProcessed = 0;
  HRESULT hr = S_OK;
  for (LONG i = 0; i < nSamples; ++i) {
    hr = Receive(pSamples[i]);
    if (hr != S_OK) break;
    ++*nSamplesProcessed;
  }
  return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() {
  int outputs = 0;
  int count = m_pFilter->GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* pPin = m_pFilter->GetPin(i);
    if (pPin == nullptr || pPin->GetDirection() != PINDIR_OUTPUT) continue;
    IPin* pConnected = pPin->GetConnected();
    if (pConnected == nullptr) continue;
    ++outputs;
    IMemInputPin* pInput = nullptr;
    if (SUCCEEDED(pConnected->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput)))) {
      HRESULT hr = pInput->ReceiveCanBlock();
      pInput->Release();
      if (hr != S_FALSE) return S_OK;
    } else {
      return S_OK;
    }
  }
  return outputs == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = FALSE;
  return S_OK;
}

HRESULT CBaseInputPin::PassNotify(Quality& q) {
  if (m_pQSink != nullptr) return m_pQSink->Notify(m_pFilter, q);
  IPin* pConnected = m_Connected;
  if (pConnected == nullptr) return VFW_E_NOT_FOUND;
  IQualityControl* pQC = nullptr;
  if (FAILED(pConnected->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&pQC)))) {
    return VFW_E_NOT_FOUND;
  }
  HRESULT hr = pQC->Notify(m_pFilter, q);
  pQC->Release();
  return hr;
}

// ---- CBaseOutputPin ----------------------------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                               LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
  if (m_pAllocator != nullptr) m_pAllocator->Release();
  if (m_pInputPin != nullptr) m_pInputPin->Release();
}

HRESULT CBaseOutputPin::Active() {
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  if (m_pInputPin != nullptr) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  if (FAILED(pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin)))) {
    m_pInputPin = nullptr;
    return VFW_E_NO_TRANSPORT;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator != nullptr) {
    HRESULT hr = m_pAllocator->Decommit();
    if (FAILED(hr)) return hr;
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin != nullptr) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  if (m_pInputPin == nullptr) return VFW_E_NO_TRANSPORT;
  return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  CheckPointer(pPin, E_POINTER);
  CheckPointer(ppAlloc, E_POINTER);
  *ppAlloc = nullptr;
  ALLOCATOR_PROPERTIES request = {};
  pPin->GetAllocatorRequirements(&request);
  if (request.cbAlign == 0) request.cbAlign = 1;

  // Each try starts from what the downstream pin asked for.
  ALLOCATOR_PROPERTIES props = request;
  HRESULT hr = pPin->GetAllocator(ppAlloc);
  if (SUCCEEDED(hr) && *ppAlloc == nullptr) hr = E_POINTER;
  if (SUCCEEDED(hr)) {
    hr = DecideBufferSize(*ppAlloc, &props);
    if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
    if (SUCCEEDED(hr)) return S_OK;
  }
  if (*ppAlloc != nullptr) {
    (*ppAlloc)->Release();
    *ppAlloc = nullptr;
  }
  props = request;
  hr = InitAllocator(ppAlloc);
  if (SUCCEEDED(hr)) {
    hr = DecideBufferSize(*ppAlloc, &props);
    if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
    if (SUCCEEDED(hr)) return S_OK;
  }
  if (*ppAlloc != nullptr) {
    (*ppAlloc)->Release();
    *ppAlloc = nullptr;
  }
  return hr;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags) {
  CheckPointer(ppSample, E_POINTER);
  *ppSample = nullptr;
  if (m_pAllocator == nullptr) return E_NOINTERFACE;
  return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
  if (m_pInputPin == nullptr) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
  CheckPointer(ppAlloc, E_POINTER);
  *ppAlloc = nullptr;
  HRESULT hr = S_OK;
  auto* pAllocator = new (std::nothrow) CMemAllocator(NAME("Output pin allocator"), nullptr, &hr);
  if (pAllocator == nullptr) return E_OUTOFMEMORY;
  hr = pAllocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(ppAlloc));
  if (FAILED(hr)) delete pAllocator;
  return hr;
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  IPin* pConnected = m_Connected;
  if (pConnected == nullptr) return VFW_E_NOT_CONNECTED;
  return pConnected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  IPin* pConnected = m_Connected;
  if (pConnected == nullptr) return VFW_E_NOT_CONNECTED;
  return pConnected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  IPin* pConnected = m_Connected;
  if (pConnected == nullptr) return VFW_E_NOT_CONNECTED;
  return pConnected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  IPin* pConnected = m_Connected;
  if (pConnected == nullptr) return VFW_E_NOT_CONNECTED;
  return pConnected->NewSegment(tStart, tStop, dRate);
}

STDMETHODIMP CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }

STDMETHODIMP CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }

STDMETHODIMP CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

// ---- enumerators -------------------------------------------------------------------------------

CEnumPins::CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins)
    : CEnumBase<IEnumPins>(IID_IEnumPins), m_pFilter(pFilter) {
  m_pFilter->AddRef();
  if (pEnumPins != nullptr) {
    m_Position = pEnumPins->m_Position;
    m_PinCount = pEnumPins->m_PinCount;
    m_Version = pEnumPins->m_Version;
  } else {
    m_Position = 0;
    m_PinCount = m_pFilter->GetPinCount();
    m_Version = m_pFilter->GetPinVersion();
  }
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

BOOL CEnumPins::AreWeOutOfSync() const { return m_pFilter->GetPinVersion() != m_Version; }

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
  HRESULT hr = BeginNext(ppPins, cPins, pcFetched);
  if (hr != S_OK) return hr;
  ULONG fetched = 0;
  while (fetched < cPins && m_Position < m_PinCount) {
    CBasePin* pPin = m_pFilter->GetPin(m_Position);
    if (pPin == nullptr) break;
    ++m_Position;
    ppPins[fetched++] = pPin;
    pPin->AddRef();
  }
  if (pcFetched != nullptr) *pcFetched = fetched;
  return fetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins) {
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG left = static_cast<ULONG>(m_PinCount - m_Position);
  if (cPins > left) {
    m_Position = m_PinCount;
    return S_FALSE;
  }
  m_Position += static_cast<int>(cPins);
  return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
  m_Version = m_pFilter->GetPinVersion();
  m_PinCount = m_pFilter->GetPinCount();
  m_Position = 0;
  return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum) {
  CheckPointer(ppEnum, E_POINTER);
  *ppEnum = nullptr;
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  *ppEnum = new (std::nothrow) CEnumPins(m_pFilter, this);
  return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes)
    : CEnumBase<IEnumMediaTypes>(IID_IEnumMediaTypes), m_pPin(pPin) {
  m_pPin->AddRef();
  if (pEnumMediaTypes != nullptr) {
    m_Position = pEnumMediaTypes->m_Position;
    m_Version = pEnumMediaTypes->m_Version;
  } else {
    m_Position = 0;
    m_Version = m_pPin->GetMediaTypeVersion();
  }
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pPin->Release(); }

BOOL CEnumMediaTypes::AreWeOutOfSync() const { return m_pPin->GetMediaTypeVersion() != m_Version; }

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) {
  HRESULT hr = BeginNext(ppMediaTypes, cMediaTypes, pcFetched);
  if (hr != S_OK) return hr;
  ULONG fetched = 0;
  while (fetched < cMediaTypes) {
    CMediaType mt;
    if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) break;
    AM_MEDIA_TYPE* pCopy = CreateMediaType(&mt);
    if (pCopy == nullptr) {
      // Nothing is handed out when not all that was fetched can be.
      while (fetched > 0) {
        DeleteMediaType(ppMediaTypes[--fetched]);
        ppMediaTypes[fetched] = nullptr;
      }
      return E_OUTOFMEMORY;
    }
    ++m_Position;
    ppMediaTypes[fetched++] = pCopy;
  }
  if (pcFetched != nullptr) *pcFetched = fetched;
  return fetched == cMediaTypes ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes) {
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  for (ULONG i = 0; i < cMediaTypes; ++i) {
    CMediaType mt;
    if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) return S_FALSE;
    ++m_Position;
  }
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
  m_Version = m_pPin->GetMediaTypeVersion();
  m_Position = 0;
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
  CheckPointer(ppEnum, E_POINTER);
  *ppEnum = nullptr;
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
  return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}
