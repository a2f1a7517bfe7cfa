// The filter, pin and transform bases driven by hand: state changes and their order, the input
// pin's refusals, the error path, connections, enumerators, allocators and bad input.
#include "tests/framework/filter_chain.h"

#include <gtest/gtest.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <memory>
#include <string>


namespace lvp_test {
namespace {

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override { m_nBaseline = CBaseObject::ObjectsActive(); }
  void TearDown() override {
    if (m_pIn != nullptr) m_pIn->Release();
    if (m_pChain != nullptr) {
      // Once stopped, no thread is inside the filter: no lock may be held.
      m_pChain->StopAll();
      EXPECT_FALSE(m_pChain->pPass->FilterLock()->IsHeld()) << "the filter lock was left held";
      EXPECT_FALSE(m_pChain->pPass->ReceiveLock()->IsHeld()) << "the receive lock was left held";
    }
    m_pChain.reset();
    EXPECT_EQ(m_nBaseline, CBaseObject::ObjectsActive()) << "objects leaked";
  }
  FilterChain& Chain(std::vector<SourceStep> script = {}) {
    m_pChain = std::make_unique<FilterChain>(std::move(script));
    m_pChain->JoinFake();
    return *m_pChain;
  }
  static std::string Names(const std::vector<CallRecord>& calls) {
    std::string text;
    for (const CallRecord& c : calls) text += (text.empty() ? "" : " ") + c.call;
    return text;
  }
  static const CallRecord& Find(const std::vector<CallRecord>& calls, const std::string& name) {
    static const CallRecord none{"", false, false};
    for (const CallRecord& c : calls) {
      if (c.call == name) return c;
    }
    return none;
  }
  std::vector<GraphEvent> Events() { return m_pChain->pGraph->Events(); }
  // The pass-through's IMemInputPin (released at the end).
  IMemInputPin* Input() {
    if (m_pIn == nullptr) m_pIn = QueryAs<IMemInputPin>(m_pChain->PassIn(), IID_IMemInputPin);
    return m_pIn;
  }
  // The chain connected and paused.
  FilterChain& PausedChain() {
    FilterChain& chain = Chain();
    chain.ConnectAll();
    chain.PauseAll();
    return chain;
  }

