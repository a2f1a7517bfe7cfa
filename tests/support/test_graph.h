// Graphs for filter tests: the platform's filter graph manager (CLSID_FilterGraph: quartz under
// Wine, ours natively) with the test filters in it, and a fake graph that only records the
// events filters send, for tests that drive a filter by hand.
#pragma once
#include <windows.h>
#include <control.h>
#include <objbase.h>
#include <strmif.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "tests/support/com_apartment.h"

namespace lvp_test {

struct GraphEvent {
  LONG code;
  LONG_PTR param1;
  LONG_PTR param2;
};

// IFilterGraph and IMediaEventSink: graph calls fail with E_NOTIMPL, events are recorded.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FakeGraph final : public IFilterGraph, public IMediaEventSink {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_cRef); }
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
  STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

  std::vector<GraphEvent> Events();
  LONG RefCount() const { return m_cRef.load(); }

 private:
  std::atomic<LONG> m_cRef{1};
  std::mutex m_mutex;
  std::vector<GraphEvent> m_Events;
};
#pragma GCC diagnostic pop

// The platform's filter graph manager.
class TestGraph {
 public:
  TestGraph();
  ~TestGraph();
  TestGraph(const TestGraph&) = delete;
  TestGraph& operator=(const TestGraph&) = delete;

  HRESULT Created() const { return m_hrCreate; }
  IGraphBuilder* Graph() const { return m_pGraph; }
  HRESULT Add(IBaseFilter* pFilter, LPCWSTR pName);
  HRESULT ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt = nullptr);
  HRESULT Run();
  HRESULT Pause();
  HRESULT Stop();
  // The next event of the graph within timeoutMs (E_ABORT when none came).
  HRESULT NextEvent(GraphEvent* pEvent, LONG timeoutMs);
  // Waits for an event of this code, skipping others.
  bool WaitForEvent(LONG code, GraphEvent* pEvent, LONG timeoutMs);
  // Releases the graph and its interfaces now (the filters go with it, unless referenced).
  void Release();

 private:
  HRESULT m_hrCreate;
  IGraphBuilder* m_pGraph = nullptr;
  IMediaControl* m_pControl = nullptr;
  IMediaEvent* m_pEvent = nullptr;
};

// A filter's interface through QueryInterface, or null.
template <class I>
I* QueryAs(IUnknown* pUnk, REFIID riid) {
  I* p = nullptr;
  if (pUnk == nullptr || FAILED(pUnk->QueryInterface(riid, reinterpret_cast<void**>(&p)))) return nullptr;
  return p;
}

}  // namespace lvp_test
