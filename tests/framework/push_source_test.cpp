// The push source pin and the sink input pin on their own: a source that counts its samples
// into a sink that counts what arrives, in a fake graph, driven by hand.
#include <gtest/gtest.h>
#include <vfwmsgs.h>

#include <atomic>
#include <vector>

#include "tests/framework/filter_chain.h"

namespace lvp_test {
namespace {

LVP_BEGIN_COM_CLASSES

// Sends count samples stamped 0, 1, 2, ...; FillSample answers failAt's sample with hrFail.
class CCountingSource : public CBaseFilter {
 public:
  CCountingSource(int count, int failAt, HRESULT hrFail, bool waitForever = false)
      : CBaseFilter(NAME("Counting source"), nullptr, &m_csFilter, GUID_NULL),
        m_Output(this, &m_csFilter, count, failAt, hrFail, waitForever) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Output : nullptr; }
  IPin* OutputPin() { return &m_Output; }
  bool WaitForStreamEnd() { return m_Output.WaitForStreamEnd(kWaitMs); }
  int Steps() const { return m_Output.m_nSteps.load(); }
  bool Ended() const { return m_Output.m_bEnded.load(); }
  HRESULT EndResult() const { return m_Output.m_hrEnd.load(); }

 private:
  class COutput : public CPushSourcePin {
   public:
    COutput(CCountingSource* pFilter, CCritSec* pLock, int count, int failAt, HRESULT hrFail, bool waitForever)
        : CPushSourcePin(NAME("Counting source output"), pFilter, pLock, &m_hr, OLESTR("Output"), ChainType(), 2,
                         static_cast<LONG>(ChainImage().Bytes())),
          m_nCount(count),
          m_nFailAt(failAt),
          m_hrFail(hrFail),
          m_bWaitForever(waitForever) {}
    ~COutput() override { Join(); }

    std::atomic<int> m_nSteps{0};
    std::atomic<bool> m_bEnded{false};
    std::atomic<HRESULT> m_hrEnd{S_OK};

   protected:
    HRESULT DoStep() override {
      ++m_nSteps;
      // Only a stop ends this wait.
      if (m_bWaitForever && !WaitFor(24 * 3600 * 1000)) return S_FALSE;
      return CPushSourcePin::DoStep();
    }
    HRESULT FillSample(IMediaSample* pSample) override {
      if (m_nSent == m_nFailAt) return m_hrFail;
      if (m_nSent == m_nCount) return S_FALSE;
      REFERENCE_TIME tStart = m_nSent, tStop = m_nSent + 1;
      pSample->SetTime(&tStart, &tStop);
      pSample->SetActualDataLength(1);
      ++m_nSent;
      return S_OK;
    }
    void OnStreamEnd(HRESULT hr) override {
      m_hrEnd = hr;
      m_bEnded = true;
      CPushSourcePin::OnStreamEnd(hr);
    }

   private:
    HRESULT m_hr = S_OK;
    const int m_nCount;
    const int m_nFailAt;
    const HRESULT m_hrFail;
    const bool m_bWaitForever;
    int m_nSent = 0;
  };

  CCritSec m_csFilter;
  COutput m_Output;
};

LVP_END_COM_CLASSES

class PushSourceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_pSource != nullptr) {
      m_pSink->Stop();
      m_pSource->Stop();
      m_pSource->OutputPin()->Disconnect();
      m_pSink->InputPin()->Disconnect();
      m_pSource->JoinFilterGraph(nullptr, nullptr);
      m_pSink->JoinFilterGraph(nullptr, nullptr);
      m_pSource->Release();
      m_pSink->Release();
      m_pGraph->Release();
    }
  }
  void Make(int count, int failAt = -1, HRESULT hrFail = S_OK, bool waitForever = false) {
    m_pSource = new CCountingSource(count, failAt, hrFail, waitForever);
    m_pSource->AddRef();
    m_pSink = CTestSink::Create(ChainType(), SinkAccept::kProposedOnly);
    m_pGraph = new FakeGraph();
    m_pSource->JoinFilterGraph(m_pGraph, OLESTR("Source"));
    m_pSink->JoinFilterGraph(m_pGraph, OLESTR("Sink"));
    ASSERT_EQ(S_OK, m_pSource->OutputPin()->Connect(m_pSink->InputPin(), nullptr));
  }
  size_t EndsOfStream() {
    size_t n = 0;
    for (const SinkEvent& e : m_pSink->Events()) n += e.kind == SinkEvent::Kind::kEndOfStream;
    return n;
  }

  ComApartment m_Com;
  CCountingSource* m_pSource = nullptr;
  CTestSink* m_pSink = nullptr;
  FakeGraph* m_pGraph = nullptr;
};

