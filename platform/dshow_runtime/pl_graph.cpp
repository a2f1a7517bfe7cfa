// The filter graph manager of the native build (CLSID_FilterGraph), written from the documented
// behaviour of DirectShow's and checked against Wine's quartz.
//
// Supported: IFilterGraph/IGraphBuilder/IFilterGraph2 (AddFilter with unique names,
// RemoveFilter, EnumFilters, FindFilterByName, ConnectDirect, Connect between two pins directly,
// Disconnect, Reconnect/ReconnectEx on a thread of the graph's, SetDefaultSyncSource),
// IMediaControl (Run, Pause, Stop, GetState, StopWhenReady), IMediaFilter (the graph's clock and
// state), IMediaEventSink and IMediaEvent/IMediaEventEx (queue, event handle, completion).
// Not supported, with the code they return: building a graph from files or through
// intermediate filters (RenderFile, AddSourceFilter, Render, RenderEx, AddSourceFilterForMoniker,
// SetLogFile: E_NOTIMPL; Connect when the pins cannot connect directly: VFW_E_CANNOT_CONNECT),
// the Automation half of the dual interfaces (E_NOTIMPL), notification windows (E_NOTIMPL for a
// window), IMediaSeeking/IMediaPosition and the video window interfaces (E_NOINTERFACE).
#include <windows.h>
#include <dshow.h>
#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "com/pl_refcounted.h"
#include "pl_graph.h"

namespace {

typedef std::basic_string<WCHAR> WString;

// Streams start this long after Run, so every filter is running by then (100 ns units).
const REFERENCE_TIME kStartDelay = 10 * 10000;
// Suffixes " 0001" to " 9999" make a duplicate name unique, and "0001"... name an unnamed filter.
const int kMaxNameSuffix = 9999;

template <class T>
void SafeRelease(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

// The identity of a COM object, for comparing pointers that may be different interfaces.
IUnknown* Identity(IUnknown* object) {
  IUnknown* unknown = nullptr;
  if (object == nullptr || FAILED(object->QueryInterface(IID_IUnknown, (void**)&unknown))) return nullptr;
  unknown->Release();  // the graph holds the object; only the address is kept
  return unknown;
}

// The filter owning a pin, AddRef'd, or null.
IBaseFilter* PinFilter(IPin* pin) {
  PIN_INFO info;
  if (pin == nullptr || FAILED(pin->QueryPinInfo(&info))) return nullptr;
  return info.pFilter;
}

// The pins of a filter, each AddRef'd.
std::vector<IPin*> FilterPins(IBaseFilter* filter) {
  std::vector<IPin*> pins;
  IEnumPins* e = nullptr;
  if (FAILED(filter->EnumPins(&e)) || e == nullptr) return pins;
  IPin* pin = nullptr;
  while (e->Next(1, &pin, nullptr) == S_OK) pins.push_back(pin);
  e->Release();
  return pins;
}

void ReleaseAll(std::vector<IPin*>& pins) {
  for (IPin*& pin : pins) SafeRelease(pin);
  pins.clear();
}

bool IsRenderer(IBaseFilter* filter) {
  IAMFilterMiscFlags* flags = nullptr;
  if (FAILED(filter->QueryInterface(IID_IAMFilterMiscFlags, (void**)&flags))) return false;
  const bool renderer = (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
  flags->Release();
  return renderer;
}

bool EndsWait(LONG code) { return code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT; }

struct CEvent {
  LONG code;
  LONG_PTR param1;
  LONG_PTR param2;
};

struct CEntry {
  IBaseFilter* filter;  // AddRef'd
  IUnknown* identity;
  WString name;
};

class CPlFilterGraph;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

// Walks the graph's filters; once the graph changes, Next and Skip answer
// VFW_E_ENUM_OUT_OF_SYNC until Reset.
class CPlFilterEnum final : public CPlRefCounted<IEnumFilters> {
 public:
  CPlFilterEnum(CPlFilterGraph* graph, LONG version, size_t position);
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return PlAnswerInterface(this, riid, ppv, {&IID_IUnknown, &IID_IEnumFilters});
  }
  STDMETHODIMP Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) override;
  STDMETHODIMP Skip(ULONG cFilters) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumFilters** ppEnum) override;

 private:
  ~CPlFilterEnum() override;
  CPlFilterGraph* const m_pGraph;  // AddRef'd
  LONG m_nVersion;
  size_t m_nPosition;
};

