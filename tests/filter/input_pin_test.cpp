// The input pin: format changes on the live connection, disconnection in any state,
// IPinConnection and the renderer stubs.
#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/filter/filter_fixture.h"

namespace lvp_test {
namespace {

class InputPinTest : public ::testing::Test {
 protected:
  const CMediaType m_in = MakeVideoType(FMT_YUY2, 64, 48);
  const CMediaType m_out = WithFrameDuration(MakeVideoType(FMT_I420, 64, 48), kD);

  bool Build(std::vector<SourceStep> script = {}) {
    SourceConfig config;
    config.type = m_in;
    config.image = {FMT_YUY2, 64, 48};
    config.script = std::move(script);
    return m_chain.Build(config, m_out);
  }
  IPin* Pin() { return m_chain.FilterInput(); }
  IPin* SourcePin() { return m_chain.source->OutputPin(); }
  template <class I>
  I* PinAs(REFIID riid) {
    return QueryAs<I>(Pin(), riid);
  }

  FilterChain m_chain;
};

TEST_F(InputPinTest, AnswersTheRendererInterfacesAndItsOwn) {
  ASSERT_TRUE(Build());
  IUnknown* pIdentity = PinAs<IUnknown>(IID_IUnknown);
  const IID* const kIids[] = {&IID_IMixerPinConfig,       &IID_IVPNotify,  &IID_IPinConnection,
                              &IID_IVMRVideoStreamControl, &IID_IMemInputPin, &IID_IPin,
                              &IID_IQualityControl};
  for (const IID* iid : kIids) {
    IUnknown* p = PinAs<IUnknown>(*iid);
    ASSERT_NE(nullptr, p);
    IUnknown* pBack = QueryAs<IUnknown>(p, IID_IUnknown);
    EXPECT_EQ(pIdentity, pBack);
    pBack->Release();
    p->Release();
  }
  pIdentity->Release();
  EXPECT_EQ(nullptr, PinAs<IUnknown>(IID_IVMRFilterConfig));
}

TEST_F(InputPinTest, EveryRendererStubReturnsAtOnceTouchingNothing) {
  ASSERT_TRUE(Build());
  IMixerPinConfig* pMixer = PinAs<IMixerPinConfig>(IID_IMixerPinConfig);
  IVPNotify* pNotify = PinAs<IVPNotify>(IID_IVPNotify);
  IVMRVideoStreamControl* pControl = PinAs<IVMRVideoStreamControl>(IID_IVMRVideoStreamControl);
  ASSERT_TRUE(pMixer && pNotify && pControl);
  DWORD a = 11, b = 12, c = 13, d = 14;
  COLORKEY key = {};
  key.KeyType = 3;
  DDCOLORKEY ddKey = {5, 6};
  BOOL flag = 7;
  AM_ASPECT_RATIO_MODE mode = AM_ARMODE_CROP;
  AMVP_MODE vpMode = AMVP_MODE_SKIPODD;
  EXPECT_EQ(E_NOTIMPL, pMixer->SetRelativePosition(0, 0, 10000, 10000));
  EXPECT_EQ(E_NOTIMPL, pMixer->GetRelativePosition(&a, &b, &c, &d));
  EXPECT_EQ(E_NOTIMPL, pMixer->SetZOrder(1));
  EXPECT_EQ(E_NOTIMPL, pMixer->GetZOrder(&a));
  EXPECT_EQ(E_NOTIMPL, pMixer->SetColorKey(&key));
  EXPECT_EQ(E_NOTIMPL, pMixer->GetColorKey(&key, &b));
  EXPECT_EQ(E_NOTIMPL, pMixer->SetBlendingParameter(255));
  EXPECT_EQ(E_NOTIMPL, pMixer->GetBlendingParameter(&c));
  EXPECT_EQ(E_NOTIMPL, pMixer->SetAspectRatioMode(AM_ARMODE_LETTER_BOX));
  EXPECT_EQ(E_NOTIMPL, pMixer->GetAspectRatioMode(&mode));
  EXPECT_EQ(E_NOTIMPL, pMixer->SetStreamTransparent(TRUE));
  EXPECT_EQ(E_NOTIMPL, pMixer->GetStreamTransparent(&flag));
  EXPECT_EQ(E_NOTIMPL, pNotify->RenegotiateVPParameters());
  EXPECT_EQ(E_NOTIMPL, pNotify->SetDeinterlaceMode(AMVP_MODE_WEAVE));
  EXPECT_EQ(E_NOTIMPL, pNotify->GetDeinterlaceMode(&vpMode));
  EXPECT_EQ(E_NOTIMPL, pControl->SetColorKey(&ddKey));
  EXPECT_EQ(E_NOTIMPL, pControl->GetColorKey(&ddKey));
  EXPECT_EQ(S_OK, pControl->SetStreamActiveState(FALSE));
  EXPECT_EQ(E_NOTIMPL, pControl->GetStreamActiveState(&flag));
  EXPECT_EQ(E_NOTIMPL, pMixer->GetZOrder(nullptr));
  EXPECT_EQ(E_NOTIMPL, pControl->GetStreamActiveState(nullptr));
  // Nothing was written.
  EXPECT_EQ(11u, a);
  EXPECT_EQ(12u, b);
  EXPECT_EQ(13u, c);
  EXPECT_EQ(14u, d);
  EXPECT_EQ(3u, key.KeyType);
  EXPECT_EQ(5u, ddKey.dwColorSpaceLowValue);
  EXPECT_EQ(7, flag);
  EXPECT_EQ(AM_ARMODE_CROP, mode);
  EXPECT_EQ(AMVP_MODE_SKIPODD, vpMode);
  pMixer->Release();
  pNotify->Release();
  pControl->Release();
}

TEST_F(InputPinTest, PinConnectionAnswersLikeARendererThatIsNoEndPin) {
  ASSERT_TRUE(Build());
  IPinConnection* p = PinAs<IPinConnection>(IID_IPinConnection);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(S_FALSE, p->IsEndPin());
  HANDLE hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, hEvent);
  EXPECT_EQ(S_OK, p->NotifyEndOfStream(hEvent));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(hEvent, 0));
  CloseHandle(hEvent);
  EXPECT_EQ(E_POINTER, p->DynamicQueryAccept(nullptr));
  const CMediaType rgb = MakeVideoType(FMT_RGB24, 641, 481);
  const CMediaType odd = MakeVideoType(FMT_I420, 640, 481);
  const CMediaType huge = MakeVideoType(FMT_RGB32, 40000, 40000);
  EXPECT_EQ(S_OK, p->DynamicQueryAccept(&rgb));
  EXPECT_EQ(S_FALSE, p->DynamicQueryAccept(&odd));
  EXPECT_EQ(S_FALSE, p->DynamicQueryAccept(&huge));
  EXPECT_EQ(Pin()->QueryAccept(&rgb), p->DynamicQueryAccept(&rgb));
  p->Release();
}