  LONG m_nBaseline = 0;
  ComApartment m_Com;
  std::unique_ptr<FilterChain> m_pChain;
  IMemInputPin* m_pIn = nullptr;
  DirectSamples m_Samples;
};

TEST_F(FilterTest, PauseStartsStreamingUnderBothLocksThenActivatesThePins) {
  FilterChain& chain = Chain();
  chain.ConnectAll();
  chain.pPass->ClearCalls();
  ASSERT_EQ(S_OK, chain.pPass->Pause());
  std::vector<CallRecord> calls = chain.pPass->Calls();
  EXPECT_EQ("StartStreaming Input.Active Output.Active", Names(calls));
  EXPECT_TRUE(Find(calls, "StartStreaming").filterLock);
  EXPECT_TRUE(Find(calls, "StartStreaming").receiveLock);
  FILTER_STATE state = State_Stopped;
  EXPECT_EQ(S_OK, chain.pPass->GetState(0, &state));
  EXPECT_EQ(State_Paused, state);

  // Paused to running and back starts nothing again.
  chain.pPass->ClearCalls();
  EXPECT_EQ(S_OK, chain.pPass->Run(0));
  EXPECT_EQ(S_OK, chain.pPass->Pause());
  EXPECT_EQ("", Names(chain.pPass->Calls()));
}

TEST_F(FilterTest, StopMakesTheInputInactiveFirstThenTheOutputAndStopsStreaming) {
  FilterChain& chain = Chain();
  chain.ConnectAll();
  ASSERT_EQ(S_OK, chain.pPass->Run(0));
  chain.pPass->ClearCalls();
  ASSERT_EQ(S_OK, chain.pPass->Stop());
  std::vector<CallRecord> calls = chain.pPass->Calls();
  EXPECT_EQ("Input.Inactive Output.Inactive StopStreaming", Names(calls));
  EXPECT_TRUE(Find(calls, "Input.Inactive").filterLock);
  EXPECT_FALSE(Find(calls, "Input.Inactive").receiveLock);
  EXPECT_TRUE(Find(calls, "Output.Inactive").receiveLock);
  EXPECT_TRUE(Find(calls, "StopStreaming").filterLock);
  EXPECT_TRUE(Find(calls, "StopStreaming").receiveLock);
  FILTER_STATE state = State_Running;
  EXPECT_EQ(S_OK, chain.pPass->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
  // Stopping a stopped filter does nothing.
  chain.pPass->ClearCalls();
  EXPECT_EQ(S_OK, chain.pPass->Stop());
  EXPECT_EQ("", Names(chain.pPass->Calls()));
}

TEST_F(FilterTest, RunFromStoppedPausesFirst) {
  FilterChain& chain = Chain();
  chain.ConnectAll();
  chain.pPass->ClearCalls();
  ASSERT_EQ(S_OK, chain.pPass->Run(1000));
  EXPECT_EQ("StartStreaming Input.Active Output.Active", Names(chain.pPass->Calls()));
  FILTER_STATE state = State_Stopped;
  chain.pPass->GetState(0, &state);
  EXPECT_EQ(State_Running, state);
}

TEST_F(FilterTest, WithOneSideUnconnectedNothingStreams) {
  FilterChain& chain = Chain();
  chain.ConnectUpstream();
  chain.pPass->ClearCalls();
  EXPECT_EQ(S_OK, chain.pPass->Pause());
  EXPECT_EQ(S_OK, chain.pPass->Stop());
  EXPECT_EQ("", Names(chain.pPass->Calls())) << "output unconnected: no streaming, no pin activity";
}

TEST_F(FilterTest, PauseWithTheInputUnconnectedEndsTheStreamDownstreamOnce) {
  FilterChain& chain = Chain();
  // The output can only connect once the input has; then the input goes again.
  chain.ConnectAll();
  ASSERT_EQ(S_OK, chain.pSource->OutputPin()->Disconnect());
  ASSERT_EQ(S_OK, chain.PassIn()->Disconnect());
  ASSERT_EQ(S_OK, chain.pSink->Pause());
  ASSERT_EQ(S_OK, chain.pPass->Pause());
  EXPECT_EQ(S_OK, chain.pPass->Run(0));
  EXPECT_EQ(S_OK, chain.pPass->Pause());
  std::vector<SinkEvent> events = chain.pSink->Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(SinkEvent::Kind::kEndOfStream, events[0].kind);
  EXPECT_TRUE(chain.pPass->EndOfStreamDelivered());
  EXPECT_EQ(S_OK, chain.pPass->Stop());
  EXPECT_FALSE(chain.pPass->EndOfStreamDelivered());
}

TEST_F(FilterTest, AFailedStartLeavesTheFilterStopped) {
  FilterChain& chain = Chain();
  chain.ConnectAll();
  chain.pPass->FailStart(E_OUTOFMEMORY);
  chain.pPass->ClearCalls();
  EXPECT_EQ(E_OUTOFMEMORY, chain.pPass->Pause());
  EXPECT_EQ("StartStreaming", Names(chain.pPass->Calls()));
  FILTER_STATE state = State_Running;
  chain.pPass->GetState(0, &state);
  EXPECT_EQ(State_Stopped, state);
}

TEST_F(FilterTest, ReceiveRefusesInTheDocumentedOrder) {
  FilterChain& chain = Chain();
  IMemInputPin* pIn = Input();
  ASSERT_NE(nullptr, pIn);
  // Not connected at all, then the output not connected.
  IMediaSample* pSample = m_Samples.Get(0);
  EXPECT_EQ(VFW_E_NOT_CONNECTED, pIn->Receive(pSample));
  chain.ConnectUpstream();
  EXPECT_EQ(VFW_E_NOT_CONNECTED, pIn->Receive(pSample));
  chain.ConnectDownstream();
  // Stopped; but flushing is tested before the state.
  EXPECT_EQ(VFW_E_WRONG_STATE, pIn->Receive(pSample));
  ASSERT_EQ(S_OK, chain.PassIn()->BeginFlush());
  EXPECT_EQ(S_FALSE, pIn->Receive(pSample));
  ASSERT_EQ(S_OK, chain.PassIn()->EndFlush());
  EXPECT_EQ(VFW_E_WRONG_STATE, pIn->Receive(pSample));
  // Paused: taken and passed on.
  chain.PauseAll();
  EXPECT_EQ(S_OK, pIn->Receive(pSample));
  EXPECT_TRUE(chain.pSink->WaitForSamples(1, kWaitMs));
  // A run-time error refuses everything after it; flushing still comes first.
  chain.pPass->FailProcessing(E_FAIL);
  EXPECT_EQ(E_FAIL, pIn->Receive(pSample));
  chain.pPass->FailProcessing(S_OK);
  EXPECT_EQ(VFW_E_RUNTIME_ERROR, pIn->Receive(pSample));
  ASSERT_EQ(S_OK, chain.PassIn()->BeginFlush());
  EXPECT_EQ(S_FALSE, pIn->Receive(pSample));
  ASSERT_EQ(S_OK, chain.PassIn()->EndFlush());
  EXPECT_EQ(VFW_E_RUNTIME_ERROR, pIn->Receive(pSample)) << "only becoming inactive clears it";
  // Stop and pause again: inactive cleared the error.
  chain.StopAll();
  chain.PauseAll();
  EXPECT_EQ(S_OK, pIn->Receive(pSample));
  EXPECT_TRUE(chain.pSink->WaitForSamples(2, kWaitMs));
  pSample->Release();
  EXPECT_EQ(0, m_Samples.Outstanding());
}

TEST_F(FilterTest, AnAttachedTypeTheFilterRefusesAbortsTheStream) {
  FilterChain& chain = PausedChain();
  IMemInputPin* pIn = Input();
  // The same type attached again is taken.
  IMediaSample* pSample = m_Samples.Get(0);
  CMediaType same = ChainType();
  pSample->SetMediaType(&same);
  EXPECT_EQ(S_OK, pIn->Receive(pSample));
  ASSERT_TRUE(chain.pSink->WaitForSamples(1, kWaitMs));
  EXPECT_TRUE(Events().empty());
  // Another size cannot pass through: refused, with nothing downstream.
  CMediaType other = MakeVideoType(FMT_YUY2, 32, 48);
  pSample->SetMediaType(&other);
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, pIn->Receive(pSample));
  std::vector<GraphEvent> events = Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(EC_ERRORABORT, events[0].code);
  EXPECT_EQ(static_cast<LONG_PTR>(VFW_E_TYPE_NOT_ACCEPTED), events[0].param1);
  EXPECT_EQ(0, events[0].param2);
  pSample->SetMediaType(nullptr);
  EXPECT_EQ(VFW_E_RUNTIME_ERROR, pIn->Receive(pSample));
  std::vector<SinkEvent> sinkEvents = chain.pSink->Events();
  ASSERT_EQ(1u, sinkEvents.size()) << "no end of stream, no second sample";
  EXPECT_EQ(SinkEvent::Kind::kSample, sinkEvents[0].kind);
  pSample->Release();
}

TEST_F(FilterTest, AnAttachedTypeWithoutItsFormatBlockIsRefused) {
  FilterChain& chain = PausedChain();
  IMemInputPin* pIn = Input();
  IMediaSample* pSample = m_Samples.Get(0);
  CMediaType broken = ChainType();
  AM_MEDIA_TYPE lying = broken;  // claims 88 bytes of format, has none
  lying.pbFormat = nullptr;
  EXPECT_EQ(S_OK, pSample->SetMediaType(&lying));
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, pIn->Receive(pSample));
  EXPECT_EQ(0u, chain.pSink->SampleCount());
  pSample->Release();
}

