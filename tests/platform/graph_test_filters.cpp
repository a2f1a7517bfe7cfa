// Test filters written on the DirectShow interfaces (see graph_test_filters.h).
#include "tests/platform/graph_test_filters.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace graph_test {

WString Wide(const char* text) {
  WString wide;
  for (const char* p = text; *p != 0; ++p) wide += (WCHAR)*p;
  return wide;
}

std::string Narrow(const WCHAR* text) {
  std::string narrow;
  for (const WCHAR* p = text; p != nullptr && *p != 0; ++p) narrow += (char)*p;
  return narrow;
}

AM_MEDIA_TYPE VideoType(const GUID& subtype) {
  AM_MEDIA_TYPE mt;
  std::memset(&mt, 0, sizeof mt);
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = subtype;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = 1;
  mt.formattype = FORMAT_None;
  return mt;
}

void FreeType(AM_MEDIA_TYPE* type) {
  if (type->pbFormat != nullptr) CoTaskMemFree(type->pbFormat);
  type->pbFormat = nullptr;
  type->cbFormat = 0;
  if (type->pUnk != nullptr) type->pUnk->Release();
  type->pUnk = nullptr;
}

void CCallLog::Add(const std::string& entry) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_entries.push_back(entry);
}

std::vector<std::string> CCallLog::Entries() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_entries;
}

std::vector<std::string> CCallLog::Filters(const char* call) {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::string> filters;
  for (const std::string& e : m_entries) {
    const size_t dot = e.find('.');
    if (dot != std::string::npos && e.compare(dot + 1, std::string::npos, call) == 0) filters.push_back(e.substr(0, dot));
  }
  return filters;
}

void CCallLog::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_entries.clear();
}

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// A snapshot enumerator: Items are copied in with Copy and handed out with Copy again.
template <class IEnum, class Item, const IID* Iid, Item (*Copy)(Item), void (*Drop)(Item)>
class CSnapshotEnum final : public IEnum {
 public:
  explicit CSnapshotEnum(const std::vector<Item>& items) {
    for (Item item : items) m_items.push_back(Copy(item));
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == *Iid) {
      *ppv = static_cast<IEnum*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_nRefs); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&m_nRefs);
    if (n == 0) delete this;
    return (ULONG)n;
  }
  STDMETHODIMP Next(ULONG count, Item* items, ULONG* fetched) override {
    if (items == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG n = 0;
    while (n < count && m_nNext < m_items.size()) items[n++] = Copy(m_items[m_nNext++]);
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    m_nNext += count;
    if (m_nNext <= m_items.size()) return S_OK;
    m_nNext = m_items.size();
    return S_FALSE;
  }
  STDMETHODIMP Reset() override {
    m_nNext = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnum** out) override {
    if (out == nullptr) return E_POINTER;
    CSnapshotEnum* clone = new (std::nothrow) CSnapshotEnum(m_items);
    if (clone == nullptr) return E_OUTOFMEMORY;
    clone->m_nNext = m_nNext;
    *out = clone;
    return S_OK;
  }

 private:
  ~CSnapshotEnum() {
    for (Item item : m_items) Drop(item);
  }
  std::vector<Item> m_items;
  size_t m_nNext = 0;
  LONG volatile m_nRefs = 1;
};
#pragma GCC diagnostic pop

IPin* CopyPin(IPin* pin) {
  pin->AddRef();
  return pin;
}
void DropPin(IPin* pin) { pin->Release(); }
typedef CSnapshotEnum<IEnumPins, IPin*, &IID_IEnumPins, CopyPin, DropPin> CPinEnum;

AM_MEDIA_TYPE* CopyType(AM_MEDIA_TYPE* type) {
  AM_MEDIA_TYPE* copy = (AM_MEDIA_TYPE*)CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE));
  if (copy != nullptr) *copy = *type;  // the test types carry no format block
  return copy;
}
void DropType(AM_MEDIA_TYPE* type) { CoTaskMemFree(type); }
typedef CSnapshotEnum<IEnumMediaTypes, AM_MEDIA_TYPE*, &IID_IEnumMediaTypes, CopyType, DropType> CTypeEnum;

}  // namespace

