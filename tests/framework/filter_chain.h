// Source -> pass-through -> sink, wired and driven by hand (with a fake graph for events) or
// inside the platform's filter graph manager.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "tests/framework/passthrough_filter.h"
#include "tests/support/media_type_builders.h"
#include "tests/support/test_filters.h"
#include "tests/support/test_graph.h"

namespace lvp_test {

constexpr DWORD kWaitMs = 20000;

// The stream of the chain: YUY2 64 x 48.
inline ImageSpec ChainImage() { return ImageSpec{FMT_YUY2, 64, 48}; }
inline CMediaType ChainType() { return MakeVideoType(FMT_YUY2, 64, 48); }

struct FilterChain {
  explicit FilterChain(std::vector<SourceStep> script = {}, DWORD intervalMs = 0) {
    SourceConfig config;
    config.type = ChainType();
    config.image = ChainImage();
    config.script = std::move(script);
    config.intervalMs = intervalMs;
    pSource = CTestPushSource::Create(config);
    pPass = CPassThrough::Create();
    pSink = CTestSink::Create(ChainType());
  }
  ~FilterChain() { Release(); }
  FilterChain(const FilterChain&) = delete;
  FilterChain& operator=(const FilterChain&) = delete;

  IPin* PassIn() { return pPass->GetPin(0); }
  IPin* PassOut() { return pPass->GetPin(1); }

  // By hand: every filter in the fake graph, pins connected with the chain's type.
  void JoinFake() {
    pGraph = new FakeGraph();
    ASSERT_EQ(S_OK, pSource->JoinFilterGraph(pGraph, OLESTR("Source")));
    ASSERT_EQ(S_OK, pPass->JoinFilterGraph(pGraph, OLESTR("Pass-through")));
    ASSERT_EQ(S_OK, pSink->JoinFilterGraph(pGraph, OLESTR("Sink")));
  }
  void ConnectUpstream() {
    CMediaType mt = ChainType();
    ASSERT_EQ(S_OK, pSource->OutputPin()->Connect(PassIn(), &mt));
  }
  void ConnectDownstream() { ASSERT_EQ(S_OK, PassOut()->Connect(pSink->InputPin(), nullptr)); }
  void ConnectAll() {
    ConnectUpstream();
    ConnectDownstream();
  }
  // State changes by hand: downstream first, as a graph manager makes them.
  void ForEachDownstreamFirst(HRESULT (STDMETHODCALLTYPE IBaseFilter::*change)()) {
    IBaseFilter* filters[] = {pSink, pPass, pSource};
    for (IBaseFilter* pFilter : filters) EXPECT_EQ(S_OK, (pFilter->*change)());
  }
  void PauseAll() { ForEachDownstreamFirst(&IBaseFilter::Pause); }
  void StopAll() { ForEachDownstreamFirst(&IBaseFilter::Stop); }
  void RunAll() {
    IBaseFilter* filters[] = {pSink, pPass, pSource};
    for (IBaseFilter* pFilter : filters) EXPECT_EQ(S_OK, pFilter->Run(0));
  }
  // Stops and disconnects what is still connected, leaves the graph, releases everything.
  void Release() {
    if (pSource == nullptr) return;
    if (bHandWired) {
      StopAll();
      IPin* pins[] = {pSource->OutputPin(), PassIn(), PassOut(), pSink->InputPin()};
      for (IPin* pPin : pins) pPin->Disconnect();
      IBaseFilter* filters[] = {pSource, pPass, pSink};
      for (IBaseFilter* pFilter : filters) pFilter->JoinFilterGraph(nullptr, nullptr);
    }
    pSource->Release();
    pPass->Release();
    pSink->Release();
    pSource = nullptr;
    pPass = nullptr;
    pSink = nullptr;
    if (pGraph != nullptr) pGraph->Release();
    pGraph = nullptr;
  }

  CTestPushSource* pSource = nullptr;
  CPassThrough* pPass = nullptr;
  CTestSink* pSink = nullptr;
  FakeGraph* pGraph = nullptr;
  bool bHandWired = true;  // false once a real graph owns the wiring
};

// A sample of our own allocator for calling a pin directly.
class DirectSamples {
 public:
  explicit DirectSamples(LONG size = 8192) {
    HRESULT hr = S_OK;
    m_pAllocator = new CMemAllocator(NAME("direct samples"), nullptr, &hr);
    m_pAllocator->NonDelegatingAddRef();
    ALLOCATOR_PROPERTIES request = {4, size, 1, 0}, actual = {};
    m_pAllocator->SetProperties(&request, &actual);
    m_pAllocator->Commit();
  }
  ~DirectSamples() {
    m_pAllocator->Decommit();
    m_pAllocator->NonDelegatingRelease();
  }
  DirectSamples(const DirectSamples&) = delete;
  DirectSamples& operator=(const DirectSamples&) = delete;
  IMediaSample* Get(REFERENCE_TIME start, LONG length = 100) {
    IMediaSample* pSample = nullptr;
    EXPECT_EQ(S_OK, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
    REFERENCE_TIME stop = start + 333333;
    pSample->SetTime(&start, &stop);
    pSample->SetActualDataLength(length);
    return pSample;
  }
  LONG Outstanding() { return m_pAllocator->OutstandingSamples(); }

 private:
  CMemAllocator* m_pAllocator;
};

}  // namespace lvp_test