TEST_F(FilterTest, TheErrorPathReportsOnceAndEndsTheStream) {
  FilterChain& chain = PausedChain();
  // Nothing pending: OnError hands back its argument and tells nobody.
  EXPECT_EQ(E_ABORT, chain.pPass->OnError(E_ABORT));
  EXPECT_TRUE(Events().empty());
  IMemInputPin* pIn = Input();
  IMediaSample* pSample = m_Samples.Get(0);
  chain.pPass->FailProcessing(VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, pIn->Receive(pSample));
  EXPECT_EQ(S_OK, chain.pPass->GetPendingError()) << "OnError cleared it";
  ASSERT_TRUE(chain.pSink->WaitForEndOfStream(kWaitMs));
  std::vector<GraphEvent> events = Events();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(EC_ERRORABORT, events[0].code);
  EXPECT_EQ(static_cast<LONG_PTR>(VFW_E_SAMPLE_TIME_NOT_SET), events[0].param1);
  EXPECT_EQ(0, events[0].param2);
  EXPECT_EQ(EC_COMPLETE, events[1].code) << "the sink saw the end of stream that followed";
  EXPECT_EQ(VFW_E_RUNTIME_ERROR, pIn->Receive(pSample));
  EXPECT_EQ(VFW_E_RUNTIME_ERROR, chain.PassIn()->EndOfStream());
  EXPECT_EQ(1u, chain.pSink->Events().size()) << "just the one end of stream";
  pSample->Release();
}