TEST_F(InputPinTest, ReceiveConnectionChecksItsArgumentsAndItsPeer) {
  ASSERT_TRUE(Build());
  EXPECT_EQ(E_POINTER, Pin()->ReceiveConnection(nullptr, &m_in));
  EXPECT_EQ(E_POINTER, Pin()->ReceiveConnection(SourcePin(), nullptr));
  SourceConfig other;
  other.type = m_in;
  other.image = {FMT_YUY2, 64, 48};
  CTestPushSource* pOther = CTestPushSource::Create(other);
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, Pin()->ReceiveConnection(pOther->OutputPin(), &m_in));
  pOther->Release();
  IPin* pConnected = nullptr;
  ASSERT_EQ(S_OK, Pin()->ConnectedTo(&pConnected));
  EXPECT_EQ(SourcePin(), pConnected);
  pConnected->Release();
}

TEST_F(InputPinTest, ARefusedTypeOnTheLiveConnectionKeepsTheConnectionAndTheOldType) {
  ASSERT_TRUE(Build());
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Pause()));
  const CMediaType refused[] = {MakeVideoType(FMT_RGB32, 40000, 40000), MakeVideoType(FMT_YUY2, 0, 48),
                                MakeVideoType(FMT_RGB565, 64, 48), MakeVideoType(FMT_NV12, 63, 48)};
  for (const CMediaType& type : refused) {
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, Pin()->ReceiveConnection(SourcePin(), &type));
    EXPECT_TRUE(m_chain.filter->InputPin()->CurrentMediaType() == m_in);
    EXPECT_TRUE(m_chain.filter->InputType() == m_in);
    EXPECT_TRUE(m_chain.filter->InputPin()->IsConnected());
  }
  ALLOCATOR_PROPERTIES props = {};
  ASSERT_EQ(S_OK, m_chain.source->Allocator()->GetProperties(&props));
  EXPECT_EQ(static_cast<LONG>(ImageSpec{FMT_YUY2, 64, 48}.Bytes()), props.cbBuffer);
}

