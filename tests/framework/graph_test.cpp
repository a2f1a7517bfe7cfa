// The test source, the pass-through and the sink inside the platform's filter graph manager:
// quartz's under Wine, ours natively.
#include "tests/framework/filter_chain.h"

#include <gtest/gtest.h>
#include <evcode.h>
#include <vfwmsgs.h>

#include <chrono>
#include <thread>


namespace lvp_test {
namespace {

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nBaseline = CBaseObject::ObjectsActive();
    m_pGraph = std::make_unique<TestGraph>();
    // Until the native graph manager is built in, there is nothing to run inside.
    if (m_pGraph->Created() == REGDB_E_CLASSNOTREG) GTEST_SKIP() << "no filter graph manager on this platform";
    ASSERT_EQ(S_OK, m_pGraph->Created());
  }
  void TearDown() override {
    m_pGraph.reset();
    m_pChain.reset();
    EXPECT_EQ(m_nBaseline, CBaseObject::ObjectsActive()) << "objects leaked";
  }
  // The chain inside the graph, connected: source -> pass-through with the chain's type, then
  // pass-through -> sink with whatever they agree on.
  FilterChain& Build(std::vector<SourceStep> script, DWORD intervalMs = 0) {
    m_pChain = std::make_unique<FilterChain>(std::move(script), intervalMs);
    m_pChain->bHandWired = false;
    EXPECT_EQ(S_OK, m_pGraph->Add(m_pChain->pSource, OLESTR("Source")));
    EXPECT_EQ(S_OK, m_pGraph->Add(m_pChain->pPass, OLESTR("Pass-through")));
    EXPECT_EQ(S_OK, m_pGraph->Add(m_pChain->pSink, OLESTR("Sink")));
    CMediaType mt = ChainType();
    EXPECT_EQ(S_OK, m_pGraph->ConnectDirect(m_pChain->pSource->OutputPin(), m_pChain->PassIn(), &mt));
    EXPECT_EQ(S_OK, m_pGraph->ConnectDirect(m_pChain->PassOut(), m_pChain->pSink->InputPin(), nullptr));
    return *m_pChain;
  }

  LONG m_nBaseline = 0;
  ComApartment m_Com;
  std::unique_ptr<TestGraph> m_pGraph;
  std::unique_ptr<FilterChain> m_pChain;
};

std::vector<SourceStep> Frames(int count) {
  std::vector<SourceStep> script;
  for (int i = 0; i < count; ++i) script.push_back(Frame(i * 333333LL));
  return script;
}

TEST_F(GraphTest, SamplesStreamThroughAPassThroughFilter) {
  std::vector<SourceStep> script = Frames(30);
  script.push_back(EndOfStream());
  FilterChain& chain = Build(script);
  EXPECT_TRUE(chain.pSink->ConnectionType() == ChainType());
  FILTER_INFO info;
  ASSERT_EQ(S_OK, chain.pPass->QueryFilterInfo(&info));
  EXPECT_TRUE(WideEqual(OLESTR("Pass-through"), info.achName));
  EXPECT_NE(nullptr, info.pGraph);
  if (info.pGraph != nullptr) info.pGraph->Release();

  ASSERT_EQ(S_OK, m_pGraph->Run());
  ASSERT_TRUE(chain.pSink->WaitForEndOfStream(kWaitMs));
  std::vector<SinkSample> got = chain.pSink->Samples();
  ASSERT_EQ(30u, got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * 333333, got[i].start) << i;
    EXPECT_EQ(static_cast<REFERENCE_TIME>(i + 1) * 333333, got[i].stop) << i;
    EXPECT_EQ(PayloadFor(i, ChainImage().Bytes()), got[i].bytes) << i;
  }
  FILTER_STATE state = State_Stopped;
  EXPECT_EQ(S_OK, chain.pPass->GetState(0, &state));
  EXPECT_EQ(State_Running, state);
  IReferenceClock* pClock = nullptr;
  EXPECT_EQ(S_OK, chain.pPass->GetSyncSource(&pClock));
  EXPECT_NE(nullptr, pClock) << "the graph hands its clock to every filter";
  if (pClock != nullptr) pClock->Release();
  ASSERT_EQ(S_OK, m_pGraph->Stop());
  EXPECT_EQ(S_OK, chain.pPass->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
}

TEST_F(GraphTest, ARefusedAttachedTypeAbortsWithAnEvent) {
  FilterChain& chain =
      Build({Frame(0), FrameWithType(333333, MakeVideoType(FMT_YUY2, 32, 48), ImageSpec{FMT_YUY2, 32, 48}),
             Frame(666666)});
  ASSERT_EQ(S_OK, m_pGraph->Run());
  ASSERT_TRUE(chain.pSource->WaitForScript(kWaitMs));
  std::vector<SourceResult> results = chain.pSource->Results();
  ASSERT_EQ(3u, results.size());
  EXPECT_EQ(S_OK, results[0].hr);
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, results[1].hr);
  EXPECT_EQ(VFW_E_RUNTIME_ERROR, results[2].hr);
  GraphEvent event = {};
  ASSERT_TRUE(m_pGraph->WaitForEvent(EC_ERRORABORT, &event, kWaitMs));
  EXPECT_EQ(static_cast<LONG_PTR>(VFW_E_TYPE_NOT_ACCEPTED), event.param1);
  ASSERT_TRUE(chain.pSink->WaitForSamples(1, kWaitMs));
  EXPECT_EQ(1u, chain.pSink->SampleCount());
}

// Releases everything while the source's thread is delivering, from a thread of its own.
void TearDownWhileStreaming(std::unique_ptr<TestGraph>* ppGraph, std::unique_ptr<FilterChain>* ppChain,
                            bool stopFirst) {
  std::thread killer([&] {
    ComApartment com;
    if (stopFirst) {
      (*ppGraph)->Stop();
    }
    ppGraph->reset();
    ppChain->reset();
  });
  killer.join();
}

TEST_F(GraphTest, ReleasingARunningGraphFromAnotherThreadLeavesNothing) {
  FilterChain& chain = Build(Frames(100000));
  chain.pSink->SetDelay(1);
  ASSERT_EQ(S_OK, m_pGraph->Run());
  ASSERT_TRUE(chain.pSink->WaitForSamples(20, kWaitMs));
  TearDownWhileStreaming(&m_pGraph, &m_pChain, false);
  EXPECT_EQ(m_nBaseline, CBaseObject::ObjectsActive());
}

TEST_F(GraphTest, StoppingAndReleasingFromAnotherThreadWhileTheSinkHoldsBuffers) {
  FilterChain& chain = Build(Frames(100000));
  chain.pSink->HoldSamples(true);
  ASSERT_EQ(S_OK, m_pGraph->Run());
  // Four buffers downstream of the pass-through, all held: everything upstream waits for one.
  ASSERT_TRUE(chain.pSink->WaitForSamples(4, kWaitMs));
  EXPECT_EQ(4u, chain.pSink->HeldCount());
  TearDownWhileStreaming(&m_pGraph, &m_pChain, true);
  EXPECT_EQ(m_nBaseline, CBaseObject::ObjectsActive());
}

}  // namespace
}  // namespace lvp_test