TEST_F(FilterTest, NotifyGraphOfErrorWithoutAGraphOnlyReturns) {
  CPassThrough* pFilter = CPassThrough::Create();
  EXPECT_EQ(E_FAIL, pFilter->NotifyGraphOfError(E_FAIL));
  pFilter->SetPendingError(E_NOTIMPL);
  EXPECT_EQ(E_NOTIMPL, pFilter->GetPendingError());
  EXPECT_EQ(E_NOTIMPL, pFilter->OnError(S_OK));
  EXPECT_EQ(S_OK, pFilter->GetPendingError());
  pFilter->Release();
}

TEST_F(FilterTest, FindPinKnowsInAndOut) {
  FilterChain& chain = Chain();
  struct {
    LPCWSTR id;
    HRESULT expected;
    int pin;
  } cases[] = {{OLESTR("In"), S_OK, 0},
               {OLESTR("Out"), S_OK, 1},
               {OLESTR("Input"), VFW_E_NOT_FOUND, -1},
               {OLESTR("Output"), VFW_E_NOT_FOUND, -1},
               {OLESTR(""), VFW_E_NOT_FOUND, -1}};
  for (const auto& c : cases) {
    IPin* pPin = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(c.expected, chain.pPass->FindPin(c.id, &pPin));
    if (c.pin >= 0) {
      EXPECT_EQ(static_cast<IPin*>(chain.pPass->GetPin(c.pin)), pPin);
      pPin->Release();
    } else {
      EXPECT_EQ(nullptr, pPin);
    }
  }
  IPin* pPin = nullptr;
  EXPECT_EQ(E_POINTER, chain.pPass->FindPin(nullptr, &pPin));
  EXPECT_EQ(E_POINTER, chain.pPass->FindPin(OLESTR("In"), nullptr));
  // The plain filter base finds pins by their QueryId.
  EXPECT_EQ(S_OK, chain.pSink->FindPin(OLESTR("Input"), &pPin));
  EXPECT_EQ(chain.pSink->InputPin(), pPin);
  pPin->Release();
  EXPECT_EQ(VFW_E_NOT_FOUND, chain.pSink->FindPin(OLESTR("In"), &pPin));
  EXPECT_EQ(2, chain.pPass->GetPinCount());
  EXPECT_EQ(nullptr, chain.pPass->GetPin(2));
}

