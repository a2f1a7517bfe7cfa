// The filter and pin bases: CBaseFilter with its pin enumerator, CBasePin with its media-type
// enumerator, and the input and output pins of the memory transport (IMemInputPin).
#pragma once
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <atomic>

#include "framework/class_factory.h"
#include "framework/com_base.h"
#include "framework/media_type.h"

class CBasePin;

// A pointer member that a streaming thread reads while an application thread changes it (the
// connected pin of a dynamic disconnection, for one). It reads and assigns like a plain pointer.
template <class T>
class CAtomicPointer {
 public:
  CAtomicPointer() = default;
  CAtomicPointer(const CAtomicPointer&) = delete;
  CAtomicPointer& operator=(T* p) {
    m_p.store(p);
    return *this;
  }
  operator T*() const { return m_p.load(); }
  T* operator->() const { return m_p.load(); }

 private:
  std::atomic<T*> m_p{nullptr};
};

LVP_BEGIN_COM_CLASSES

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  // pLock is the filter lock, shared with the pins; it must outlive the filter.
  CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr = nullptr);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  // IBaseFilter, IMediaFilter, IPersist, IAMovieSetup.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The virtual operations below stand in this order on purpose: derived filters rely on it.
  // Stream time of the graph clock: VFW_E_NO_CLOCK without one.
  virtual HRESULT StreamTime(REFERENCE_TIME& rtStream);
  virtual LONG GetPinVersion();
  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;
  // Registration data for IAMovieSetup; none by default.
  virtual LPAMOVIESETUP_FILTER GetSetupData();
  // The streaming error path: SetPendingError records a failure; OnError hands a pending one
  // (cleared) to NotifyGraphOnError and returns it, or returns hr unchanged when none is
  // pending; NotifyGraphOnError tells the graph (NotifyGraphOfError), and derived filters stop
  // their streams there too.
  virtual void SetPendingError(HRESULT hr);
  virtual HRESULT OnError(HRESULT hr);
  virtual HRESULT NotifyGraphOnError(HRESULT hr);

  // Writes the error's trace line and sends EC_ERRORABORT (hr, 0) to the graph's event sink
  // when there is one; returns hr.
  HRESULT NotifyGraphOfError(HRESULT hr);
  HRESULT GetPendingError() const { return m_hrPendingError.load(); }

  // IPersist
  STDMETHODIMP GetClassID(CLSID* pClsID) override;
  // IMediaFilter: state changes make the connected pins active or inactive.
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
  // The pin whose QueryId equals Id; VFW_E_NOT_FOUND otherwise.
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
  // The graph is not referenced (it holds us); neither is its event sink.
  STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;
  // IAMovieSetup: S_FALSE without setup data; registering setup data is the server's
  // business (E_NOTIMPL here).
  STDMETHODIMP Register() override;
  STDMETHODIMP Unregister() override;

  BOOL IsActive();
  BOOL IsStopped();
  // For the pins: the filter's state read without the lock.
  FILTER_STATE GetStateNoLock() const { return m_State.load(); }
  IFilterGraph* GetFilterGraph() { return m_pGraph; }
  // The filter's name in the graph, or null.
  LPCWSTR GetFilterName() const { return m_pName; }
  // Sends an event to the graph: E_NOTIMPL without a graph. EC_COMPLETE carries the filter.
  HRESULT NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
  // Asks the graph to reconnect pPin (with pmt where the graph supports it).
  HRESULT ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt);
  void IncrementPinVersion() { ++m_PinVersion; }
  CCritSec* GetLock() const { return m_pLock; }

 protected:
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  IReferenceClock* m_pClock = nullptr;
  REFERENCE_TIME m_tStart = 0;
  CLSID m_clsid;
  CCritSec* m_pLock;
  LPWSTR m_pName = nullptr;
  IFilterGraph* m_pGraph = nullptr;
  IMediaEventSink* m_pSink = nullptr;
  std::atomic<LONG> m_PinVersion{1};
  std::atomic<HRESULT> m_hrPendingError{S_OK};
};

