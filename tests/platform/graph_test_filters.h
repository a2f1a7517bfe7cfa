// Small filters written straight on the DirectShow interfaces, for the graph manager's tests:
// pins that connect with a list of subtypes, filters that log their calls and answer state
// changes as a test tells them. They run in our native graph and in Wine's quartz alike.
#pragma once
#include <windows.h>
#include <dshow.h>

#include <mutex>
#include <string>
#include <vector>

namespace graph_test {

typedef std::basic_string<WCHAR> WString;
WString Wide(const char* text);
std::string Narrow(const WCHAR* text);

// A video type of the given subtype, without a format block.
AM_MEDIA_TYPE VideoType(const GUID& subtype);
void FreeType(AM_MEDIA_TYPE* type);

// Calls of every filter of a test, in order: "Sink.Pause", "Src.Run", ...
class CCallLog {
 public:
  void Add(const std::string& entry);
  std::vector<std::string> Entries();
  // The entries whose call (after the dot) is the given one, in order.
  std::vector<std::string> Filters(const char* call);
  void Clear();

 private:
  std::mutex m_lock;
  std::vector<std::string> m_entries;
};

class CTestFilter;

// COM objects: released, never deleted through an interface pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CTestPin final : public IPin {
 public:
  CTestPin(CTestFilter* filter, PIN_DIRECTION dir, const char* id, std::vector<GUID> subtypes);
  ~CTestPin();

  // IUnknown: the filter's count.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IPin.
  STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pPin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
  STDMETHODIMP QueryId(LPWSTR* Id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // The subtype of the connection, or GUID_NULL.
  GUID ConnectedSubtype();
  // How many ReceiveConnection/Connect calls the pin has seen.
  int ConnectionAttempts();
  const std::vector<GUID>& Subtypes() const { return m_subtypes; }

 private:
  bool Accepts(const AM_MEDIA_TYPE* pmt) const;
  HRESULT TryConnect(IPin* receiver, const AM_MEDIA_TYPE* pmt);

  CTestFilter* const m_pFilter;
  const PIN_DIRECTION m_dir;
  const WString m_id;
  const std::vector<GUID> m_subtypes;  // preferred and accepted, in order
  std::mutex m_lock;
  IPin* m_pPeer = nullptr;
  GUID m_connectedSubtype = GUID_NULL;
  int m_nAttempts = 0;
};

// A filter with the given pins; a renderer exposes IAMFilterMiscFlags with IS_RENDERER and
// sends EC_COMPLETE when its input pin gets EndOfStream.
class CTestFilter final : public IBaseFilter, public IAMFilterMiscFlags {
 public:
  CTestFilter(const char* label, CCallLog* log, bool renderer = false);

  // Adds a pin; the filter owns it.
  CTestPin* AddPin(PIN_DIRECTION dir, const char* id, std::vector<GUID> subtypes);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetClassID(CLSID* pClassID) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
  STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;
  STDMETHODIMP_(ULONG) GetMiscFlags() override;

  // Test controls and observations.
  void SetPauseResult(HRESULT hr) { m_hrPause = hr; }
  // A renderer whose stream ends as it pauses (a stream with no samples) sends EC_COMPLETE there.
  void SetCompleteOnPause(bool complete) { m_bCompleteOnPause = complete; }
  // GetState answers VFW_S_STATE_INTERMEDIATE until the given number of milliseconds has
  // passed since the last state change (waiting within its timeout as a filter should).
  void SetCueDelay(DWORD ms) { m_nCueDelayMs = ms; }
  // Sends an event to the graph as a filter does.
  HRESULT NotifyGraph(LONG code, LONG_PTR param1, LONG_PTR param2);
  FILTER_STATE State();
  REFERENCE_TIME RunStart();
  IReferenceClock* Clock();  // not AddRef'd
  IFilterGraph* Graph();     // not AddRef'd
  std::string GraphName();
  const std::string& Label() const { return m_label; }
  ULONG RefCount();
  size_t PinCount() const { return m_pins.size(); }
  CTestPin* Pin(size_t i) { return m_pins[i]; }

 private:
  ~CTestFilter();
  void Log(const char* call);

  const std::string m_label;
  CCallLog* const m_pLog;
  const bool m_bRenderer;
  LONG volatile m_nRefs = 1;
  std::vector<CTestPin*> m_pins;
  std::mutex m_lock;
  FILTER_STATE m_state = State_Stopped;
  DWORD m_nStateChangeTick = 0;
  DWORD m_nCueDelayMs = 0;
  HRESULT m_hrPause = S_OK;
  bool m_bCompleteOnPause = false;
  REFERENCE_TIME m_rtStart = -1;
  IReferenceClock* m_pClock = nullptr;
  IFilterGraph* m_pGraph = nullptr;  // not AddRef'd, as the graph holds the filter
  WString m_name;
};

#pragma GCC diagnostic pop

// A reference owned by the test, released at the end of scope.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : m_p(p) {}
  ~Ref() { Reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  void Reset() {
    if (m_p != nullptr) m_p->Release();
    m_p = nullptr;
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T** out() {
    Reset();
    return &m_p;
  }
  void** out_void() { return reinterpret_cast<void**>(out()); }

 private:
  T* m_p = nullptr;
};

}  // namespace graph_test