TEST_F(FilterTest, PinEnumeratorWalksSkipsClonesAndNoticesChanges) {
  FilterChain& chain = Chain();
  IEnumPins* pEnum = nullptr;
  ASSERT_EQ(S_OK, chain.pPass->EnumPins(&pEnum));
  IPin* pins[3] = {};
  ULONG fetched = 9;
  EXPECT_EQ(S_FALSE, pEnum->Next(3, pins, &fetched));
  ASSERT_EQ(2u, fetched);
  PIN_DIRECTION dir;
  pins[0]->QueryDirection(&dir);
  EXPECT_EQ(PINDIR_INPUT, dir);
  pins[1]->QueryDirection(&dir);
  EXPECT_EQ(PINDIR_OUTPUT, dir);
  pins[0]->Release();
  pins[1]->Release();
  EXPECT_EQ(S_FALSE, pEnum->Next(1, pins, nullptr));
  EXPECT_EQ(E_INVALIDARG, pEnum->Next(2, pins, nullptr));
  EXPECT_EQ(E_POINTER, pEnum->Next(1, nullptr, &fetched));
  EXPECT_EQ(S_OK, pEnum->Reset());
  EXPECT_EQ(S_OK, pEnum->Skip(1));
  IEnumPins* pClone = nullptr;
  ASSERT_EQ(S_OK, pEnum->Clone(&pClone));
  EXPECT_EQ(S_OK, pClone->Next(1, pins, &fetched));
  EXPECT_EQ(static_cast<IPin*>(chain.pPass->GetPin(1)), pins[0]) << "the clone keeps the position";
  pins[0]->Release();
  EXPECT_EQ(S_FALSE, pClone->Skip(5));
  chain.pPass->IncrementPinVersion();
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Next(1, pins, &fetched));
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Skip(1));
  IEnumPins* pNone = nullptr;
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Clone(&pNone));
  EXPECT_EQ(S_OK, pEnum->Reset());
  EXPECT_EQ(S_OK, pEnum->Next(1, pins, &fetched));
  pins[0]->Release();
  pClone->Release();
  pEnum->Release();
}

TEST_F(FilterTest, MediaTypeEnumeratorFollowsThePin) {
  FilterChain& chain = Chain();
  IEnumMediaTypes* pEnum = nullptr;
  ASSERT_EQ(S_OK, chain.PassOut()->EnumMediaTypes(&pEnum));
  AM_MEDIA_TYPE* types[2] = {};
  ULONG fetched = 9;
  EXPECT_EQ(S_FALSE, pEnum->Next(1, types, &fetched)) << "nothing offered while the input is unconnected";
  EXPECT_EQ(0u, fetched);
  chain.ConnectUpstream();
  EXPECT_EQ(S_OK, pEnum->Reset());
  EXPECT_EQ(S_FALSE, pEnum->Next(2, types, &fetched));
  ASSERT_EQ(1u, fetched);
  EXPECT_TRUE(*static_cast<CMediaType*>(types[0]) == ChainType());
  DeleteMediaType(types[0]);
  EXPECT_EQ(S_OK, pEnum->Reset());
  EXPECT_EQ(S_OK, pEnum->Skip(1));
  EXPECT_EQ(S_FALSE, pEnum->Skip(1));
  chain.pPass->Output()->IncrementTypeVersion();
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Next(1, types, &fetched));
  pEnum->Release();
}

