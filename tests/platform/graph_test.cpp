// The filter graph manager (CLSID_FilterGraph) with filters written on the interfaces: names,
// connections, state changes and their order, the clock, events and completion, teardown. On
// Windows the same tests run against Wine's quartz, the peer the native graph must agree with.
#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/graph_test_filters.h"

namespace graph_test {
namespace {

// Subtypes of the test pins; only their identity matters.
const GUID kTypeA = {0x41414141, 0x0001, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kTypeB = {0x42424242, 0x0001, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kTypeC = {0x43434343, 0x0001, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, m_graph.out_void()),
              S_OK);
    ASSERT_EQ(m_graph->QueryInterface(IID_IMediaControl, m_control.out_void()), S_OK);
    ASSERT_EQ(m_graph->QueryInterface(IID_IMediaEventEx, m_events.out_void()), S_OK);
  }
  void TearDown() override {
    m_events.Reset();
    m_control.Reset();
    m_graph.Reset();
    for (CTestFilter* f : m_filters) {
      EXPECT_EQ(f->RefCount(), 1u) << f->Label() << ": the graph left a reference";
      f->Release();
    }
    CoUninitialize();
  }

  CTestFilter* NewFilter(const char* label, bool renderer = false) {
    m_filters.push_back(new CTestFilter(label, &m_log, renderer));
    return m_filters.back();
  }

  // Src (out A,B) -> Mid (in B,C; out C) -> Sink (in C, a renderer), all in the graph.
  void BuildChain() {
    m_src = NewFilter("Src");
    m_src->AddPin(PINDIR_OUTPUT, "Out", {kTypeA, kTypeB});
    m_mid = NewFilter("Mid");
    m_mid->AddPin(PINDIR_INPUT, "In", {kTypeB, kTypeC});
    m_mid->AddPin(PINDIR_OUTPUT, "Out", {kTypeC});
    m_sink = NewFilter("Sink", true);
    m_sink->AddPin(PINDIR_INPUT, "In", {kTypeC});
    ASSERT_EQ(m_graph->AddFilter(m_src, Wide("Src").c_str()), S_OK);
    ASSERT_EQ(m_graph->AddFilter(m_mid, Wide("Mid").c_str()), S_OK);
    ASSERT_EQ(m_graph->AddFilter(m_sink, Wide("Sink").c_str()), S_OK);
    ASSERT_EQ(m_graph->ConnectDirect(m_src->Pin(0), m_mid->Pin(0), nullptr), S_OK);
    ASSERT_EQ(m_graph->ConnectDirect(m_mid->Pin(1), m_sink->Pin(0), nullptr), S_OK);
  }

  Ref<IGraphBuilder> m_graph;
  Ref<IMediaControl> m_control;
  Ref<IMediaEventEx> m_events;
  CCallLog m_log;
  std::vector<CTestFilter*> m_filters;
  CTestFilter* m_src = nullptr;
  CTestFilter* m_mid = nullptr;
  CTestFilter* m_sink = nullptr;
};

TEST_F(GraphTest, TheNoThreadClassIsAGraphToo) {
  Ref<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraphNoThread, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.out_void()),
            S_OK);
  CTestFilter* a = NewFilter("A");
  EXPECT_EQ(graph->AddFilter(a, Wide("A").c_str()), S_OK);
  EXPECT_EQ(a->GraphName(), "A");
  graph.Reset();
  EXPECT_EQ(a->Graph(), nullptr);
}