// ---- Pin ---------------------------------------------------------------------------------------
CTestPin::CTestPin(CTestFilter* filter, PIN_DIRECTION dir, const char* id, std::vector<GUID> subtypes)
    : m_pFilter(filter), m_dir(dir), m_id(Wide(id)), m_subtypes(std::move(subtypes)) {}

CTestPin::~CTestPin() {
  if (m_pPeer != nullptr) m_pPeer->Release();
}

STDMETHODIMP CTestPin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPin) {
    *ppv = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
STDMETHODIMP_(ULONG) CTestPin::AddRef() { return m_pFilter->AddRef(); }
STDMETHODIMP_(ULONG) CTestPin::Release() { return m_pFilter->Release(); }

bool CTestPin::Accepts(const AM_MEDIA_TYPE* pmt) const {
  if (pmt->majortype != MEDIATYPE_Video) return false;
  for (const GUID& s : m_subtypes)
    if (s == pmt->subtype) return true;
  return false;
}

HRESULT CTestPin::TryConnect(IPin* receiver, const AM_MEDIA_TYPE* pmt) {
  if (!Accepts(pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
  const HRESULT hr = receiver->ReceiveConnection(this, pmt);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> guard(m_lock);
  m_pPeer = receiver;
  m_pPeer->AddRef();
  m_connectedSubtype = pmt->subtype;
  return S_OK;
}

// As a pin documents: a complete type is tried as it is; otherwise the receiver's preferred
// types come first, then our own.
STDMETHODIMP CTestPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (pReceivePin == nullptr) return E_POINTER;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_nAttempts;
    if (m_pPeer != nullptr) return VFW_E_ALREADY_CONNECTED;
  }
  if (m_dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (pmt != nullptr && pmt->subtype != GUID_NULL) return TryConnect(pReceivePin, pmt);
  IEnumMediaTypes* types = nullptr;
  if (SUCCEEDED(pReceivePin->EnumMediaTypes(&types))) {
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK) {
      const HRESULT hr = TryConnect(pReceivePin, type);
      FreeType(type);
      CoTaskMemFree(type);
      if (SUCCEEDED(hr)) {
        types->Release();
        return S_OK;
      }
    }
    types->Release();
  }
  for (const GUID& s : m_subtypes) {
    AM_MEDIA_TYPE type = VideoType(s);
    if (SUCCEEDED(TryConnect(pReceivePin, &type))) return S_OK;
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

STDMETHODIMP CTestPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (pConnector == nullptr || pmt == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_nAttempts;
  if (m_pPeer != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (m_dir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  if (!Accepts(pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
  m_pPeer = pConnector;
  m_pPeer->AddRef();
  m_connectedSubtype = pmt->subtype;
  return S_OK;
}

STDMETHODIMP CTestPin::Disconnect() {
  IPin* peer = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    peer = m_pPeer;
    m_pPeer = nullptr;
    m_connectedSubtype = GUID_NULL;
  }
  if (peer == nullptr) return S_FALSE;
  peer->Release();
  return S_OK;
}

STDMETHODIMP CTestPin::ConnectedTo(IPin** pPin) {
  if (pPin == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  *pPin = m_pPeer;
  if (m_pPeer == nullptr) return VFW_E_NOT_CONNECTED;
  m_pPeer->AddRef();
  return S_OK;
}

STDMETHODIMP CTestPin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_pPeer == nullptr) {
    std::memset(pmt, 0, sizeof *pmt);
    return VFW_E_NOT_CONNECTED;
  }
  *pmt = VideoType(m_connectedSubtype);
  return S_OK;
}

STDMETHODIMP CTestPin::QueryPinInfo(PIN_INFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  pInfo->pFilter = m_pFilter;
  m_pFilter->AddRef();
  pInfo->dir = m_dir;
  std::memset(pInfo->achName, 0, sizeof pInfo->achName);
  std::memcpy(pInfo->achName, m_id.c_str(), m_id.size() * sizeof(WCHAR));
  return S_OK;
}

STDMETHODIMP CTestPin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (pPinDir == nullptr) return E_POINTER;
  *pPinDir = m_dir;
  return S_OK;
}

STDMETHODIMP CTestPin::QueryId(LPWSTR* Id) {
  if (Id == nullptr) return E_POINTER;
  const size_t bytes = (m_id.size() + 1) * sizeof(WCHAR);
  *Id = (LPWSTR)CoTaskMemAlloc(bytes);
  if (*Id == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*Id, m_id.c_str(), bytes);
  return S_OK;
}

STDMETHODIMP CTestPin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  return Accepts(pmt) ? S_OK : S_FALSE;
}

STDMETHODIMP CTestPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  std::vector<AM_MEDIA_TYPE> types;
  for (const GUID& s : m_subtypes) types.push_back(VideoType(s));
  std::vector<AM_MEDIA_TYPE*> items;
  for (AM_MEDIA_TYPE& t : types) items.push_back(&t);
  *ppEnum = new (std::nothrow) CTypeEnum(items);
  return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CTestPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CTestPin::EndOfStream() {
  if (m_dir == PINDIR_INPUT && m_pFilter->GetMiscFlags() != 0)
    return m_pFilter->NotifyGraph(EC_COMPLETE, S_OK, (LONG_PTR)static_cast<IBaseFilter*>(m_pFilter));
  return S_OK;
}
STDMETHODIMP CTestPin::BeginFlush() { return S_OK; }
STDMETHODIMP CTestPin::EndFlush() { return S_OK; }
STDMETHODIMP CTestPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

GUID CTestPin::ConnectedSubtype() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_connectedSubtype;
}

int CTestPin::ConnectionAttempts() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_nAttempts;
}

// ---- Filter ------------------------------------------------------------------------------------
CTestFilter::CTestFilter(const char* label, CCallLog* log, bool renderer) : m_label(label), m_pLog(log), m_bRenderer(renderer) {}

CTestFilter::~CTestFilter() {
  for (CTestPin* pin : m_pins) delete pin;
  if (m_pClock != nullptr) m_pClock->Release();
}

CTestPin* CTestFilter::AddPin(PIN_DIRECTION dir, const char* id, std::vector<GUID> subtypes) {
  m_pins.push_back(new CTestPin(this, dir, id, std::move(subtypes)));
  return m_pins.back();
}

void CTestFilter::Log(const char* call) {
  if (m_pLog != nullptr) m_pLog->Add(m_label + "." + call);
}

STDMETHODIMP CTestFilter::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter) {
    *ppv = static_cast<IBaseFilter*>(this);
  } else if (riid == IID_IAMFilterMiscFlags && m_bRenderer) {
    *ppv = static_cast<IAMFilterMiscFlags*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}
