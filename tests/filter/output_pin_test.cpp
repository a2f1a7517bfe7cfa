// The output pin's queue: made when the filter pauses, gone when it stops, and the way downstream
// failures come back.
#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/filter/filter_fixture.h"

namespace lvp_test {
namespace {

SourceConfig Yuy2Source() {
  SourceConfig config;
  config.type = MakeVideoType(FMT_YUY2, 64, 48);
  config.image = {FMT_YUY2, 64, 48};
  return config;
}

TEST(OutputQueueLifecycleTest, EachPauseFromStoppedMakesOneQueueAndStopDeletesIt) {
  FilterChain chain;
  ASSERT_TRUE(chain.Build(Yuy2Source(), MakeVideoType(FMT_I420, 64, 48)));
  CLiveVideoProcessorOutputPin* pOutput = chain.filter->OutputPin();
  EXPECT_FALSE(pOutput->HasQueue());
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(SUCCEEDED(chain.graph.Pause()));
    EXPECT_TRUE(pOutput->HasQueue());
    ASSERT_TRUE(SUCCEEDED(chain.graph.Run()));
    EXPECT_TRUE(pOutput->HasQueue());
    ASSERT_TRUE(SUCCEEDED(chain.graph.Stop()));
    EXPECT_FALSE(pOutput->HasQueue());
  }
}

// A renderer at end of stream asks for the stop position through the seeking pass-through, on
// the queue's thread; a Stop that arrives then holds the filter lock while it waits for that
// thread to end. The pass-through must reach the upstream pin without the filter lock.
TEST(OutputQueueLifecycleTest, StopMeetsADownstreamEndOfStreamThatAsksForTheStopPosition) {
  FilterChain chain;
  SourceConfig config = Yuy2Source();
  config.script = {Frame(0), Frame(2 * kD), EndOfStream()};
  ASSERT_TRUE(chain.Build(config, WithFrameDuration(MakeVideoType(FMT_I420, 64, 48), kD)));
  chain.sink->SeekUpstreamAtEndOfStream(300);
  ASSERT_TRUE(chain.RunScript(2));
  ASSERT_TRUE(chain.sink->WaitForEndOfStream(5000));
  // The sink now sleeps inside EndOfStream; the stop meets it there. A deadlock would hang the
  // test: give up loudly instead.
  std::atomic<bool> stopped{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 300 && !stopped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!stopped) {
      std::fprintf(stderr, "OutputQueueLifecycleTest: Stop did not return in 30 s: a deadlock\n");
      std::abort();
    }
  });
  EXPECT_TRUE(SUCCEEDED(chain.graph.Stop()));
  stopped = true;
  watchdog.join();
  // The question was asked and answered: the test source has no seeking of its own.
  EXPECT_EQ(E_NOTIMPL, chain.sink->UpstreamSeekResult());
}

TEST(OutputQueueLifecycleTest, AnUnconnectedOutputMakesNoQueue) {
  FilterChain chain;
  ASSERT_TRUE(chain.AddFilters(CMediaType()));
  ASSERT_TRUE(chain.AddSource(Yuy2Source()));
  ASSERT_EQ(S_OK, chain.ConnectInput());
  ASSERT_TRUE(SUCCEEDED(chain.graph.Pause()));
  EXPECT_FALSE(chain.filter->OutputPin()->HasQueue());
  // Nothing can be received without an output.
  EXPECT_EQ(VFW_E_NOT_CONNECTED, chain.filter->InputPin()->CheckStreaming());
}

// The queue cannot be made for a peer that no longer answers the memory transport: the pause
// fails with the queue's code and leaves the filter stopped, with no thread, no committed
// buffers and no streaming; the next pause, with the peer answering again, streams.
TEST(OutputQueueLifecycleTest, AQueueThatCannotBeMadeFailsThePauseAndLeavesTheFilterStopped) {
  FilterChain chain;
  SourceConfig config = Yuy2Source();
  config.script = {Frame(0), Frame(2 * kD)};
  ASSERT_TRUE(chain.Build(config, WithFrameDuration(MakeVideoType(FMT_I420, 64, 48), kD)));
  chain.sink->RefuseTransport(true);
  EXPECT_EQ(E_NOINTERFACE, chain.filter->Pause());
  FILTER_STATE state = State_Running;
  EXPECT_EQ(S_OK, chain.filter->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
  CLiveVideoProcessorOutputPin* pOutput = chain.filter->OutputPin();
  EXPECT_FALSE(pOutput->HasQueue());
  IMediaSample* pSample = nullptr;
  EXPECT_EQ(VFW_E_NOT_COMMITTED, pOutput->Allocator()->GetBuffer(&pSample, nullptr, nullptr, 0));
  EXPECT_EQ(S_OK, chain.filter->Stop());
  chain.sink->RefuseTransport(false);
  ASSERT_TRUE(chain.RunScript(2));
  EXPECT_TRUE(pOutput->HasQueue());
}

TEST(OutputQueueDeliveryTest, ADownstreamFailureComesBackFromALaterDeliver) {
  FilterChain chain;
  ASSERT_TRUE(chain.Build(Yuy2Source(), MakeVideoType(FMT_I420, 64, 48)));
  chain.sink->FailReceive(E_FAIL);
  ASSERT_TRUE(SUCCEEDED(chain.graph.Pause()));
  CLiveVideoProcessorOutputPin* pOutput = chain.filter->OutputPin();
  HRESULT hr = S_OK;
  int delivered = 0;
  // The first goes to the queue; a later one hears what downstream said to it.
  for (; delivered < 200 && hr == S_OK; ++delivered) {
    IMediaSample* pSample = nullptr;
    ASSERT_EQ(S_OK, pOutput->Allocator()->GetBuffer(&pSample, nullptr, nullptr, 0));
    hr = pOutput->Deliver(pSample);
    pSample->Release();
    if (hr == S_OK) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(E_FAIL, hr);
  EXPECT_GE(delivered, 2);
  EXPECT_EQ(0u, chain.sink->SampleCount());
}

TEST(OutputQueueDeliveryTest, NotificationsKeepTheirOrderBehindTheSamples) {
  FilterChain chain;
  SourceConfig config = Yuy2Source();
  config.script = {Frame(0), Frame(2 * kD), NewSegment(0, 10 * kD, 1.0), Frame(3 * kD), Frame(5 * kD), EndOfStream()};
  ASSERT_TRUE(chain.Build(config, WithFrameDuration(MakeVideoType(FMT_I420, 64, 48), kD)));
  ASSERT_TRUE(chain.RunScript(4));
  ASSERT_TRUE(chain.sink->WaitForEndOfStream(5000));
  const std::vector<SinkEvent> events = chain.sink->Events();
  using K = SinkEvent::Kind;
  const std::vector<K> expected = {K::kSample, K::kSample, K::kNewSegment, K::kSample, K::kSample, K::kEndOfStream};
  ASSERT_EQ(expected.size(), events.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], events[i].kind) << "event " << i;
  EXPECT_EQ(10 * kD, events[2].stop);
  EXPECT_EQ(3 * kD, events[3].start);
}

}  // namespace
}  // namespace lvp_test