// ---- Names -------------------------------------------------------------------------------------
TEST_F(GraphTest, AddFilterJoinsTheFilterUnderItsName) {
  CTestFilter* a = NewFilter("A");
  EXPECT_EQ(m_graph->AddFilter(a, Wide("Camera").c_str()), S_OK);
  EXPECT_EQ(a->GraphName(), "Camera");
  EXPECT_NE(a->Graph(), nullptr);

  FILTER_INFO info;
  ASSERT_EQ(a->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(Narrow(info.achName), "Camera");
  ASSERT_NE(info.pGraph, nullptr);
  Ref<IUnknown> fromFilter, fromTest;
  info.pGraph->QueryInterface(IID_IUnknown, fromFilter.out_void());
  m_graph->QueryInterface(IID_IUnknown, fromTest.out_void());
  EXPECT_EQ(fromFilter.get(), fromTest.get()) << "the filter was joined to this graph";
  info.pGraph->Release();

  EXPECT_EQ(m_graph->AddFilter(nullptr, Wide("X").c_str()), E_POINTER);
}

TEST_F(GraphTest, DuplicateNamesGetASuffix) {
  CTestFilter* a = NewFilter("A");
  CTestFilter* b = NewFilter("B");
  CTestFilter* c = NewFilter("C");
  EXPECT_EQ(m_graph->AddFilter(a, Wide("Sink").c_str()), S_OK);
  EXPECT_EQ(m_graph->AddFilter(b, Wide("Sink").c_str()), VFW_S_DUPLICATE_NAME);
  EXPECT_EQ(m_graph->AddFilter(c, Wide("Sink").c_str()), VFW_S_DUPLICATE_NAME);
  EXPECT_EQ(b->GraphName(), "Sink 0001");
  EXPECT_EQ(c->GraphName(), "Sink 0002");

  Ref<IBaseFilter> found;
  EXPECT_EQ(m_graph->FindFilterByName(Wide("Sink 0001").c_str(), found.out()), S_OK);
  EXPECT_EQ(found.get(), static_cast<IBaseFilter*>(b));
  EXPECT_EQ(m_graph->FindFilterByName(Wide("Sink").c_str(), found.out()), S_OK);
  EXPECT_EQ(found.get(), static_cast<IBaseFilter*>(a));
  IBaseFilter* none = a;
  EXPECT_EQ(m_graph->FindFilterByName(Wide("Missing").c_str(), &none), VFW_E_NOT_FOUND);
  EXPECT_EQ(none, nullptr);
}

TEST_F(GraphTest, UnnamedFiltersAreNumbered) {
  CTestFilter* a = NewFilter("A");
  CTestFilter* b = NewFilter("B");
  EXPECT_EQ(m_graph->AddFilter(a, nullptr), S_OK);
  EXPECT_EQ(m_graph->AddFilter(b, nullptr), S_OK);
  EXPECT_EQ(a->GraphName(), "0001");
  EXPECT_EQ(b->GraphName(), "0002");
  Ref<IBaseFilter> found;
  EXPECT_EQ(m_graph->FindFilterByName(Wide(b->GraphName().c_str()).c_str(), found.out()), S_OK);
  EXPECT_EQ(found.get(), static_cast<IBaseFilter*>(b));
}

TEST_F(GraphTest, EnumFiltersListsEveryFilterAndNoticesChanges) {
  CTestFilter* a = NewFilter("A");
  CTestFilter* b = NewFilter("B");
  m_graph->AddFilter(a, Wide("A").c_str());
  m_graph->AddFilter(b, Wide("B").c_str());
  Ref<IEnumFilters> e;
  ASSERT_EQ(m_graph->EnumFilters(e.out()), S_OK);
  IBaseFilter* got[3] = {};
  ULONG n = 0;
  EXPECT_EQ(e->Next(3, got, &n), S_FALSE);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(got[0], static_cast<IBaseFilter*>(b)) << "the filter added last comes first";
  EXPECT_EQ(got[1], static_cast<IBaseFilter*>(a));
  got[0]->Release();
  got[1]->Release();

  CTestFilter* c = NewFilter("C");
  m_graph->AddFilter(c, Wide("C").c_str());
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Next(3, got, &n), S_OK);
  EXPECT_EQ(n, 3u);
  for (ULONG i = 0; i < n; ++i) got[i]->Release();
  m_graph->RemoveFilter(c);
  EXPECT_EQ(e->Next(1, got, &n), VFW_E_ENUM_OUT_OF_SYNC) << "the graph changed since Reset";
}

