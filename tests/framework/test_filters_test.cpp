// The test graph's own filters, source straight into sink: what every filter test relies on.
#include "tests/framework/filter_chain.h"

#include <gtest/gtest.h>
#include <vfwmsgs.h>

#include <memory>

namespace lvp_test {
namespace {

class TestFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override { m_nBaseline = CBaseObject::ObjectsActive(); }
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
    EXPECT_EQ(m_nBaseline, CBaseObject::ObjectsActive()) << "objects leaked";
  }
  // Source and sink in a fake graph; connected when the sink takes the source's type.
  HRESULT Make(std::vector<SourceStep> script, const CMediaType& proposed = ChainType(),
               SinkAccept accept = SinkAccept::kAnyVideo) {
    SourceConfig config;
    config.type = ChainType();
    config.image = ChainImage();
    config.script = std::move(script);
    m_pSource = CTestPushSource::Create(config);
    m_pSink = CTestSink::Create(proposed, accept);
    m_pGraph = new FakeGraph();
    m_pSource->JoinFilterGraph(m_pGraph, OLESTR("Source"));
    m_pSink->JoinFilterGraph(m_pGraph, OLESTR("Sink"));
    return m_pSource->OutputPin()->Connect(m_pSink->InputPin(), nullptr);
  }
  void Run() {
    ASSERT_EQ(S_OK, m_pSink->Run(0));
    ASSERT_EQ(S_OK, m_pSource->Run(0));
    ASSERT_TRUE(m_pSource->WaitForScript(kWaitMs));
  }

  LONG m_nBaseline = 0;
  ComApartment m_Com;
  CTestPushSource* m_pSource = nullptr;
  CTestSink* m_pSink = nullptr;
  FakeGraph* m_pGraph = nullptr;
};

TEST_F(TestFiltersTest, TheSinkFailsReceiveWhenTold) {
  ASSERT_EQ(S_OK, Make({Frame(0), Frame(1), Frame(2), Frame(3)}));
  m_pSink->FailReceive(E_FAIL, 2);
  Run();
  std::vector<SourceResult> results = m_pSource->Results();
  ASSERT_EQ(4u, results.size());
  EXPECT_EQ(S_OK, results[1].hr);
  EXPECT_EQ(E_FAIL, results[2].hr);
  EXPECT_EQ(E_FAIL, results[3].hr);
  EXPECT_EQ(2u, m_pSink->SampleCount());
  std::vector<SinkEvent> events = m_pSink->Events();
  ASSERT_EQ(4u, events.size());
  EXPECT_EQ(SinkEvent::Kind::kRefused, events[3].kind);
  EXPECT_EQ(E_FAIL, events[3].hr);
}

TEST_F(TestFiltersTest, ShortPayloadsAndAttachedTypesArriveAsSent) {
  CMediaType small = MakeVideoType(FMT_YUY2, 32, 16);
  ASSERT_EQ(S_OK, Make({ShortFrame(0, 10), FrameWithType(1, small, ImageSpec{FMT_YUY2, 32, 16}), Frame(2)}));
  Run();
  ASSERT_TRUE(m_pSink->WaitForSamples(3, kWaitMs));
  std::vector<SinkSample> got = m_pSink->Samples();
  EXPECT_EQ(PayloadFor(0, 10), got[0].bytes);
  EXPECT_FALSE(got[0].hasType);
  ASSERT_TRUE(got[1].hasType);
  EXPECT_TRUE(got[1].type == small);
  EXPECT_EQ(PayloadFor(1, 32 * 16 * 2), got[1].bytes);
  EXPECT_EQ(PayloadFor(2, 32 * 16 * 2), got[2].bytes) << "later frames have the new size";
  EXPECT_FALSE(got[2].hasType);
}

TEST_F(TestFiltersTest, AReconnectionTheSinkRefusesIsRecordedAndStreamingGoesOn) {
  ASSERT_EQ(S_OK, Make({Frame(0), Reconnect(MakeVideoType(FMT_YUY2, 32, 16), ImageSpec{FMT_YUY2, 32, 16}), Frame(1)}));
  Run();
  std::vector<SourceResult> results = m_pSource->Results();
  ASSERT_EQ(3u, results.size());
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, results[1].hr) << "the base input pin takes no second connection";
  EXPECT_EQ(S_OK, results[2].hr);
  EXPECT_EQ(ChainImage().Bytes(), static_cast<size_t>(results[2].bytes)) << "the old type stays";
  EXPECT_TRUE(m_pSink->ConnectionType() == ChainType());
}

TEST_F(TestFiltersTest, TheSinkProposesItsTypeAndCanInsistOnIt) {
  // The source offers nothing else, so a sink that insists on another size cannot connect.
  EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, Make({}, MakeVideoType(FMT_YUY2, 32, 16), SinkAccept::kProposedOnly));
  IEnumMediaTypes* pEnum = nullptr;
  ASSERT_EQ(S_OK, m_pSink->InputPin()->EnumMediaTypes(&pEnum));
  AM_MEDIA_TYPE* pmt = nullptr;
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, pEnum->Next(1, &pmt, &fetched));
  EXPECT_TRUE(*static_cast<CMediaType*>(pmt) == MakeVideoType(FMT_YUY2, 32, 16));
  DeleteMediaType(pmt);
  pEnum->Release();
}

TEST_F(TestFiltersTest, TheSinkRefusesShortFormatBlocks) {
  ASSERT_EQ(S_OK, Make({}));
  ASSERT_EQ(S_OK, m_pSink->InputPin()->Disconnect());
  ASSERT_EQ(S_OK, m_pSource->OutputPin()->Disconnect());
  CMediaType shortBlock = ChainType();
  shortBlock.ReallocFormatBuffer(40);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, m_pSink->InputPin()->ReceiveConnection(m_pSource->OutputPin(), &shortBlock));
  IPin* pPeer = nullptr;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pSink->InputPin()->ConnectedTo(&pPeer));
}

TEST_F(TestFiltersTest, AHoldingSinkStallsTheSourceUntilItLetsGo) {
  std::vector<SourceStep> script;
  for (int i = 0; i < 8; ++i) script.push_back(Frame(i));
  ASSERT_EQ(S_OK, Make(script));
  m_pSink->HoldSamples(true);
  ASSERT_EQ(S_OK, m_pSink->Run(0));
  ASSERT_EQ(S_OK, m_pSource->Run(0));
  ASSERT_TRUE(m_pSink->WaitForSamples(4, kWaitMs));
  EXPECT_FALSE(m_pSource->WaitForScript(100)) << "four buffers, all held";
  EXPECT_EQ(4u, m_pSink->SampleCount());
  m_pSink->HoldSamples(false);
  m_pSink->ReleaseHeld();
  ASSERT_TRUE(m_pSource->WaitForScript(kWaitMs));
  EXPECT_EQ(8u, m_pSink->SampleCount());
}

}  // namespace
}  // namespace lvp_test