TEST_F(PushSourceTest, StreamsFromRunUntilTheSourceEndsThenSendsEndOfStream) {
  Make(5);
  ASSERT_EQ(S_OK, m_pSink->Run(0));
  ASSERT_EQ(S_OK, m_pSource->Pause());
  EXPECT_EQ(0, m_pSource->Steps()) << "paused: the thread waits for Run";
  ASSERT_EQ(S_OK, m_pSource->Run(0));
  ASSERT_TRUE(m_pSource->WaitForStreamEnd());
  const std::vector<SinkSample> samples = m_pSink->Samples();
  ASSERT_EQ(5u, samples.size());
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(static_cast<REFERENCE_TIME>(i), samples[i].start);
  EXPECT_EQ(S_FALSE, m_pSource->EndResult());
  EXPECT_EQ(1u, EndsOfStream());
  EXPECT_EQ(SinkEvent::Kind::kEndOfStream, m_pSink->Events().back().kind);
}

TEST_F(PushSourceTest, AStopBeforeRunNeverStreams) {
  Make(5);
  ASSERT_EQ(S_OK, m_pSink->Run(0));
  ASSERT_EQ(S_OK, m_pSource->Pause());
  ASSERT_EQ(S_OK, m_pSource->Stop());
  EXPECT_TRUE(m_pSource->WaitForStreamEnd());
  EXPECT_EQ(0, m_pSource->Steps());
  EXPECT_FALSE(m_pSource->Ended());
  EXPECT_EQ(0u, m_pSink->Events().size());
}

TEST_F(PushSourceTest, AFailedFillDeliversNothingAndEndsTheStreamWithItsCode) {
  Make(5, 2, E_UNEXPECTED);
  ASSERT_EQ(S_OK, m_pSink->Run(0));
  ASSERT_EQ(S_OK, m_pSource->Run(0));
  ASSERT_TRUE(m_pSource->WaitForStreamEnd());
  EXPECT_EQ(2u, m_pSink->SampleCount());
  EXPECT_EQ(E_UNEXPECTED, m_pSource->EndResult());
  EXPECT_EQ(1u, EndsOfStream());
}

TEST_F(PushSourceTest, AStopWakesAThreadWaitingForABuffer) {
  Make(100);
  // The sink keeps both buffers: the third GetBuffer waits until the stop decommits.
  m_pSink->HoldSamples(true);
  ASSERT_EQ(S_OK, m_pSink->Run(0));
  ASSERT_EQ(S_OK, m_pSource->Run(0));
  ASSERT_TRUE(m_pSink->WaitForSamples(2, kWaitMs));
  ASSERT_EQ(S_OK, m_pSource->Stop());
  // The thread has ended (Stop joined it) without a third sample.
  EXPECT_TRUE(m_pSource->Ended());
  EXPECT_EQ(2u, m_pSink->SampleCount());
}

TEST_F(PushSourceTest, AStopEndsAWaitOfTheSource) {
  Make(5, -1, S_OK, true);
  ASSERT_EQ(S_OK, m_pSink->Run(0));
  ASSERT_EQ(S_OK, m_pSource->Run(0));
  // A source that waits a day: the stop must not.
  ASSERT_EQ(S_OK, m_pSource->Stop());
  EXPECT_TRUE(m_pSource->WaitForStreamEnd());
  EXPECT_EQ(0u, m_pSink->SampleCount());
}

TEST_F(PushSourceTest, TheSourcePinOffersAndTakesItsOneType) {
  Make(1);
  CPushSourcePin* pPin = static_cast<CPushSourcePin*>(m_pSource->GetPin(0));
  CMediaType offered;
  EXPECT_EQ(S_OK, pPin->GetMediaType(0, &offered));
  EXPECT_TRUE(offered == ChainType());
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, pPin->GetMediaType(1, &offered));
  EXPECT_EQ(E_INVALIDARG, pPin->GetMediaType(-1, &offered));
  EXPECT_EQ(S_OK, pPin->CheckMediaType(&offered));
  const CMediaType other = MakeVideoType(FMT_YUY2, 32, 48);
  EXPECT_EQ(S_FALSE, pPin->CheckMediaType(&other));
}

TEST_F(PushSourceTest, TheSinkPinRefusesSamplesWhileStopped) {
  Make(3);
  // Only the source runs: the stopped sink's pin answers every sample with the base's refusal.
  ASSERT_EQ(S_OK, m_pSource->Run(0));
  ASSERT_TRUE(m_pSource->WaitForStreamEnd());
  EXPECT_EQ(0u, m_pSink->SampleCount());
  const std::vector<SinkEvent> events = m_pSink->Events();
  ASSERT_GE(events.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(SinkEvent::Kind::kRefused, events[i].kind);
    EXPECT_EQ(VFW_E_WRONG_STATE, events[i].hr);
  }
}

}  // namespace
}  // namespace lvp_test