TEST_F(InputPinTest, ANewTypeWhileStoppedOnlyChangesTheType) {
  ASSERT_TRUE(Build());
  const CMediaType rgb = MakeVideoType(FMT_RGB32, 80, 60);
  ALLOCATOR_PROPERTIES before = {};
  ASSERT_EQ(S_OK, m_chain.source->Allocator()->GetProperties(&before));
  EXPECT_EQ(S_OK, Pin()->ReceiveConnection(SourcePin(), &rgb));
  EXPECT_TRUE(m_chain.filter->InputPin()->CurrentMediaType() == rgb);
  EXPECT_TRUE(m_chain.filter->InputType() == rgb);
  ALLOCATOR_PROPERTIES after = {};
  ASSERT_EQ(S_OK, m_chain.source->Allocator()->GetProperties(&after));
  EXPECT_EQ(before.cbBuffer, after.cbBuffer);
}

TEST_F(InputPinTest, ALiveChangeThatCannotResizeTheAllocatorKeepsTheOldTypeAndItsBuffers) {
  ASSERT_TRUE(Build());
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Pause()));
  IMemAllocator* pAllocator = m_chain.source->Allocator();
  ASSERT_NE(nullptr, pAllocator);
  IMediaSample* pHeld = nullptr;
  ASSERT_EQ(S_OK, pAllocator->GetBuffer(&pHeld, nullptr, nullptr, 0));
  // The source is still filling a buffer: its allocator cannot change size now.
  const CMediaType rgb = MakeVideoType(FMT_RGB32, 160, 120);
  EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, Pin()->ReceiveConnection(SourcePin(), &rgb));
  EXPECT_TRUE(m_chain.filter->InputPin()->CurrentMediaType() == m_in);
  EXPECT_TRUE(m_chain.filter->InputType() == m_in);
  pHeld->Release();
  // And the source still gets buffers of the old size.
  IMediaSample* pNext = nullptr;
  ASSERT_EQ(S_OK, pAllocator->GetBuffer(&pNext, nullptr, nullptr, AM_GBF_NOWAIT));
  EXPECT_EQ(static_cast<LONG>(ImageSpec{FMT_YUY2, 64, 48}.Bytes()), pNext->GetSize());
  pNext->Release();
  EXPECT_EQ(0, m_chain.filter->GetStats().formatChanges);
}