STDMETHODIMP_(ULONG) CTestFilter::AddRef() { return (ULONG)InterlockedIncrement(&m_nRefs); }
STDMETHODIMP_(ULONG) CTestFilter::Release() {
  const LONG n = InterlockedDecrement(&m_nRefs);
  if (n == 0) delete this;
  return (ULONG)n;
}
ULONG CTestFilter::RefCount() {
  AddRef();
  return Release();
}

STDMETHODIMP CTestFilter::GetClassID(CLSID* pClassID) {
  if (pClassID == nullptr) return E_POINTER;
  *pClassID = GUID_NULL;
  return S_OK;
}

STDMETHODIMP CTestFilter::Stop() {
  Log("Stop");
  std::lock_guard<std::mutex> guard(m_lock);
  m_state = State_Stopped;
  m_nStateChangeTick = GetTickCount();
  return S_OK;
}

STDMETHODIMP CTestFilter::Pause() {
  Log("Pause");
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (FAILED(m_hrPause)) return m_hrPause;
    m_state = State_Paused;
    m_nStateChangeTick = GetTickCount();
  }
  if (m_bCompleteOnPause) NotifyGraph(EC_COMPLETE, S_OK, (LONG_PTR) static_cast<IBaseFilter*>(this));
  return S_OK;
}