TEST_F(GraphTest, RemoveFilterDisconnectsItAndLetsItGo) {
  BuildChain();
  EXPECT_EQ(m_graph->RemoveFilter(m_mid), S_OK);
  EXPECT_EQ(m_mid->Graph(), nullptr) << "JoinFilterGraph(NULL) was called";
  IPin* peer = nullptr;
  EXPECT_EQ(m_src->Pin(0)->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(m_mid->Pin(0)->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(m_mid->Pin(1)->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(m_sink->Pin(0)->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(m_mid->RefCount(), 1u);
  Ref<IBaseFilter> found;
  EXPECT_EQ(m_graph->FindFilterByName(Wide("Mid").c_str(), found.out()), VFW_E_NOT_FOUND);
}

// ---- Connections -------------------------------------------------------------------------------
struct ConnectCase {
  const char* name;
  std::vector<GUID> out;
  std::vector<GUID> in;
  GUID expected;  // GUID_NULL: no connection
};

class GraphConnectTest : public GraphTest, public ::testing::WithParamInterface<ConnectCase> {};

// Without a type the input pin's preferred types are tried first, then the output pin's.
TEST_P(GraphConnectTest, ConnectDirectWithoutATypeNegotiates) {
  const ConnectCase& c = GetParam();
  CTestFilter* up = NewFilter("Up");
  CTestFilter* down = NewFilter("Down");
  up->AddPin(PINDIR_OUTPUT, "Out", c.out);
  down->AddPin(PINDIR_INPUT, "In", c.in);
  m_graph->AddFilter(up, Wide("Up").c_str());
  m_graph->AddFilter(down, Wide("Down").c_str());
  const HRESULT hr = m_graph->ConnectDirect(up->Pin(0), down->Pin(0), nullptr);
  if (c.expected == GUID_NULL) {
    EXPECT_TRUE(FAILED(hr));
  } else {
    EXPECT_EQ(hr, S_OK);
  }
  EXPECT_TRUE(up->Pin(0)->ConnectedSubtype() == c.expected);
  EXPECT_TRUE(down->Pin(0)->ConnectedSubtype() == c.expected);
}

TEST_P(GraphConnectTest, ConnectJoinsPinsDirectly) {
  const ConnectCase& c = GetParam();
  CTestFilter* up = NewFilter("Up");
  CTestFilter* down = NewFilter("Down");
  up->AddPin(PINDIR_OUTPUT, "Out", c.out);
  down->AddPin(PINDIR_INPUT, "In", c.in);
  m_graph->AddFilter(up, Wide("Up").c_str());
  m_graph->AddFilter(down, Wide("Down").c_str());
  const HRESULT hr = m_graph->Connect(up->Pin(0), down->Pin(0));
  EXPECT_EQ(hr, c.expected == GUID_NULL ? VFW_E_CANNOT_CONNECT : S_OK);
  EXPECT_TRUE(down->Pin(0)->ConnectedSubtype() == c.expected);
}

INSTANTIATE_TEST_SUITE_P(Types, GraphConnectTest,
                         ::testing::Values(ConnectCase{"InputPreferenceWins", {kTypeA, kTypeB}, {kTypeB, kTypeA}, kTypeB},
                                           ConnectCase{"OnlyCommonType", {kTypeA, kTypeC}, {kTypeB, kTypeC}, kTypeC},
                                           ConnectCase{"NoCommonType", {kTypeA}, {kTypeB}, GUID_NULL}),
                         [](const ::testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.name); });

TEST_F(GraphTest, ConnectDirectWithATypeUsesThatType) {
  CTestFilter* up = NewFilter("Up");
  CTestFilter* down = NewFilter("Down");
  up->AddPin(PINDIR_OUTPUT, "Out", {kTypeA, kTypeB});
  down->AddPin(PINDIR_INPUT, "In", {kTypeA, kTypeB});
  m_graph->AddFilter(up, Wide("Up").c_str());
  m_graph->AddFilter(down, Wide("Down").c_str());
  AM_MEDIA_TYPE refused = VideoType(kTypeC);
  EXPECT_EQ(m_graph->ConnectDirect(up->Pin(0), down->Pin(0), &refused), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_TRUE(down->Pin(0)->ConnectedSubtype() == GUID_NULL);
  AM_MEDIA_TYPE b = VideoType(kTypeB);
  EXPECT_EQ(m_graph->ConnectDirect(up->Pin(0), down->Pin(0), &b), S_OK);
  EXPECT_TRUE(down->Pin(0)->ConnectedSubtype() == kTypeB);
  EXPECT_EQ(m_graph->ConnectDirect(up->Pin(0), down->Pin(0), &b), VFW_E_ALREADY_CONNECTED);
}

TEST_F(GraphTest, DisconnectBreaksOneSide) {
  BuildChain();
  EXPECT_EQ(m_graph->Disconnect(m_mid->Pin(1)), S_OK);
  IPin* peer = nullptr;
  EXPECT_EQ(m_mid->Pin(1)->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
  ASSERT_EQ(m_sink->Pin(0)->ConnectedTo(&peer), S_OK) << "the other side is the caller's to break";
  peer->Release();
  EXPECT_EQ(m_graph->Disconnect(m_mid->Pin(1)), S_FALSE);
  EXPECT_EQ(m_graph->Disconnect(m_sink->Pin(0)), S_OK);
  EXPECT_EQ(m_graph->Disconnect(nullptr), E_POINTER);
}

// Reconnection happens on a thread of the graph's; it is done when both pins saw a new attempt.
TEST_F(GraphTest, ReconnectConnectsThePairAgain) {
  BuildChain();
  const int before = m_sink->Pin(0)->ConnectionAttempts();
  EXPECT_EQ(m_graph->Reconnect(m_mid->Pin(1)), S_OK);
  for (int i = 0; i < 200 && m_sink->Pin(0)->ConnectionAttempts() == before; ++i) Sleep(10);
  for (int i = 0; i < 200 && m_sink->Pin(0)->ConnectedSubtype() == GUID_NULL; ++i) Sleep(10);
  EXPECT_GT(m_sink->Pin(0)->ConnectionAttempts(), before);
  EXPECT_TRUE(m_sink->Pin(0)->ConnectedSubtype() == kTypeC);
  EXPECT_TRUE(m_mid->Pin(1)->ConnectedSubtype() == kTypeC);
  Ref<IFilterGraph2> graph2;
  ASSERT_EQ(m_graph->QueryInterface(IID_IFilterGraph2, graph2.out_void()), S_OK);
  AM_MEDIA_TYPE b = VideoType(kTypeB);
  const int attempts = m_mid->Pin(0)->ConnectionAttempts();
  EXPECT_EQ(graph2->ReconnectEx(m_src->Pin(0), &b), S_OK);
  for (int i = 0; i < 200 && m_mid->Pin(0)->ConnectionAttempts() == attempts; ++i) Sleep(10);
  for (int i = 0; i < 200 && m_mid->Pin(0)->ConnectedSubtype() == GUID_NULL; ++i) Sleep(10);
  EXPECT_TRUE(m_mid->Pin(0)->ConnectedSubtype() == kTypeB) << "reconnected with the type given";
  CTestFilter* lone = NewFilter("Lone");
  lone->AddPin(PINDIR_INPUT, "In", {kTypeA});
  m_graph->AddFilter(lone, Wide("Lone").c_str());
  EXPECT_EQ(m_graph->Reconnect(lone->Pin(0)), VFW_E_NOT_CONNECTED);
}

// ---- State changes -----------------------------------------------------------------------------
TEST_F(GraphTest, RunFromStoppedPausesThenRunsDownstreamFirst) {
  BuildChain();
  m_log.Clear();
  EXPECT_EQ(m_control->Run(), S_OK);
  EXPECT_EQ(m_log.Filters("Pause"), (std::vector<std::string>{"Sink", "Mid", "Src"}));
  EXPECT_EQ(m_log.Filters("Run"), (std::vector<std::string>{"Sink", "Mid", "Src"}));
  const std::vector<std::string> all = m_log.Entries();
  const auto lastPause = std::find(all.begin(), all.end(), "Src.Pause");
  const auto firstRun = std::find(all.begin(), all.end(), "Sink.Run");
  EXPECT_LT(lastPause - all.begin(), firstRun - all.begin()) << "every filter pauses before any runs";
  OAFilterState state = -1;
  EXPECT_EQ(m_control->GetState(1000, &state), S_OK);
  EXPECT_EQ(state, State_Running);
  for (CTestFilter* f : {m_src, m_mid, m_sink}) EXPECT_EQ(f->State(), State_Running) << f->Label();
}

// As documented, a running graph is paused before it stops; both passes go from the renderers
// upstream, so a renderer that stops decommits its allocator and frees a source waiting in
// GetBuffer before the source is asked to stop.
TEST_F(GraphTest, StopFromRunningPausesThenStopsDownstreamFirst) {
  BuildChain();
  m_control->Run();
  m_log.Clear();
  EXPECT_EQ(m_control->Stop(), S_OK);
  EXPECT_EQ(m_log.Entries(), (std::vector<std::string>{"Sink.Pause", "Mid.Pause", "Src.Pause", "Sink.Stop", "Mid.Stop",
                                                        "Src.Stop"}));
  OAFilterState state = -1;
  EXPECT_EQ(m_control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  for (CTestFilter* f : {m_src, m_mid, m_sink}) EXPECT_EQ(f->State(), State_Stopped) << f->Label();
}

TEST_F(GraphTest, PauseFromRunningPausesDownstreamFirst) {
  BuildChain();
  m_control->Run();
  m_log.Clear();
  EXPECT_EQ(m_control->Pause(), S_OK);
  EXPECT_EQ(m_log.Filters("Pause"), (std::vector<std::string>{"Sink", "Mid", "Src"}));
  EXPECT_TRUE(m_log.Filters("Stop").empty());
  OAFilterState state = -1;
  EXPECT_EQ(m_control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Paused);
}

TEST_F(GraphTest, GetStateWaitsForAFilterStillCueing) {
  BuildChain();
  m_sink->SetCueDelay(400);
  m_control->Pause();
  OAFilterState state = -1;
  EXPECT_EQ(m_control->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
  EXPECT_EQ(state, State_Paused);
  EXPECT_EQ(m_control->GetState(5000, &state), S_OK);
  EXPECT_EQ(state, State_Paused);
  EXPECT_EQ(m_control->GetState(0, nullptr), E_POINTER);
}

TEST_F(GraphTest, AFilterThatFailsToPauseFailsThePause) {
  BuildChain();
  m_mid->SetPauseResult(E_OUTOFMEMORY);
  EXPECT_EQ(m_control->Pause(), E_OUTOFMEMORY);
}

// ---- Clock -------------------------------------------------------------------------------------
TEST_F(GraphTest, EveryFilterGetsTheGraphsClock) {
  BuildChain();
  EXPECT_EQ(m_control->Pause(), S_OK);
  Ref<IMediaFilter> graphFilter;
  ASSERT_EQ(m_graph->QueryInterface(IID_IMediaFilter, graphFilter.out_void()), S_OK);
  Ref<IReferenceClock> clock;
  ASSERT_EQ(graphFilter->GetSyncSource(clock.out()), S_OK);
  ASSERT_NE(clock.get(), nullptr) << "a default clock was chosen";
  for (CTestFilter* f : {m_src, m_mid, m_sink}) EXPECT_EQ(f->Clock(), clock.get()) << f->Label();

  REFERENCE_TIME before = 0;
  ASSERT_TRUE(SUCCEEDED(clock->GetTime(&before)));
  EXPECT_EQ(m_control->Run(), S_OK);
  const REFERENCE_TIME start = m_sink->RunStart();
  EXPECT_GE(start, before) << "streams start at a time of the graph's clock";
  for (CTestFilter* f : {m_src, m_mid}) EXPECT_EQ(f->RunStart(), start) << f->Label();

  m_control->Stop();
  EXPECT_EQ(graphFilter->SetSyncSource(nullptr), S_OK);
  for (CTestFilter* f : {m_src, m_mid, m_sink}) EXPECT_EQ(f->Clock(), nullptr) << f->Label();
  EXPECT_EQ(graphFilter->GetSyncSource(clock.out()), S_OK);
  EXPECT_EQ(clock.get(), nullptr);
  EXPECT_EQ(m_control->Run(), S_OK) << "a graph without a clock runs as fast as it can";
  EXPECT_EQ(m_sink->Clock(), nullptr) << "a clock removed on purpose stays removed";
}

// A paused stream resumes where it stopped: the new start is later by the time spent paused.
TEST_F(GraphTest, RunAfterPauseResumesTheStreamTime) {
  BuildChain();
  ASSERT_EQ(m_control->Run(), S_OK);
  const REFERENCE_TIME first = m_sink->RunStart();
  Sleep(50);
  ASSERT_EQ(m_control->Pause(), S_OK);
  Sleep(200);
  ASSERT_EQ(m_control->Run(), S_OK);
  const REFERENCE_TIME second = m_sink->RunStart();
  EXPECT_GE(second - first, 150 * 10000);
  EXPECT_LE(second - first, 2000 * 10000);
  EXPECT_EQ(m_src->RunStart(), second);
}

// ---- Events ------------------------------------------------------------------------------------
TEST_F(GraphTest, EventsFromFiltersReachTheApplicationInOrder) {
  BuildChain();
  OAEVENT handle = 0;
  ASSERT_EQ(m_events->GetEventHandle(&handle), S_OK);
  ASSERT_NE(handle, 0);
  LONG code = -1;
  LONG_PTR p1 = -1, p2 = -1;
  EXPECT_EQ(m_events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  EXPECT_EQ(WaitForSingleObject((HANDLE)handle, 0), WAIT_TIMEOUT);

  EXPECT_EQ(m_sink->NotifyGraph(EC_USER + 1, 11, 12), S_OK);
  EXPECT_EQ(m_src->NotifyGraph(EC_USER + 2, 21, 22), S_OK);
  EXPECT_EQ(WaitForSingleObject((HANDLE)handle, 1000), WAIT_OBJECT_0) << "signaled while events wait";
  EXPECT_EQ(m_events->GetEvent(&code, &p1, &p2, 1000), S_OK);
  EXPECT_EQ(code, EC_USER + 1);
  EXPECT_EQ(p1, 11);
  EXPECT_EQ(p2, 12);
  EXPECT_EQ(m_events->FreeEventParams(code, p1, p2), S_OK);
  EXPECT_EQ(m_events->GetEvent(&code, &p1, &p2, 1000), S_OK);
  EXPECT_EQ(code, EC_USER + 2);
  EXPECT_EQ(p1, 21);
  m_events->FreeEventParams(code, p1, p2);
  EXPECT_EQ(m_events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  EXPECT_EQ(WaitForSingleObject((HANDLE)handle, 0), WAIT_TIMEOUT) << "reset once the queue is empty";
}

TEST_F(GraphTest, EventsFromAnotherThreadWakeAWaitingGetEvent) {
  BuildChain();
  std::thread notifier([this] {
    Sleep(50);
    m_sink->NotifyGraph(EC_USER + 7, 1, 2);
  });
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  EXPECT_EQ(m_events->GetEvent(&code, &p1, &p2, 5000), S_OK);
  EXPECT_EQ(code, EC_USER + 7);
  notifier.join();
}

TEST_F(GraphTest, EventsFromManyThreadsAreAllDelivered) {
  BuildChain();
  const int kThreads = 4, kEach = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) m_sink->NotifyGraph(EC_USER + 1, t, i);
    });
  std::vector<int> next(kThreads, 0);
  int received = 0;
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  while (received < kThreads * kEach && m_events->GetEvent(&code, &p1, &p2, 5000) == S_OK) {
    if (code != EC_USER + 1) continue;
    ASSERT_TRUE(p1 >= 0 && p1 < kThreads);
    EXPECT_EQ(p2, next[p1]) << "one thread's events stay in order";
    next[p1] = (int)p2 + 1;
    ++received;
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(received, kThreads * kEach);
}

TEST_F(GraphTest, CompletionWaitsForEveryRenderer) {
  BuildChain();
  CTestFilter* second = NewFilter("Sink2", true);
  second->AddPin(PINDIR_INPUT, "In", {kTypeC});
  m_graph->AddFilter(second, Wide("Sink2").c_str());
  LONG code = -1;
  EXPECT_EQ(m_events->WaitForCompletion(0, &code), VFW_E_WRONG_STATE) << "the graph is not running";
  ASSERT_EQ(m_control->Run(), S_OK);
  EXPECT_EQ(m_events->WaitForCompletion(0, &code), E_ABORT);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(m_sink->Pin(0)->EndOfStream(), S_OK);
  EXPECT_EQ(m_events->WaitForCompletion(50, &code), E_ABORT) << "one renderer of two is done";
  EXPECT_EQ(second->Pin(0)->EndOfStream(), S_OK);
  EXPECT_EQ(m_events->WaitForCompletion(5000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
}

TEST_F(GraphTest, ARendererThatEndsWhilePausingCompletesTheRun) {
  BuildChain();
  m_sink->SetCompleteOnPause(true);
  ASSERT_EQ(m_control->Run(), S_OK);
  LONG code = -1;
  EXPECT_EQ(m_events->WaitForCompletion(5000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
}

// Native only: quartz's WaitForCompletion waits for completion alone, although the documentation
// names EC_ERRORABORT and EC_USERABORT as ending the wait too.
#ifndef _WIN32
TEST_F(GraphTest, ErrorAbortEndsTheWaitForCompletion) {
  BuildChain();
  ASSERT_EQ(m_control->Run(), S_OK);
  EXPECT_EQ(m_mid->NotifyGraph(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0), S_OK);
  LONG code = -1;
  EXPECT_EQ(m_events->WaitForCompletion(5000, &code), S_OK);
  EXPECT_EQ(code, EC_ERRORABORT);
  EXPECT_EQ(m_events->GetEvent(&code, nullptr, nullptr, 0), E_POINTER);
  LONG_PTR p1 = 0, p2 = 0;
  EXPECT_EQ(m_events->GetEvent(&code, &p1, &p2, 0), E_ABORT) << "the waiting events were discarded";
}
#endif

// The first clock the graph chooses is announced like any later change.
TEST_F(GraphTest, ChoosingTheClockIsAnEvent) {
  BuildChain();
  ASSERT_EQ(m_control->Run(), S_OK);
  LONG code = -1;
  LONG_PTR p1 = -1, p2 = -1;
  ASSERT_EQ(m_events->GetEvent(&code, &p1, &p2, 1000), S_OK);
  EXPECT_EQ(code, EC_CLOCK_CHANGED);
  m_events->FreeEventParams(code, p1, p2);
}

TEST_F(GraphTest, NoNotifyKeepsEventsFromTheQueue) {
  BuildChain();
  EXPECT_EQ(m_events->SetNotifyFlags(AM_MEDIAEVENT_NONOTIFY), S_OK);
  LONG flags = 0;
  EXPECT_EQ(m_events->GetNotifyFlags(&flags), S_OK);
  EXPECT_EQ(flags, AM_MEDIAEVENT_NONOTIFY);
  m_sink->NotifyGraph(EC_USER, 1, 2);
  LONG code = -1;
  LONG_PTR p1 = -1, p2 = -1;
  EXPECT_EQ(m_events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  EXPECT_EQ(m_events->SetNotifyFlags(2), E_INVALIDARG);
  EXPECT_EQ(m_events->SetNotifyFlags(0), S_OK);
  m_sink->NotifyGraph(EC_USER, 3, 4);
  EXPECT_EQ(m_events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(p1, 3);
}

TEST_F(GraphTest, RenderersCompletionsReachTheApplicationWhenDefaultHandlingIsOff) {
  BuildChain();
  EXPECT_EQ(m_events->CancelDefaultHandling(EC_COMPLETE), S_OK);
  ASSERT_EQ(m_control->Run(), S_OK);
  m_sink->Pin(0)->EndOfStream();
  LONG code = -1;
  LONG_PTR p1 = -1, p2 = -1;
  do {
    ASSERT_EQ(m_events->GetEvent(&code, &p1, &p2, 5000), S_OK);
  } while (code == EC_CLOCK_CHANGED);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(p2, (LONG_PTR) static_cast<IBaseFilter*>(m_sink)) << "the renderer's own event, unchanged";
  m_events->FreeEventParams(code, p1, p2);
}

// ---- Teardown ----------------------------------------------------------------------------------
TEST_F(GraphTest, ReleasingARunningGraphStopsAndReleasesItsFilters) {
  BuildChain();
  ASSERT_EQ(m_control->Run(), S_OK);
  m_log.Clear();
  m_events.Reset();
  m_control.Reset();
  m_graph.Reset();
  for (CTestFilter* f : {m_src, m_mid, m_sink}) {
    EXPECT_EQ(f->State(), State_Stopped) << f->Label();
    EXPECT_EQ(f->Graph(), nullptr) << f->Label();
    EXPECT_EQ(f->Clock(), nullptr) << f->Label() << " still holds the graph's clock";
  }
  IPin* peer = nullptr;
  EXPECT_EQ(m_mid->Pin(0)->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
}

// ---- What the native graph does not do, and arguments it refuses ------------------------------
// Native only: quartz builds graphs from files and through registered intermediate filters, has
// seeking and position interfaces, and takes some of these arguments (a filter added twice, pins
// of filters outside the graph, a null pin to Reconnect) without checking them.
#ifndef _WIN32
TEST_F(GraphTest, UnsupportedOperationsFailWithAClearCode) {
  BuildChain();
  EXPECT_EQ(m_graph->RenderFile(Wide("clip.avi").c_str(), nullptr), E_NOTIMPL);
  EXPECT_EQ(m_graph->Render(m_src->Pin(0)), E_NOTIMPL);
  IBaseFilter* source = m_src;
  EXPECT_EQ(m_graph->AddSourceFilter(Wide("clip.avi").c_str(), nullptr, &source), E_NOTIMPL);
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(m_graph->SetLogFile(0), E_NOTIMPL);
  Ref<IFilterGraph2> graph2;
  ASSERT_EQ(m_graph->QueryInterface(IID_IFilterGraph2, graph2.out_void()), S_OK);
  EXPECT_EQ(graph2->RenderEx(m_src->Pin(0), 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(m_control->RenderFile(nullptr), E_NOTIMPL);
  UINT count = 7;
  EXPECT_EQ(m_control->GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(m_events->SetNotifyWindow((OAHWND)1, 0, 0), E_NOTIMPL);
  EXPECT_EQ(m_events->SetNotifyWindow(0, 0, 0), S_OK);
  Ref<IUnknown> none;
  EXPECT_EQ(m_graph->QueryInterface(IID_IMediaSeeking, none.out_void()), E_NOINTERFACE);
  EXPECT_EQ(m_graph->QueryInterface(IID_IMediaPosition, none.out_void()), E_NOINTERFACE);
  EXPECT_EQ(m_graph->QueryInterface(IID_IDispatch, none.out_void()), E_NOINTERFACE);
  EXPECT_EQ(m_events->CancelDefaultHandling(EC_USER), S_FALSE) << "no default action to cancel";

  Ref<IUnknown> outer, inner;
  m_graph->QueryInterface(IID_IUnknown, outer.out_void());
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, outer.get(), CLSCTX_INPROC_SERVER, IID_IUnknown, inner.out_void()),
            CLASS_E_NOAGGREGATION);
}

TEST_F(GraphTest, BadArgumentsChangeNothing) {
  BuildChain();
  EXPECT_EQ(m_graph->AddFilter(m_mid, Wide("Again").c_str()), E_INVALIDARG);
  EXPECT_EQ(m_mid->GraphName(), "Mid");
  CTestFilter* outside = NewFilter("Outside");
  outside->AddPin(PINDIR_INPUT, "In", {kTypeC});
  outside->AddPin(PINDIR_OUTPUT, "Out", {kTypeA});
  EXPECT_EQ(m_graph->ConnectDirect(outside->Pin(1), m_mid->Pin(0), nullptr), VFW_E_NOT_IN_GRAPH);
  EXPECT_EQ(m_graph->RemoveFilter(outside), E_FAIL);
  m_graph->AddFilter(outside, Wide("Outside").c_str());
  EXPECT_EQ(m_graph->ConnectDirect(m_sink->Pin(0), outside->Pin(0), nullptr), VFW_E_INVALID_DIRECTION);
  EXPECT_EQ(m_graph->Connect(outside->Pin(0), outside->Pin(1)), VFW_E_INVALID_DIRECTION);
  EXPECT_EQ(m_graph->ConnectDirect(nullptr, outside->Pin(0), nullptr), E_POINTER);
  EXPECT_EQ(outside->Pin(0)->ConnectionAttempts(), 0) << "no pin was asked";
  EXPECT_EQ(m_graph->Reconnect(nullptr), E_POINTER);
  Ref<IFilterGraph2> graph2;
  m_graph->QueryInterface(IID_IFilterGraph2, graph2.out_void());
  EXPECT_EQ(graph2->ReconnectEx(outside->Pin(0), nullptr), S_FALSE) << "not connected";
  ASSERT_EQ(m_control->Run(), S_OK);
  EXPECT_EQ(m_graph->Reconnect(m_mid->Pin(1)), VFW_E_WRONG_STATE);
  EXPECT_EQ(graph2->ReconnectEx(m_mid->Pin(1), nullptr), VFW_E_NOT_STOPPED);
  LONG code = 0;
  EXPECT_EQ(m_events->WaitForCompletion(0, nullptr), E_POINTER);
  EXPECT_EQ(m_events->GetEvent(&code, nullptr, nullptr, 0), E_POINTER);
}

// Stopping the graph ends a wait for a completion that can no longer come.
TEST_F(GraphTest, StoppingEndsAWaitForCompletion) {
  BuildChain();
  ASSERT_EQ(m_control->Run(), S_OK);
  std::thread stopper([this] {
    Sleep(50);
    Ref<IMediaControl> control;
    m_graph->QueryInterface(IID_IMediaControl, control.out_void());
    control->Stop();
  });
  LONG code = -1;
  EXPECT_EQ(m_events->WaitForCompletion(10000, &code), VFW_E_WRONG_STATE);
  EXPECT_EQ(code, 0);
  stopper.join();
}
#endif

}  // namespace
}  // namespace graph_test