TEST_F(FilterTest, ConnectionsAnswerAndRefuseAsDocumented) {
  FilterChain& chain = Chain();
  IPin* pOut = chain.PassOut();
  IPin* pSinkIn = chain.pSink->InputPin();
  // The output offers nothing and accepts nothing before the input has a type.
  EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, pOut->Connect(pSinkIn, nullptr));
  CMediaType mt = ChainType();
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, pOut->Connect(pSinkIn, &mt));
  EXPECT_EQ(VFW_E_INVALID_DIRECTION, chain.PassIn()->Connect(pSinkIn, &mt));
  EXPECT_EQ(E_POINTER, pOut->Connect(nullptr, &mt));
  EXPECT_EQ(E_POINTER, chain.PassIn()->ReceiveConnection(nullptr, &mt));
  EXPECT_EQ(E_POINTER, chain.PassIn()->ReceiveConnection(chain.pSource->OutputPin(), nullptr));
  // A type whose format block is missing never reaches a type check.
  AM_MEDIA_TYPE lying = mt;
  lying.pbFormat = nullptr;
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, chain.PassIn()->ReceiveConnection(chain.pSource->OutputPin(), &lying));
  EXPECT_EQ(S_FALSE, chain.PassIn()->QueryAccept(&lying));
  EXPECT_EQ(E_POINTER, chain.PassIn()->QueryAccept(nullptr));
  IPin* pPeer = reinterpret_cast<IPin*>(1);
  EXPECT_EQ(VFW_E_NOT_CONNECTED, chain.PassIn()->ConnectedTo(&pPeer));
  EXPECT_EQ(nullptr, pPeer);
  AM_MEDIA_TYPE current;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, chain.PassIn()->ConnectionMediaType(&current));
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, current.majortype));
  EXPECT_EQ(S_FALSE, chain.PassIn()->Disconnect());

  chain.ConnectAll();
  EXPECT_EQ(S_OK, chain.PassIn()->QueryAccept(&mt));
  CMediaType other = MakeVideoType(FMT_YUY2, 32, 48);
  EXPECT_EQ(S_FALSE, chain.PassIn()->QueryAccept(&other)) << "the output type cannot follow";
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, pOut->Connect(pSinkIn, &mt));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, chain.PassIn()->ReceiveConnection(chain.pSource->OutputPin(), &mt));
  ASSERT_EQ(S_OK, chain.PassIn()->ConnectedTo(&pPeer));
  EXPECT_EQ(chain.pSource->OutputPin(), pPeer);
  pPeer->Release();
  ASSERT_EQ(S_OK, pOut->ConnectionMediaType(&current));
  EXPECT_TRUE(*static_cast<CMediaType*>(&current) == mt);
  FreeMediaType(current);
  PIN_INFO info;
  ASSERT_EQ(S_OK, pOut->QueryPinInfo(&info));
  EXPECT_EQ(static_cast<IBaseFilter*>(chain.pPass), info.pFilter);
  EXPECT_TRUE(WideEqual(OLESTR("Output"), info.achName));
  EXPECT_EQ(PINDIR_OUTPUT, info.dir);
  info.pFilter->Release();
  LPWSTR id = nullptr;
  ASSERT_EQ(S_OK, chain.PassIn()->QueryId(&id));
  EXPECT_TRUE(WideEqual(OLESTR("Input"), id));
  CoTaskMemFree(id);
  // Connections hold while streaming.
  chain.PauseAll();
  EXPECT_EQ(VFW_E_NOT_STOPPED, chain.PassIn()->Disconnect());
  chain.StopAll();
  EXPECT_EQ(S_OK, pSinkIn->Disconnect());
  EXPECT_EQ(S_OK, pOut->Disconnect());
  EXPECT_EQ(S_FALSE, pOut->Disconnect());
}

TEST_F(FilterTest, FilterInformationAndClock) {
  FilterChain& chain = Chain();
  FILTER_INFO info;
  ASSERT_EQ(S_OK, chain.pPass->QueryFilterInfo(&info));
  EXPECT_TRUE(WideEqual(OLESTR("Pass-through"), info.achName));
  EXPECT_EQ(static_cast<IFilterGraph*>(chain.pGraph), info.pGraph);
  info.pGraph->Release();
  CLSID clsid;
  EXPECT_EQ(S_OK, chain.pPass->GetClassID(&clsid));
  EXPECT_TRUE(IsEqualCLSID(CLSID_LvpTestPassThrough, clsid));
  IReferenceClock* pClock = reinterpret_cast<IReferenceClock*>(1);
  EXPECT_EQ(S_OK, chain.pPass->GetSyncSource(&pClock));
  EXPECT_EQ(nullptr, pClock);
  REFERENCE_TIME t = 0;
  EXPECT_EQ(VFW_E_NO_CLOCK, chain.pPass->StreamTime(t));
  LPWSTR vendor = nullptr;
  EXPECT_EQ(E_NOTIMPL, chain.pPass->QueryVendorInfo(&vendor));
  EXPECT_EQ(S_FALSE, chain.pPass->Register()) << "no setup data";
  EXPECT_EQ(S_FALSE, chain.pPass->Unregister());
  EXPECT_EQ(E_POINTER, chain.pPass->GetState(0, nullptr));
  EXPECT_EQ(E_POINTER, chain.pPass->GetClassID(nullptr));
  EXPECT_EQ(E_POINTER, chain.pPass->QueryFilterInfo(nullptr));
  IAMovieSetup* pSetup = QueryAs<IAMovieSetup>(static_cast<IBaseFilter*>(chain.pPass), IID_IAMovieSetup);
  ASSERT_NE(nullptr, pSetup);
  pSetup->Release();
}

