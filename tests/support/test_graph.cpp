#include "tests/support/test_graph.h"

#include <evcode.h>
#include <uuids.h>

#include <chrono>

namespace lvp_test {

STDMETHODIMP FakeGraph::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterGraph)) {
    *ppv = static_cast<IFilterGraph*>(this);
  } else if (IsEqualIID(riid, IID_IMediaEventSink)) {
    *ppv = static_cast<IMediaEventSink*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) FakeGraph::Release() {
  LONG remaining = --m_cRef;
  if (remaining == 0) delete this;
  return static_cast<ULONG>(remaining);
}

STDMETHODIMP FakeGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_Events.push_back(GraphEvent{EventCode, EventParam1, EventParam2});
  return S_OK;
}

std::vector<GraphEvent> FakeGraph::Events() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_Events;
}

TestGraph::TestGraph() {
  m_hrCreate = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph));
  if (FAILED(m_hrCreate)) {
    m_pGraph = nullptr;
    return;
  }
  m_pControl = QueryAs<IMediaControl>(m_pGraph, IID_IMediaControl);
  m_pEvent = QueryAs<IMediaEvent>(m_pGraph, IID_IMediaEvent);
  if (m_pControl == nullptr || m_pEvent == nullptr) m_hrCreate = E_NOINTERFACE;
}

TestGraph::~TestGraph() { Release(); }

void TestGraph::Release() {
  if (m_pControl != nullptr) {
    m_pControl->Stop();
    m_pControl->Release();
    m_pControl = nullptr;
  }
  if (m_pEvent != nullptr) {
    m_pEvent->Release();
    m_pEvent = nullptr;
  }
  if (m_pGraph != nullptr) {
    m_pGraph->Release();
    m_pGraph = nullptr;
  }
}

HRESULT TestGraph::Add(IBaseFilter* pFilter, LPCWSTR pName) {
  return m_pGraph != nullptr ? m_pGraph->AddFilter(pFilter, pName) : E_UNEXPECTED;
}

HRESULT TestGraph::ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt) {
  return m_pGraph != nullptr ? m_pGraph->ConnectDirect(pOut, pIn, pmt) : E_UNEXPECTED;
}

HRESULT TestGraph::Run() { return m_pControl != nullptr ? m_pControl->Run() : E_UNEXPECTED; }

HRESULT TestGraph::Pause() { return m_pControl != nullptr ? m_pControl->Pause() : E_UNEXPECTED; }

HRESULT TestGraph::Stop() { return m_pControl != nullptr ? m_pControl->Stop() : E_UNEXPECTED; }

HRESULT TestGraph::NextEvent(GraphEvent* pEvent, LONG timeoutMs) {
  if (m_pEvent == nullptr) return E_UNEXPECTED;
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  HRESULT hr = m_pEvent->GetEvent(&code, &p1, &p2, timeoutMs);
  if (FAILED(hr)) return hr;
  *pEvent = GraphEvent{static_cast<LONG>(code), p1, p2};
  m_pEvent->FreeEventParams(code, p1, p2);
  return S_OK;
}

bool TestGraph::WaitForEvent(LONG code, GraphEvent* pEvent, LONG timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    GraphEvent event = {};
    if (FAILED(NextEvent(&event, static_cast<LONG>(left.count())))) return false;
    if (event.code == code) {
      if (pEvent != nullptr) *pEvent = event;
      return true;
    }
  }
}

}  // namespace lvp_test