TEST_F(InputPinTest, ALiveReconnectionWaitsForTheSampleInTheFilter) {
  // The second frame is far ahead: its burst of 100 repeats outlasts the 32 output buffers,
  // which the sink keeps, so the filter waits for a buffer with the sample in hand.
  ASSERT_TRUE(Build({Frame(0)}));
  m_chain.sink->HoldSamples(true);
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Run()));
  // The source's one frame is in and its buffer is home again.
  ASSERT_TRUE(m_chain.source->WaitForScript(5000));
  // The waiting sample comes from an allocator of its own. Sent by the source, its buffer would
  // go home only after Receive returned, racing the resize, which an outstanding buffer refuses.
  HRESULT hr = S_OK;
  CMemAllocator* pOwn = new CMemAllocator(NAME("upstream samples"), nullptr, &hr);
  pOwn->NonDelegatingAddRef();
  ASSERT_EQ(S_OK, hr);
  const LONG bytes = static_cast<LONG>(ImageSpec{FMT_YUY2, 64, 48}.Bytes());
  ALLOCATOR_PROPERTIES request = {1, bytes, 1, 0}, actual = {};
  ASSERT_EQ(S_OK, pOwn->SetProperties(&request, &actual));
  ASSERT_EQ(S_OK, pOwn->Commit());
  IMediaSample* pSample = nullptr;
  ASSERT_EQ(S_OK, pOwn->GetBuffer(&pSample, nullptr, nullptr, 0));
  const std::vector<BYTE> payload = PayloadFor(1, static_cast<size_t>(bytes));
  BYTE* pData = nullptr;
  ASSERT_EQ(S_OK, pSample->GetPointer(&pData));
  std::copy(payload.begin(), payload.end(), pData);
  pSample->SetActualDataLength(bytes);
  REFERENCE_TIME tStart = 100 * kD, tStop = tStart + kD;
  pSample->SetTime(&tStart, &tStop);
  IMemInputPin* pInput = PinAs<IMemInputPin>(IID_IMemInputPin);
  ASSERT_NE(nullptr, pInput);
  HRESULT hrReceive = E_FAIL;
  std::thread upstream([&] {
    ComApartment apartment;
    hrReceive = pInput->Receive(pSample);
  });
  EXPECT_TRUE(m_chain.sink->WaitFor(
      [](const std::vector<SinkSample>& s, const std::vector<SinkEvent>&) { return s.size() >= 32; }, 5000));
  std::atomic<bool> done{false};
  HRESULT hrReconnect = E_FAIL;
  std::thread reconnect([&] {
    ComApartment apartment;
    hrReconnect = Pin()->ReceiveConnection(SourcePin(), &m_in);
    done = true;
  });
  // The reconnection has begun once it holds the pin's lock, which it keeps to its end.
  CCritSec* pPinLock = m_chain.filter->GetLock();
  while (!done.load() && pPinLock->TryLock()) {
    pPinLock->Unlock();
    std::this_thread::yield();
  }
  EXPECT_FALSE(done.load()) << "the reconnection ran while a sample was being processed";
  m_chain.sink->HoldSamples(false);
  m_chain.sink->ReleaseHeld();
  upstream.join();
  reconnect.join();
  EXPECT_EQ(S_OK, hrReceive);
  EXPECT_EQ(S_OK, hrReconnect);
  ASSERT_TRUE(m_chain.sink->WaitForSamples(100, 5000));
  EXPECT_EQ(100u, m_chain.sink->SampleCount());
  // The frame the burst ended with was stored, then dropped by the reconnection.
  EXPECT_EQ(0, m_chain.filter->HeldFrameLength());
  EXPECT_EQ(1, m_chain.filter->GetStats().replaced);
  EXPECT_EQ(2, m_chain.filter->GetStats().framesIn);
  pSample->Release();
  pInput->Release();
  pOwn->Decommit();
  pOwn->NonDelegatingRelease();
}

TEST_F(InputPinTest, DynamicDisconnectWorksWhileRunningAndLeavesTheFilterRunning) {
  ASSERT_TRUE(Build());
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Run()));
  IPinConnection* p = PinAs<IPinConnection>(IID_IPinConnection);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(S_OK, p->DynamicDisconnect());
  EXPECT_FALSE(m_chain.filter->InputPin()->IsConnected());
  EXPECT_TRUE(m_chain.filter->OutputPin()->IsConnected());
  EXPECT_EQ(nullptr, m_chain.filter->InputPin()->Allocator());
  FILTER_STATE state = State_Stopped;
  EXPECT_EQ(S_OK, m_chain.filter->GetState(0, &state));
  EXPECT_EQ(State_Running, state);
  EXPECT_EQ(S_FALSE, p->DynamicDisconnect());
  EXPECT_EQ(S_FALSE, Pin()->Disconnect());
  p->Release();
}

// A clip plays to its end (or its stream is aborted), its source goes while the filter runs, the
// graph stops and the source comes back: the next run must stream again from a clean start.
struct EndedRunCase {
  const char* name;
  SourceStep last;
};

void PrintTo(const EndedRunCase& c, std::ostream* os) { *os << c.name; }