TEST_F(FilterTest, StreamingAndStateCallsInTheWrongStateFail) {
  FilterChain& chain = Chain();
  IMemInputPin* pIn = Input();
  EXPECT_EQ(E_POINTER, pIn->Receive(nullptr));
  LONG done = 5;
  EXPECT_EQ(E_POINTER, pIn->ReceiveMultiple(nullptr, 1, &done));
  EXPECT_EQ(E_POINTER, pIn->NotifyAllocator(nullptr, FALSE));
  EXPECT_EQ(E_POINTER, pIn->GetAllocator(nullptr));
  EXPECT_EQ(VFW_E_NOT_CONNECTED, chain.PassIn()->BeginFlush());
  EXPECT_EQ(VFW_E_NOT_CONNECTED, chain.PassIn()->EndFlush());
  EXPECT_EQ(VFW_E_NOT_CONNECTED, chain.PassIn()->EndOfStream());
  EXPECT_EQ(E_UNEXPECTED, chain.PassOut()->EndOfStream());
  EXPECT_EQ(E_UNEXPECTED, chain.PassOut()->BeginFlush());
  EXPECT_EQ(E_UNEXPECTED, chain.PassOut()->EndFlush());
  chain.ConnectAll();
  EXPECT_EQ(VFW_E_WRONG_STATE, chain.PassIn()->EndOfStream());
  EXPECT_EQ(0u, chain.pSink->Events().size());
}

LVP_BEGIN_COM_CLASSES
// Grants one buffer fewer than asked.
class CStingyAllocator : public CMemAllocator {
 public:
  CStingyAllocator() : CMemAllocator(NAME("stingy"), nullptr, nullptr) {}
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override {
    CheckPointer(pRequest, E_POINTER);
    ALLOCATOR_PROPERTIES less = *pRequest;
    less.cBuffers = std::max<LONG>(less.cBuffers - 1, 0);
    return CMemAllocator::SetProperties(&less, pActual);
  }
};
LVP_END_COM_CLASSES

IMemAllocator* AsAllocator(CMemAllocator* p) {
  IMemAllocator* pAllocator = nullptr;
  p->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&pAllocator));
  return pAllocator;
}

TEST_F(FilterTest, DecideAllocatorTriesTheDownstreamAllocatorFirst) {
  HRESULT hr = S_OK;
  IMemAllocator* pGood = AsAllocator(new CMemAllocator(NAME("downstream"), nullptr, &hr));
  FilterChain& chain = Chain();
  chain.pPass->SetOutputBuffers(3, 4096);
  chain.pSink->SetAllocator(pGood);
  chain.ConnectAll();
  EXPECT_EQ(pGood, chain.pPass->Output()->Allocator());
  ALLOCATOR_PROPERTIES props = {};
  pGood->GetProperties(&props);
  EXPECT_EQ(3, props.cBuffers);
  EXPECT_EQ(4096, props.cbBuffer);
  chain.pSink->SetAllocator(nullptr);
  pGood->Release();
}

TEST_F(FilterTest, AnAllocatorThatGrantsLessIsReplacedByOurOwn) {
  IMemAllocator* pStingy = AsAllocator(new CStingyAllocator());
  FilterChain& chain = Chain();
  chain.pSink->SetAllocator(pStingy);
  chain.ConnectAll();
  IMemAllocator* pUsed = chain.pPass->Output()->Allocator();
  ASSERT_NE(nullptr, pUsed);
  EXPECT_NE(pStingy, pUsed);
  EXPECT_EQ(pUsed, static_cast<CBaseInputPin*>(chain.pSink->GetPin(0))->Allocator())
      << "downstream was told which allocator it gets";
  ALLOCATOR_PROPERTIES props = {};
  pUsed->GetProperties(&props);
  EXPECT_EQ(4, props.cBuffers);
  chain.pSink->SetAllocator(nullptr);
  pStingy->Release();
}