STDMETHODIMP CTestFilter::Run(REFERENCE_TIME tStart) {
  Log("Run");
  std::lock_guard<std::mutex> guard(m_lock);
  m_state = State_Running;
  m_rtStart = tStart;
  m_nStateChangeTick = GetTickCount();
  return S_OK;
}

STDMETHODIMP CTestFilter::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) {
  if (State == nullptr) return E_POINTER;
  DWORD remaining = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    *State = m_state;
    if (m_state != State_Paused || m_nCueDelayMs == 0) return S_OK;
    const DWORD elapsed = GetTickCount() - m_nStateChangeTick;
    if (elapsed >= m_nCueDelayMs) return S_OK;
    remaining = m_nCueDelayMs - elapsed;
  }
  if (dwMilliSecsTimeout < remaining) {
    Sleep(dwMilliSecsTimeout);
    return VFW_S_STATE_INTERMEDIATE;
  }
  Sleep(remaining);
  return S_OK;
}

STDMETHODIMP CTestFilter::SetSyncSource(IReferenceClock* pClock) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (pClock != nullptr) pClock->AddRef();
  if (m_pClock != nullptr) m_pClock->Release();
  m_pClock = pClock;
  return S_OK;
}

STDMETHODIMP CTestFilter::GetSyncSource(IReferenceClock** pClock) {
  if (pClock == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  *pClock = m_pClock;
  if (m_pClock != nullptr) m_pClock->AddRef();
  return S_OK;
}

STDMETHODIMP CTestFilter::EnumPins(IEnumPins** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  std::vector<IPin*> pins(m_pins.begin(), m_pins.end());
  *ppEnum = new (std::nothrow) CPinEnum(pins);
  return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CTestFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (Id == nullptr || ppPin == nullptr) return E_POINTER;
  for (CTestPin* pin : m_pins) {
    LPWSTR id = nullptr;
    pin->QueryId(&id);
    const bool same = Narrow(id) == Narrow(Id);
    CoTaskMemFree(id);
    if (same) {
      *ppPin = pin;
      pin->AddRef();
      return S_OK;
    }
  }
  *ppPin = nullptr;
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP CTestFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  std::memset(pInfo->achName, 0, sizeof pInfo->achName);
  std::memcpy(pInfo->achName, m_name.c_str(), std::min<size_t>(m_name.size(), MAX_FILTER_NAME - 1) * sizeof(WCHAR));
  pInfo->pGraph = m_pGraph;
  if (m_pGraph != nullptr) m_pGraph->AddRef();
  return S_OK;
}

STDMETHODIMP CTestFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  Log(pGraph != nullptr ? "Join" : "Leave");
  std::lock_guard<std::mutex> guard(m_lock);
  m_pGraph = pGraph;
  m_name = pName != nullptr ? WString(pName) : WString();
  return S_OK;
}

STDMETHODIMP CTestFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

STDMETHODIMP_(ULONG) CTestFilter::GetMiscFlags() { return m_bRenderer ? AM_FILTER_MISC_FLAGS_IS_RENDERER : 0; }

HRESULT CTestFilter::NotifyGraph(LONG code, LONG_PTR param1, LONG_PTR param2) {
  IFilterGraph* graph = Graph();
  if (graph == nullptr) return E_UNEXPECTED;
  IMediaEventSink* sink = nullptr;
  HRESULT hr = graph->QueryInterface(IID_IMediaEventSink, (void**)&sink);
  if (FAILED(hr)) return hr;
  hr = sink->Notify(code, param1, param2);
  sink->Release();
  return hr;
}

FILTER_STATE CTestFilter::State() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_state;
}
REFERENCE_TIME CTestFilter::RunStart() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_rtStart;
}
IReferenceClock* CTestFilter::Clock() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pClock;
}
IFilterGraph* CTestFilter::Graph() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pGraph;
}
std::string CTestFilter::GraphName() {
  std::lock_guard<std::mutex> guard(m_lock);
  return Narrow(m_name.c_str());
}

}  // namespace graph_test