class EndedRunTest : public InputPinTest, public ::testing::WithParamInterface<EndedRunCase> {};

TEST_P(EndedRunTest, AfterADynamicDisconnectionAStopAndAReconnectionTheNextRunStreams) {
  ASSERT_TRUE(Build({Frame(0), Frame(2 * kD), Frame(4 * kD), GetParam().last}));
  ASSERT_TRUE(m_chain.RunScript(4));
  ASSERT_TRUE(m_chain.sink->WaitForEndOfStream(5000));
  IPinConnection* p = PinAs<IPinConnection>(IID_IPinConnection);
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(S_OK, p->DynamicDisconnect());
  p->Release();
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Stop()));
  EXPECT_FALSE(m_chain.filter->OutputPin()->HasQueue());
  IMediaSample* pSample = nullptr;
  EXPECT_EQ(VFW_E_NOT_COMMITTED, m_chain.filter->OutputPin()->Allocator()->GetBuffer(&pSample, nullptr, nullptr, 0));
  ASSERT_EQ(S_OK, SourcePin()->Disconnect());
  ASSERT_EQ(S_OK, m_chain.ConnectInput());
  ASSERT_TRUE(m_chain.RunScript(8));
  const std::vector<SinkSample> samples = m_chain.sink->Samples();
  ASSERT_EQ(8u, samples.size());
  // The second run starts a grid of its own.
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(static_cast<REFERENCE_TIME>(i % 4) * kD, samples[i].start);
  const std::vector<SourceResult> results = m_chain.source->Results();
  ASSERT_EQ(4u, results.size());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(S_OK, results[i].hr) << "step " << i;
}

INSTANTIATE_TEST_SUITE_P(Endings, EndedRunTest,
                         ::testing::Values(EndedRunCase{"EndOfStream", EndOfStream()},
                                           EndedRunCase{"StreamingError", UntimedFrame()}),
                         [](const ::testing::TestParamInfo<EndedRunCase>& info) { return std::string(info.param.name); });

// The same, with the output moved to another sink while stopped: what the next run makes goes
// there, and nothing more to the old one.
TEST_F(InputPinTest, AfterADynamicDisconnectionAStopAndARelinkTheOutputDeliversToTheNewPeer) {
  ASSERT_TRUE(Build({Frame(0), Frame(2 * kD)}));
  ASSERT_TRUE(m_chain.RunScript(2));
  IPinConnection* p = PinAs<IPinConnection>(IID_IPinConnection);
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(S_OK, p->DynamicDisconnect());
  p->Release();
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Stop()));
  ASSERT_EQ(S_OK, m_chain.FilterOutput()->Disconnect());
  ASSERT_EQ(S_OK, m_chain.sink->InputPin()->Disconnect());
  // The output takes a type only with an input to convert from.
  ASSERT_EQ(S_OK, SourcePin()->Disconnect());
  ASSERT_EQ(S_OK, m_chain.ConnectInput());
  CTestSink* pOther = CTestSink::Create(m_out);
  ASSERT_EQ(S_OK, m_chain.graph.Add(pOther, OLESTR("Other sink")));
  ASSERT_EQ(S_OK, m_chain.graph.ConnectDirect(m_chain.FilterOutput(), pOther->InputPin()));
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Run()));
  ASSERT_TRUE(m_chain.source->WaitForScript(5000));
  EXPECT_TRUE(pOther->WaitForSamples(2, 5000));
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Stop()));
  EXPECT_EQ(2u, pOther->SampleCount());
  EXPECT_EQ(2u, m_chain.sink->SampleCount());
  pOther->Release();
}

TEST_F(InputPinTest, DisconnectWorksWhilePaused) {
  ASSERT_TRUE(Build());
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Pause()));
  EXPECT_EQ(S_OK, Pin()->Disconnect());
  EXPECT_FALSE(m_chain.filter->InputPin()->IsConnected());
  // The output pin keeps the framework's rule.
  EXPECT_EQ(VFW_E_NOT_STOPPED, m_chain.FilterOutput()->Disconnect());
}

}  // namespace
}  // namespace lvp_test