TEST_F(FilterTest, SeekingAnswersThroughTheInputPinsPeer) {
  FilterChain& chain = Chain();
  IMediaSeeking* pSeeking = QueryAs<IMediaSeeking>(chain.PassOut(), IID_IMediaSeeking);
  ASSERT_NE(nullptr, pSeeking);
  DWORD caps = 0;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, pSeeking->GetCapabilities(&caps));
  chain.ConnectUpstream();
  EXPECT_EQ(E_NOTIMPL, pSeeking->GetCapabilities(&caps)) << "the source does not seek";
  IMediaPosition* pPosition = QueryAs<IMediaPosition>(pSeeking, IID_IMediaPosition);
  ASSERT_NE(nullptr, pPosition);
  REFTIME duration = 0;
  EXPECT_EQ(E_NOTIMPL, pPosition->get_Duration(&duration));
  // The pass-through is part of the pin: its IUnknown is the pin's.
  IPin* pPin = QueryAs<IPin>(pSeeking, IID_IPin);
  EXPECT_EQ(chain.PassOut(), pPin);
  pPin->Release();
  pPosition->Release();
  pSeeking->Release();
  IUnknown* pPassThru = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(E_POINTER, CreatePosPassThru(nullptr, FALSE, nullptr, &pPassThru));
  EXPECT_EQ(nullptr, pPassThru);
  EXPECT_EQ(E_NOTIMPL, CreatePosPassThru(nullptr, TRUE, chain.PassIn(), &pPassThru));
}

TEST_F(FilterTest, SamplesStreamThroughByHand) {
  FilterChain& chain = Chain({Frame(0), Frame(333333), StartOnlyFrame(666666), UntimedFrame(), EndOfStream()});
  chain.ConnectAll();
  chain.RunAll();
  ASSERT_TRUE(chain.pSource->WaitForScript(kWaitMs));
  ASSERT_TRUE(chain.pSink->WaitForEndOfStream(kWaitMs));
  std::vector<SinkSample> got = chain.pSink->Samples();
  ASSERT_EQ(4u, got.size());
  size_t bytes = ChainImage().Bytes();
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(PayloadFor(i, bytes), got[i].bytes) << "sample " << i;
    EXPECT_TRUE(got[i].sync);
    EXPECT_FALSE(got[i].hasType);
  }
  EXPECT_EQ(S_OK, got[0].timeResult);
  EXPECT_EQ(0, got[0].start);
  EXPECT_EQ(333333, got[0].stop);
  EXPECT_EQ(333333, got[1].start);
  EXPECT_EQ(VFW_S_NO_STOP_TIME, got[2].timeResult);
  EXPECT_EQ(666666, got[2].start);
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, got[3].timeResult);
  for (const SourceResult& r : chain.pSource->Results()) EXPECT_EQ(S_OK, r.hr) << "step " << r.step;
}

TEST_F(FilterTest, FlushAndNewSegmentPassDownInOrder) {
  FilterChain& chain = Chain({Frame(0), Flush(), NewSegment(1000, 5000, 2.0), Frame(0), EndOfStream()});
  chain.ConnectAll();
  chain.RunAll();
  ASSERT_TRUE(chain.pSink->WaitForEndOfStream(kWaitMs));
  ASSERT_TRUE(chain.pSource->WaitForScript(kWaitMs));
  // Samples and the end of stream under the receive lock, flushes under the filter lock only.
  std::vector<CallRecord> calls = chain.pPass->Calls();
  calls.erase(std::remove_if(calls.begin(), calls.end(),
                             [](const CallRecord& c) { return c.call.find('.') != std::string::npos ||
                                                              c.call.find("Streaming") != std::string::npos; }),
              calls.end());
  EXPECT_EQ("Receive BeginFlush EndFlush Receive EndOfStream", Names(calls));
  for (const CallRecord& c : calls) {
    bool flush = c.call.find("Flush") != std::string::npos;
    EXPECT_EQ(flush, c.filterLock) << c.call;
    EXPECT_EQ(!flush, c.receiveLock) << c.call;
  }
  std::vector<SinkEvent> events = chain.pSink->Events();
  std::vector<SinkEvent::Kind> kinds;
  for (const SinkEvent& e : events) kinds.push_back(e.kind);
  using K = SinkEvent::Kind;
  EXPECT_EQ((std::vector<K>{K::kSample, K::kBeginFlush, K::kEndFlush, K::kNewSegment, K::kSample, K::kEndOfStream}),
            kinds);
  ASSERT_EQ(6u, events.size());
  EXPECT_EQ(1000, events[3].start);
  EXPECT_EQ(5000, events[3].stop);
  EXPECT_EQ(2.0, events[3].rate);
}

}  // namespace
}  // namespace lvp_test