class CBasePin : public CUnknown, public IPin, public IQualityControl {
 public:
  CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
           PIN_DIRECTION dir);
  ~CBasePin() override;

  DECLARE_IUNKNOWN
  // IPin, IQualityControl.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // A pin lives as long as its filter: references go to the filter.
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // Overridables, in this order.
  virtual LONG GetMediaTypeVersion();
  virtual HRESULT Active();
  virtual HRESULT Inactive();
  virtual HRESULT Run(REFERENCE_TIME tStart);
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  // Stores the connection type (E_OUTOFMEMORY keeps the old one).
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  // The other pin must have the opposite direction: VFW_E_INVALID_DIRECTION.
  virtual HRESULT CheckConnect(IPin* pPin);
  virtual HRESULT BreakConnect();
  virtual HRESULT CompleteConnect(IPin* pReceivePin);
  // The preferred type at iPosition: E_UNEXPECTED by default (no preferred types).
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);

  // IPin
  STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pPin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
  // The pin's name as a task-allocated string.
  STDMETHODIMP QueryId(LPWSTR* Id) override;
  // S_OK when CheckMediaType accepts the type, S_FALSE otherwise.
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  // IQualityControl
  STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;
  STDMETHODIMP SetSink(IQualityControl* piqc) override;

  BOOL IsConnected() const { return m_Connected != nullptr; }
  BOOL IsStopped() const { return m_pFilter->GetStateNoLock() == State_Stopped; }
  // The connected pin, not referenced.
  IPin* GetConnected() const { return m_Connected; }
  // The connection type, for the thread that may change it (or while nothing can): other threads
  // take a copy with CopyCurrentMediaType or ConnectionMediaType.
  CMediaType& CurrentMediaType() { return m_mt; }
  // Stores or copies the connection type under the connection lock (E_OUTOFMEMORY keeps the old
  // one, or leaves *pmt empty): a type a sample brings can replace it on a streaming thread while
  // an application thread reads it.
  HRESULT StoreCurrentMediaType(const AM_MEDIA_TYPE& mt);
  HRESULT CopyCurrentMediaType(CMediaType* pmt);
  LPCWSTR Name() const { return m_pName; }
  PIN_DIRECTION GetDirection() const { return m_dir; }
  CBaseFilter* GetFilter() const { return m_pFilter; }
  void IncrementTypeVersion() { ++m_TypeVersion; }
  REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
  REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
  double CurrentRate() const { return m_dRate; }

 protected:
  // Connection helpers of Connect: the caller holds the pin lock.
  HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
  HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
  HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
  // Disconnect without the state check (the lock is the caller's).
  HRESULT DisconnectInternal();
  // The peer is set and taken back, and the connection type changed, under the connection lock,
  // a leaf lock apart from the filter's: ConnectedTo and ConnectionMediaType, which a downstream
  // filter's streaming thread calls (a renderer asks for the stop position through the seeking
  // pass-through at end of stream), must not wait for a Stop that holds the filter lock while it
  // waits for that thread. SetConnected takes over a reference; TakeConnected hands it back, and
  // the caller releases it after the pointer is gone.
  void SetConnected(IPin* pPin);
  IPin* TakeConnected();

  LPWSTR m_pName;
  CAtomicPointer<IPin> m_Connected;
  CCritSec m_csConnection;
  PIN_DIRECTION m_dir;
  CCritSec* m_pLock;
  BOOL m_bCanReconnectWhenActive = FALSE;
  BOOL m_bTryMyTypesFirst = FALSE;
  CBaseFilter* m_pFilter;
  IQualityControl* m_pQSink = nullptr;
  std::atomic<LONG> m_TypeVersion{1};
  CMediaType m_mt;
  REFERENCE_TIME m_tStart = 0;
  REFERENCE_TIME m_tStop = 0x7FFFFFFFFFFFFFFFLL;
  double m_dRate = 1.0;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
  ~CBaseInputPin() override;

  DECLARE_IUNKNOWN
  // IMemInputPin, then the pin's interfaces.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Inactive clears the run-time error and the flushing state and decommits the allocator
  // (VFW_E_NO_ALLOCATOR without one).
  HRESULT Inactive() override;
  // Releases the allocator after decommitting it.
  HRESULT BreakConnect() override;
  // Whether a sample may be taken now: VFW_E_NOT_CONNECTED, S_FALSE while flushing,
  // VFW_E_WRONG_STATE while stopped, VFW_E_RUNTIME_ERROR after a run-time error, else S_OK.
  virtual HRESULT CheckStreaming();

  // IMemInputPin
  // The allocator of the connection; one of our own when upstream has not given one.
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  // CheckStreaming, then a type attached to the sample must pass CheckMediaType: otherwise the
  // run-time error is set, end of stream is called, EC_ERRORABORT (VFW_E_TYPE_NOT_ACCEPTED)
  // sent, and VFW_E_INVALIDMEDIATYPE returned.
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) override;
  // S_OK when a connected output pin of the filter may block downstream, or the filter has
  // no connected output pin; S_FALSE otherwise.
  STDMETHODIMP ReceiveCanBlock() override;

  // IPin: flushing refuses samples with S_FALSE until EndFlush, which also clears the
  // run-time error.
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  // Passes a quality message upstream: to the sink set with SetSink, or else to the connected
  // output pin. VFW_E_NOT_FOUND when neither takes it.
  HRESULT PassNotify(Quality& q);

  BOOL IsReadOnly() const { return m_bReadOnly; }
  BOOL IsFlushing() const { return m_bFlushing; }
  IMemAllocator* Allocator() const { return m_pAllocator; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;
  BOOL m_bReadOnly = FALSE;
  std::atomic<BOOL> m_bFlushing{FALSE};
  std::atomic<BOOL> m_bRunTimeError{FALSE};
};

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
  ~CBaseOutputPin() override;

  // Commits (Active) or decommits (Inactive) the allocator: VFW_E_NO_ALLOCATOR without one.
  HRESULT Active() override;
  HRESULT Inactive() override;
  // The other pin must answer IMemInputPin: VFW_E_NO_TRANSPORT.
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  // Decides the allocator of the connection.
  HRESULT CompleteConnect(IPin* pReceivePin) override;

  // Overridables, in this order.
  // The downstream pin's allocator first, then one of ours (InitAllocator); DecideBufferSize
  // sets the properties of either, then NotifyAllocator tells the downstream pin.
  virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** pAlloc);
  virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
  virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                    DWORD dwFlags);
  // The downstream pin's Receive; VFW_E_NOT_CONNECTED when not connected.
  virtual HRESULT Deliver(IMediaSample* pSample);
  virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

  // IPin calls that only input pins take.
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  IMemAllocator* Allocator() const { return m_pAllocator; }
  IMemInputPin* InputPin() const { return m_pInputPin; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;
  IMemInputPin* m_pInputPin = nullptr;
};