class CPlFilterGraph final : public CPlRefCounted<IFilterGraph2>,
                             public IMediaControl,
                             public IMediaEventEx,
                             public IMediaEventSink,
                             public IMediaFilter {
 public:
  CPlFilterGraph() { m_hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
  bool Valid() const { return m_hEvent != nullptr; }

  // ---- IUnknown ----
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder || riid == IID_IFilterGraph2) {
      *ppv = static_cast<IFilterGraph2*>(this);
    } else if (riid == IID_IMediaControl) {
      *ppv = static_cast<IMediaControl*>(this);
    } else if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx) {
      *ppv = static_cast<IMediaEventEx*>(this);
    } else if (riid == IID_IMediaEventSink) {
      *ppv = static_cast<IMediaEventSink*>(this);
    } else if (riid == IID_IMediaFilter || riid == IID_IPersist) {
      *ppv = static_cast<IMediaFilter*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // One count for every interface (the helper's, which also keeps the destructor's filters,
  // whose events may still reach the graph, from destroying it a second time).
  STDMETHODIMP_(ULONG) AddRef() override { return CPlRefCounted::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return CPlRefCounted::Release(); }

  // ---- IFilterGraph ----
  STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override {
    if (pFilter == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    IUnknown* identity = Identity(pFilter);
    if (identity == nullptr) return E_NOINTERFACE;
    if (Find(identity) != nullptr) return E_INVALIDARG;  // a filter is in a graph once
    WString name;
    HRESULT hr = UniqueName(pName, &name);
    if (FAILED(hr)) return hr;
    m_filters.push_back({pFilter, identity, name});
    pFilter->AddRef();
    const HRESULT hrJoin = pFilter->JoinFilterGraph(this, name.c_str());
    if (FAILED(hrJoin)) {
      m_filters.pop_back();
      pFilter->Release();
      return hrJoin;
    }
    ++m_nVersion;
    if (m_bClockChosen) pFilter->SetSyncSource(m_pClock);
    return hr;
  }

  STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override {
    if (pFilter == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CEntry* entry = Find(Identity(pFilter));
    if (entry == nullptr) return E_FAIL;
    IBaseFilter* filter = entry->filter;
    m_filters.erase(m_filters.begin() + (entry - m_filters.data()));
    ++m_nVersion;
    // A filter does not go on running outside the graph.
    if (m_state != State_Stopped) filter->Stop();
    Leave(filter);
    return S_OK;
  }

  STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override {
    if (ppEnum == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CPlFilterEnum* pEnum = new (std::nothrow) CPlFilterEnum(this, m_nVersion, 0);
    *ppEnum = pEnum;
    if (pEnum == nullptr) return E_OUTOFMEMORY;
    pEnum->AddRef();
    return S_OK;
  }

  STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override {
    if (pName == nullptr || ppFilter == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    *ppFilter = nullptr;
    for (CEntry& e : m_filters) {
      if (e.name == pName) {
        *ppFilter = e.filter;
        e.filter->AddRef();
        return S_OK;
      }
    }
    return VFW_E_NOT_FOUND;
  }

  STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const HRESULT hr = CheckPair(ppinOut, ppinIn);
    if (FAILED(hr)) return hr;
    return ppinOut->Connect(ppinIn, pmt);
  }

  STDMETHODIMP Reconnect(IPin* ppin) override {
    const HRESULT hr = ScheduleReconnect(ppin, nullptr);
    if (hr == S_FALSE) return VFW_E_NOT_CONNECTED;
    return hr == VFW_E_NOT_STOPPED ? VFW_E_WRONG_STATE : hr;
  }

  // One side only, as documented: the caller breaks the other.
  STDMETHODIMP Disconnect(IPin* ppin) override {
    if (ppin == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return ppin->Disconnect();
  }

  // The graph's default clock is the system clock.
  STDMETHODIMP SetDefaultSyncSource() override {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    IReferenceClock* clock = nullptr;
    HRESULT hr = PlCreateSystemClock(nullptr, IID_IReferenceClock, (void**)&clock);
    if (FAILED(hr)) return hr;
    hr = SetClock(clock);
    clock->Release();
    return hr;
  }

  // ---- IGraphBuilder ----
  // Directly only: the output pin negotiates as IPin::Connect documents. No intermediate filters
  // are tried, so pins that cannot connect directly cannot be connected at all.
  STDMETHODIMP Connect(IPin* ppinOut, IPin* ppinIn) override {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    HRESULT hr = CheckPair(ppinOut, ppinIn);
    if (FAILED(hr)) return hr;
    hr = ppinOut->Connect(ppinIn, nullptr);
    if (SUCCEEDED(hr) || hr == VFW_E_ALREADY_CONNECTED || hr == E_POINTER || hr == E_OUTOFMEMORY) return hr;
    return VFW_E_CANNOT_CONNECT;
  }
  STDMETHODIMP Render(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** ppFilter) override {
    if (ppFilter != nullptr) *ppFilter = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP SetLogFile(DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP Abort() override {
    m_bAbort = true;
    return S_OK;
  }
  STDMETHODIMP ShouldOperationContinue() override { return m_bAbort ? S_FALSE : S_OK; }

  // ---- IFilterGraph2 ----
  STDMETHODIMP AddSourceFilterForMoniker(IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter** ppFilter) override {
    if (ppFilter != nullptr) *ppFilter = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) override { return ScheduleReconnect(ppin, pmt); }
  STDMETHODIMP RenderEx(IPin*, DWORD, DWORD*) override { return E_NOTIMPL; }

  // ---- IDispatch (of IMediaControl and IMediaEventEx) ----
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // ---- IMediaControl (Stop and Pause serve IMediaFilter too) ----
  STDMETHODIMP Run() override { return RunAt(-1); }

  STDMETHODIMP Pause() override {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return PauseLocked();
  }

  // From running the filters are paused first, as documented; both passes go from the renderers
  // upstream, so a stopped renderer's allocator releases a source waiting for a buffer.
  STDMETHODIMP Stop() override {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const std::vector<IBaseFilter*> order = DownstreamFirst();
    if (m_state == State_Running)
      for (IBaseFilter* f : order) f->Pause();
    HRESULT hr = S_OK;
    for (IBaseFilter* f : order) {
      const HRESULT hrStop = f->Stop();
      if (FAILED(hrStop) && SUCCEEDED(hr)) hr = hrStop;
    }
    SetState(State_Stopped);
    m_bStreamStarted = false;
    return hr;
  }

  STDMETHODIMP GetState(LONG msTimeout, OAFilterState* pfs) override {
    if (pfs == nullptr) return E_POINTER;
    FILTER_STATE state = State_Stopped;
    const HRESULT hr = GetState((DWORD)msTimeout, &state);
    *pfs = state;
    return hr;
  }

  STDMETHODIMP RenderFile(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP AddSourceFilter(BSTR, IDispatch** ppUnk) override {
    if (ppUnk != nullptr) *ppUnk = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_FilterCollection(IDispatch** ppUnk) override {
    if (ppUnk != nullptr) *ppUnk = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_RegFilterCollection(IDispatch** ppUnk) override {
    if (ppUnk != nullptr) *ppUnk = nullptr;
    return E_NOTIMPL;
  }
  // Pauses so the filters cue their data, then stops.
  STDMETHODIMP StopWhenReady() override {
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
    FILTER_STATE state;
    GetState(INFINITE, &state);
    return Stop();
  }

  // ---- IMediaFilter ----
  STDMETHODIMP GetClassID(CLSID* pClassID) override {
    if (pClassID == nullptr) return E_POINTER;
    *pClassID = CLSID_FilterGraph;
    return S_OK;
  }
  STDMETHODIMP Run(REFERENCE_TIME tStart) override { return RunAt(tStart); }

  // Waits up to the timeout for filters still completing a transition.
  STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override {
    if (State == nullptr) return E_POINTER;
    std::vector<IBaseFilter*> filters;
    {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      *State = (FILTER_STATE)m_state.load();
      for (CEntry& e : m_filters) {
        e.filter->AddRef();
        filters.push_back(e.filter);
      }
    }
    // Filters may wait within GetState for their streaming threads: no graph lock held.
    const DWORD start = GetTickCount();
    HRESULT result = S_OK;
    for (IBaseFilter* f : filters) {
      DWORD remaining = 0;
      if (dwMilliSecsTimeout == INFINITE) {
        remaining = INFINITE;
      } else {
        const DWORD elapsed = GetTickCount() - start;
        remaining = elapsed < dwMilliSecsTimeout ? dwMilliSecsTimeout - elapsed : 0;
      }
      FILTER_STATE fs;
      const HRESULT hr = f->GetState(remaining, &fs);
      if (FAILED(hr)) {
        if (SUCCEEDED(result)) result = hr;
      } else if (hr == VFW_S_STATE_INTERMEDIATE) {
        if (SUCCEEDED(result)) result = VFW_S_STATE_INTERMEDIATE;
      } else if (hr == VFW_S_CANT_CUE && result == S_OK) {
        result = VFW_S_CANT_CUE;
      }
    }
    for (IBaseFilter* f : filters) f->Release();
    return result;
  }

  // A null clock runs the graph without one. Every filter gets the clock.
  STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return SetClock(pClock);
  }

  STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override {
    if (pClock == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    *pClock = m_pClock;
    if (m_pClock != nullptr) m_pClock->AddRef();
    return S_OK;
  }

  // ---- IMediaEventSink ----
  // From any thread. A renderer's EC_COMPLETE is counted; when every renderer has sent one, the
  // application gets a single EC_COMPLETE (unless it asked for the renderers' own).
  STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override {
    std::lock_guard<std::mutex> guard(m_eventLock);
    if (EventCode == EC_COMPLETE && m_bDefaultComplete) {
      if (!m_bCounting || m_bCompleteSent) return S_OK;
      if (FAILED((HRESULT)EventParam1) && SUCCEEDED(m_hrComplete)) m_hrComplete = (HRESULT)EventParam1;
      if (++m_nCompletions < std::max(m_nRenderers, 1)) return S_OK;
      m_bCompleteSent = true;
      EventParam1 = m_hrComplete;
      EventParam2 = 0;
    }
    if (EndsWait(EventCode) && m_lCompletion == 0) m_lCompletion = EventCode;
    if ((m_lNotifyFlags & AM_MEDIAEVENT_NONOTIFY) == 0) {
      m_events.push_back({EventCode, EventParam1, EventParam2});
      SetEvent(m_hEvent);
    }
    m_eventReady.notify_all();
    return S_OK;
  }

  // ---- IMediaEvent ----
  STDMETHODIMP GetEventHandle(OAEVENT* hEvent) override {
    if (hEvent == nullptr) return E_POINTER;
    *hEvent = (OAEVENT)m_hEvent;
    return S_OK;
  }

  STDMETHODIMP GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) override {
    if (lEventCode == nullptr || lParam1 == nullptr || lParam2 == nullptr) return E_POINTER;
    *lEventCode = 0;
    *lParam1 = *lParam2 = 0;
    std::unique_lock<std::mutex> guard(m_eventLock);
    if (!WaitFor(guard, (DWORD)msTimeout, [this] { return !m_events.empty(); })) return E_ABORT;
    const CEvent e = m_events.front();
    m_events.pop_front();
    if (m_events.empty()) ResetEvent(m_hEvent);
    *lEventCode = e.code;
    *lParam1 = e.param1;
    *lParam2 = e.param2;
    return S_OK;
  }

  // Ends on completion, an error abort or a user abort; the events waiting meanwhile are
  // discarded, as documented.
  STDMETHODIMP WaitForCompletion(LONG msTimeout, LONG* pEvCode) override {
    if (pEvCode == nullptr) return E_POINTER;
    *pEvCode = 0;
    std::unique_lock<std::mutex> guard(m_eventLock);
    if (m_state != State_Running) return VFW_E_WRONG_STATE;
    WaitFor(guard, (DWORD)msTimeout, [this] { return m_lCompletion != 0 || m_state != State_Running; });
    if (m_lCompletion == 0) return m_state != State_Running ? VFW_E_WRONG_STATE : E_ABORT;
    DiscardEvents();
    *pEvCode = m_lCompletion;
    return S_OK;
  }

  // Only EC_COMPLETE has a default action here; other codes have none to cancel (S_FALSE).
  STDMETHODIMP CancelDefaultHandling(LONG lEvCode) override { return SetDefaultHandling(lEvCode, false); }
  STDMETHODIMP RestoreDefaultHandling(LONG lEvCode) override { return SetDefaultHandling(lEvCode, true); }

  // Of the events this graph passes on, only EC_OLE_EVENT carries allocated parameters (BSTRs).
  STDMETHODIMP FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override {
    if (lEvCode == EC_OLE_EVENT) {
      SysFreeString((BSTR)lParam1);
      SysFreeString((BSTR)lParam2);
    }
    return S_OK;
  }

  // ---- IMediaEventEx ----
  // The native layer has no windows to post to; clearing the window is all there is to do.
  STDMETHODIMP SetNotifyWindow(OAHWND hwnd, LONG, LONG_PTR) override { return hwnd == 0 ? S_OK : E_NOTIMPL; }

  STDMETHODIMP SetNotifyFlags(LONG lNoNotifyFlags) override {
    if ((lNoNotifyFlags & ~AM_MEDIAEVENT_NONOTIFY) != 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_eventLock);
    m_lNotifyFlags = lNoNotifyFlags;
    if ((lNoNotifyFlags & AM_MEDIAEVENT_NONOTIFY) != 0) DiscardEvents();
    return S_OK;
  }

  STDMETHODIMP GetNotifyFlags(LONG* lplNoNotifyFlags) override {
    if (lplNoNotifyFlags == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_eventLock);
    *lplNoNotifyFlags = m_lNotifyFlags;
    return S_OK;
  }

  // For the enumerator: the filter at a position (most recently added first), AddRef'd.
  HRESULT FilterAt(LONG version, size_t position, IBaseFilter** filter) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (version != m_nVersion) return VFW_E_ENUM_OUT_OF_SYNC;
    if (position >= m_filters.size()) return S_FALSE;
    *filter = m_filters[m_filters.size() - 1 - position].filter;
    (*filter)->AddRef();
    return S_OK;
  }
  HRESULT Count(LONG version, size_t* count) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (version != m_nVersion) return VFW_E_ENUM_OUT_OF_SYNC;
    *count = m_filters.size();
    return S_OK;
  }
  LONG Version() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_nVersion;
  }

 private:
  // Released: stopped, then every filter leaves the graph.
  ~CPlFilterGraph() {
    {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      if (m_state != State_Stopped) Stop();
    }
    StopReconnections();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (CEntry& e : m_filters) e.filter->SetSyncSource(nullptr);
    while (!m_filters.empty()) {
      IBaseFilter* filter = m_filters.back().filter;
      m_filters.pop_back();
      Leave(filter);
    }
    SafeRelease(m_pClock);
    {
      std::lock_guard<std::mutex> events(m_eventLock);
      DiscardEvents();
    }
    if (m_hEvent != nullptr) CloseHandle(m_hEvent);
  }

  CEntry* Find(IUnknown* identity) {
    if (identity == nullptr) return nullptr;
    for (CEntry& e : m_filters)
      if (e.identity == identity) return &e;
    return nullptr;
  }

  bool NameInUse(const WString& name) const {
    for (const CEntry& e : m_filters)
      if (e.name == name) return true;
    return false;
  }

  // The name itself when free, else with the first free suffix; an unnamed filter gets the first
  // free number. Names fit FILTER_INFO with their terminator.
  HRESULT UniqueName(LPCWSTR pName, WString* name) {
    WString base = pName != nullptr ? WString(pName) : WString();
    if (base.size() > MAX_FILTER_NAME - 1) base.resize(MAX_FILTER_NAME - 1);
    if (pName != nullptr && !NameInUse(base)) {
      *name = base;
      return S_OK;
    }
    const size_t suffix = pName != nullptr ? 5 : 4;  // " 0001" or "0001"
    if (base.size() > MAX_FILTER_NAME - 1 - suffix) base.resize(MAX_FILTER_NAME - 1 - suffix);
    for (int n = 1; n <= kMaxNameSuffix; ++n) {
      char digits[8];
      std::snprintf(digits, sizeof digits, pName != nullptr ? " %04d" : "%04d", n);
      WString candidate = base;
      for (const char* p = digits; *p != 0; ++p) candidate += (WCHAR)*p;
      if (!NameInUse(candidate)) {
        *name = candidate;
        return pName != nullptr ? VFW_S_DUPLICATE_NAME : S_OK;
      }
    }
    return VFW_E_DUPLICATE_NAME;
  }

  // Disconnects a filter that left the graph (both sides of each connection) and lets it go.
  void Leave(IBaseFilter* filter) {
    std::vector<IPin*> pins = FilterPins(filter);
    for (IPin* pin : pins) {
      IPin* peer = nullptr;
      if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer != nullptr) {
        peer->Disconnect();
        pin->Disconnect();
        peer->Release();
      }
    }
    ReleaseAll(pins);
    filter->JoinFilterGraph(nullptr, nullptr);
    filter->Release();
  }

  // Both pins belong to filters of this graph and face the right way.
  HRESULT CheckPair(IPin* out, IPin* in) {
    if (out == nullptr || in == nullptr) return E_POINTER;
    for (IPin* pin : {out, in}) {
      IBaseFilter* owner = PinFilter(pin);
      const bool inGraph = owner != nullptr && Find(Identity(owner)) != nullptr;
      SafeRelease(owner);
      if (!inGraph) return VFW_E_NOT_IN_GRAPH;
    }
    PIN_DIRECTION dirOut, dirIn;
    if (FAILED(out->QueryDirection(&dirOut)) || FAILED(in->QueryDirection(&dirIn))) return E_FAIL;
    if (dirOut != PINDIR_OUTPUT || dirIn != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    return S_OK;
  }

  // The filters ordered so that each comes before every filter upstream of it (not AddRef'd;
  // valid under the graph lock).
  std::vector<IBaseFilter*> DownstreamFirst() {
    std::vector<IBaseFilter*> order;
    std::vector<char> visited(m_filters.size(), 0);
    for (size_t i = 0; i < m_filters.size(); ++i) Visit(i, &visited, &order);
    return order;
  }

  void Visit(size_t i, std::vector<char>* visited, std::vector<IBaseFilter*>* order) {
    if ((*visited)[i]) return;
    (*visited)[i] = 1;
    std::vector<IPin*> pins = FilterPins(m_filters[i].filter);
    for (IPin* pin : pins) {
      PIN_DIRECTION dir;
      IPin* peer = nullptr;
      if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) continue;
      if (FAILED(pin->ConnectedTo(&peer)) || peer == nullptr) continue;
      IBaseFilter* downstream = PinFilter(peer);
      peer->Release();
      CEntry* entry = Find(Identity(downstream));
      SafeRelease(downstream);
      if (entry != nullptr) Visit((size_t)(entry - m_filters.data()), visited, order);
    }
    ReleaseAll(pins);
    order->push_back(m_filters[i].filter);
  }

  void SetState(FILTER_STATE state) {
    std::lock_guard<std::mutex> guard(m_eventLock);
    m_state = state;
    if (state == State_Stopped) {
      m_lCompletion = 0;
      m_bCounting = false;
    }
    m_eventReady.notify_all();
  }

  // A new run from stopped: the renderers to hear from, nothing completed yet.
  void StartCompletion(int renderers) {
    std::lock_guard<std::mutex> guard(m_eventLock);
    m_nRenderers = renderers;
    m_bCounting = true;  // a renderer may finish while the others are still pausing
    m_nCompletions = 0;
    m_bCompleteSent = false;
    m_hrComplete = S_OK;
    m_lCompletion = 0;
  }

  HRESULT PauseLocked() {
    if (m_state == State_Paused) return S_OK;
    const bool fromStopped = m_state == State_Stopped;
    if (fromStopped) {
      if (!m_bClockChosen) SetDefaultSyncSource();
      int renderers = 0;
      for (CEntry& e : m_filters) renderers += IsRenderer(e.filter) ? 1 : 0;
      StartCompletion(renderers);
    } else if (m_pClock != nullptr) {
      REFERENCE_TIME now = 0;
      m_pClock->GetTime(&now);
      m_rtStreamAtPause = now - m_rtStart;
    }
    HRESULT result = S_OK;
    for (IBaseFilter* f : DownstreamFirst()) {
      const HRESULT hr = f->Pause();
      if (FAILED(hr)) {
        // A graph that cannot pause is left stopped, as it is when Run fails.
        Stop();
        return hr;
      }
      if (hr == S_FALSE) result = S_FALSE;
    }
    SetState(State_Paused);
    return result;
  }

  // tStart < 0: the graph chooses the start (now plus a little, or where a pause left off).
  HRESULT RunAt(REFERENCE_TIME tStart) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_state == State_Running) return S_OK;
    HRESULT result = S_OK;
    if (m_state == State_Stopped) {
      result = PauseLocked();
      if (FAILED(result)) return result;
    }
    if (tStart < 0) {
      REFERENCE_TIME now = 0;
      if (m_pClock != nullptr) m_pClock->GetTime(&now);
      tStart = m_pClock == nullptr ? 0 : m_bStreamStarted ? now - m_rtStreamAtPause : now + kStartDelay;
    }
    m_rtStart = tStart;
    m_bStreamStarted = true;
    for (IBaseFilter* f : DownstreamFirst()) {
      const HRESULT hr = f->Run(tStart);
      if (FAILED(hr)) {
        Stop();
        return hr;
      }
      if (hr == S_FALSE) result = S_FALSE;
    }
    SetState(State_Running);
    return result;
  }

  HRESULT SetClock(IReferenceClock* clock) {
    const bool changed = clock != m_pClock || !m_bClockChosen;
    if (clock != nullptr) clock->AddRef();
    SafeRelease(m_pClock);
    m_pClock = clock;
    m_bClockChosen = true;
    HRESULT result = S_OK;
    for (CEntry& e : m_filters) {
      const HRESULT hr = e.filter->SetSyncSource(clock);
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    if (changed) Notify(EC_CLOCK_CHANGED, 0, 0);
    return result;
  }

  HRESULT SetDefaultHandling(LONG code, bool on) {
    if (code != EC_COMPLETE) return S_FALSE;
    std::lock_guard<std::mutex> guard(m_eventLock);
    m_bDefaultComplete = on;
    return S_OK;
  }

  // Under the event lock.
  void DiscardEvents() {
    for (const CEvent& e : m_events) FreeEventParams(e.code, e.param1, e.param2);
    m_events.clear();
    ResetEvent(m_hEvent);
  }

  template <class Ready>
  bool WaitFor(std::unique_lock<std::mutex>& guard, DWORD ms, Ready ready) {
    if (ms == INFINITE) {
      m_eventReady.wait(guard, ready);
      return true;
    }
    return m_eventReady.wait_for(guard, std::chrono::milliseconds(ms), ready);
  }

  // ---- Reconnection, on the graph's worker thread as documented: a filter asks for it while it
  // holds its own locks. ----
  struct CReconnect {
    IPin* pin;  // AddRef'd
    bool hasType;
    AM_MEDIA_TYPE type;  // the format block is a copy the job owns
  };

  HRESULT ScheduleReconnect(IPin* pin, const AM_MEDIA_TYPE* pmt) {
    if (pin == nullptr) return E_POINTER;
    IPin* peer = nullptr;
    if (FAILED(pin->ConnectedTo(&peer)) || peer == nullptr) return S_FALSE;
    peer->Release();
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    CReconnect job = {pin, pmt != nullptr, {}};
    if (pmt != nullptr) {
      job.type = *pmt;
      job.type.pUnk = nullptr;
      job.type.pbFormat = nullptr;
      if (pmt->cbFormat != 0 && pmt->pbFormat != nullptr) {
        job.type.pbFormat = (BYTE*)CoTaskMemAlloc(pmt->cbFormat);
        if (job.type.pbFormat == nullptr) return E_OUTOFMEMORY;
        std::memcpy(job.type.pbFormat, pmt->pbFormat, pmt->cbFormat);
      } else {
        job.type.cbFormat = 0;
      }
    }
    std::lock_guard<std::mutex> guard(m_jobLock);
    if (m_bClosing) {  // the graph is going away
      CoTaskMemFree(job.type.pbFormat);
      return VFW_E_WRONG_STATE;
    }
    if (!m_worker.joinable()) {
      try {
        m_worker = std::thread([this] { ServeReconnections(); });
      } catch (...) {
        CoTaskMemFree(job.type.pbFormat);
        return E_OUTOFMEMORY;
      }
    }
    pin->AddRef();
    m_jobs.push_back(job);
    m_jobReady.notify_all();
    return S_OK;
  }

  void ServeReconnections() {
    std::unique_lock<std::mutex> guard(m_jobLock);
    for (;;) {
      m_jobReady.wait(guard, [this] { return m_bClosing || !m_jobs.empty(); });
      if (m_bClosing) return;
      CReconnect job = m_jobs.front();
      m_jobs.pop_front();
      guard.unlock();
      RunReconnect(job);
      guard.lock();
    }
  }

  // Breaks the connection of the job's pin and joins the same two pins again.
  void RunReconnect(CReconnect& job) {
    {
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      IPin* peer = nullptr;
      PIN_DIRECTION dir;
      if (SUCCEEDED(job.pin->ConnectedTo(&peer)) && peer != nullptr && SUCCEEDED(job.pin->QueryDirection(&dir))) {
        IPin* out = dir == PINDIR_OUTPUT ? job.pin : peer;
        IPin* in = dir == PINDIR_OUTPUT ? peer : job.pin;
        out->Disconnect();
        in->Disconnect();
        out->Connect(in, job.hasType ? &job.type : nullptr);
      }
      SafeRelease(peer);
    }
    DropJob(job);
  }

  static void DropJob(CReconnect& job) {
    SafeRelease(job.pin);
    CoTaskMemFree(job.type.pbFormat);
    job.type.pbFormat = nullptr;
  }

  void StopReconnections() {
    std::thread worker;
    {
      std::lock_guard<std::mutex> guard(m_jobLock);
      m_bClosing = true;
      m_jobReady.notify_all();
      worker.swap(m_worker);
    }
    if (worker.joinable()) {
      if (worker.get_id() == std::this_thread::get_id()) {
        worker.detach();  // the last reference went with a reconnection's own work
      } else {
        worker.join();
      }
    }
    for (CReconnect& job : m_jobs) DropJob(job);
    m_jobs.clear();
  }

  // Filters, connections, state and clock.
  std::recursive_mutex m_lock;
  std::vector<CEntry> m_filters;  // in the order added
  LONG m_nVersion = 0;
  std::atomic<int> m_state{State_Stopped};  // also read by Notify and the waits
  IReferenceClock* m_pClock = nullptr;
  bool m_bClockChosen = false;  // by SetSyncSource, SetDefaultSyncSource or the first Pause
  REFERENCE_TIME m_rtStart = 0;
  REFERENCE_TIME m_rtStreamAtPause = 0;
  bool m_bStreamStarted = false;
  std::atomic<bool> m_bAbort{false};

  // Events.
  std::mutex m_eventLock;
  std::condition_variable m_eventReady;
  std::deque<CEvent> m_events;
  HANDLE m_hEvent = nullptr;  // manual reset, set while events wait
  LONG m_lNotifyFlags = 0;
  bool m_bDefaultComplete = true;
  int m_nRenderers = 0;
  bool m_bCounting = false;  // from the start of a run until the graph stops
  int m_nCompletions = 0;
  bool m_bCompleteSent = false;
  HRESULT m_hrComplete = S_OK;
  LONG m_lCompletion = 0;  // the event that ends WaitForCompletion, once it came

  // Reconnections.
  std::mutex m_jobLock;
  std::condition_variable m_jobReady;
  std::deque<CReconnect> m_jobs;
  std::thread m_worker;
  bool m_bClosing = false;
};

CPlFilterEnum::CPlFilterEnum(CPlFilterGraph* graph, LONG version, size_t position)
    : m_pGraph(graph), m_nVersion(version), m_nPosition(position) {
  m_pGraph->AddRef();
}

CPlFilterEnum::~CPlFilterEnum() { static_cast<IFilterGraph2*>(m_pGraph)->Release(); }

STDMETHODIMP CPlFilterEnum::Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) {
  if (ppFilter == nullptr || (cFilters > 1 && pcFetched == nullptr)) return E_POINTER;
  ULONG n = 0;
  HRESULT hr = S_OK;
  while (n < cFilters) {
    hr = m_pGraph->FilterAt(m_nVersion, m_nPosition, &ppFilter[n]);
    if (hr != S_OK) break;
    ++n;
    ++m_nPosition;
  }
  if (pcFetched != nullptr) *pcFetched = n;
  if (hr == VFW_E_ENUM_OUT_OF_SYNC) {
    for (ULONG i = 0; i < n; ++i) SafeRelease(ppFilter[i]);
    if (pcFetched != nullptr) *pcFetched = 0;
    return hr;
  }
  return n == cFilters ? S_OK : S_FALSE;
}

STDMETHODIMP CPlFilterEnum::Skip(ULONG cFilters) {
  size_t count = 0;
  const HRESULT hr = m_pGraph->Count(m_nVersion, &count);
  if (FAILED(hr)) return hr;
  m_nPosition += cFilters;
  if (m_nPosition <= count) return S_OK;
  m_nPosition = count;
  return S_FALSE;
}

STDMETHODIMP CPlFilterEnum::Reset() {
  m_nVersion = m_pGraph->Version();
  m_nPosition = 0;
  return S_OK;
}

STDMETHODIMP CPlFilterEnum::Clone(IEnumFilters** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  CPlFilterEnum* pEnum = new (std::nothrow) CPlFilterEnum(m_pGraph, m_nVersion, m_nPosition);
  *ppEnum = pEnum;
  if (pEnum == nullptr) return E_OUTOFMEMORY;
  pEnum->AddRef();
  return S_OK;
}

#pragma GCC diagnostic pop

}  // namespace

HRESULT PlCreateFilterGraph(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  CPlFilterGraph* graph = new (std::nothrow) CPlFilterGraph();
  if (graph == nullptr) return E_OUTOFMEMORY;
  graph->AddRef();
  HRESULT hr = graph->Valid() ? graph->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
  static_cast<IFilterGraph2*>(graph)->Release();
  return hr;
}