// The IUnknown and argument checks the two enumerators share.
template <class I>
class CEnumBase : public I {
 public:
  explicit CEnumBase(const IID& iid) : m_iid(iid) {}
  virtual ~CEnumBase() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, m_iid) || IsEqualIID(riid, IID_IUnknown)) return GetInterface(static_cast<I*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_cRef); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG remaining = --m_cRef;
    if (remaining == 0) delete this;
    return static_cast<ULONG>(remaining);
  }

 protected:
  virtual BOOL AreWeOutOfSync() const = 0;
  // Next's checks: pcFetched may be null only for one item; an enumerator out of sync fails.
  HRESULT BeginNext(const void* pItems, ULONG count, ULONG* pcFetched) const {
    CheckPointer(pItems, E_POINTER);
    if (pcFetched != nullptr) {
      *pcFetched = 0;
    } else if (count > 1) {
      return E_INVALIDARG;
    }
    return AreWeOutOfSync() ? VFW_E_ENUM_OUT_OF_SYNC : S_OK;
  }

 private:
  const IID& m_iid;
  std::atomic<LONG> m_cRef{1};
};

// Pin enumerator: a snapshot of the filter's pin version; VFW_E_ENUM_OUT_OF_SYNC once the pins
// changed, until Reset.
class CEnumPins : public CEnumBase<IEnumPins> {
 public:
  CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins);
  ~CEnumPins() override;

  STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
  STDMETHODIMP Skip(ULONG cPins) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumPins** ppEnum) override;

 private:
  BOOL AreWeOutOfSync() const override;

  CBaseFilter* m_pFilter;
  int m_Position;
  int m_PinCount;
  LONG m_Version;
};

// Media-type enumerator over the pin's GetMediaType; VFW_E_ENUM_OUT_OF_SYNC once the pin's type
// version changed, until Reset. Types are task-allocated (DeleteMediaType).
class CEnumMediaTypes : public CEnumBase<IEnumMediaTypes> {
 public:
  CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes);
  ~CEnumMediaTypes() override;

  STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
  STDMETHODIMP Skip(ULONG cMediaTypes) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

 private:
  BOOL AreWeOutOfSync() const override;

  CBasePin* m_pPin;
  int m_Position;
  LONG m_Version;
};

LVP_END_COM_CLASSES
