#include "framework/output_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "framework/allocator.h"
#include "tests/framework/recording_pin.h"

namespace {

using lvp_test::RecordingPin;

class OutputQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nBaseline = CBaseObject::ObjectsActive();
    HRESULT hr = S_OK;
    m_pAllocator = new CMemAllocator(NAME("queue test"), nullptr, &hr);
    m_pAllocator->NonDelegatingAddRef();
    ALLOCATOR_PROPERTIES request = {8, 16, 1, 0}, actual = {};
    ASSERT_EQ(S_OK, m_pAllocator->SetProperties(&request, &actual));
    ASSERT_EQ(S_OK, m_pAllocator->Commit());
  }
  void TearDown() override {
    m_pQueue.reset();
    EXPECT_EQ(0, m_pAllocator->OutstandingSamples()) << "every sample came back";
    m_pAllocator->Decommit();
    m_pAllocator->NonDelegatingRelease();
    EXPECT_EQ(1, m_Pin.m_cRef.load()) << "the queue let go of the pin";
    EXPECT_EQ(m_nBaseline, CBaseObject::ObjectsActive());
  }
  // A sample whose start time tells it apart, with the caller's reference.
  IMediaSample* Sample(REFERENCE_TIME start) {
    IMediaSample* pSample = nullptr;
    EXPECT_EQ(S_OK, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
    REFERENCE_TIME stop = start + 1;
    pSample->SetTime(&start, &stop);
    return pSample;
  }
  void MakeQueue(BOOL bAuto = FALSE, BOOL bQueue = TRUE, LONG batch = 1, BOOL exact = FALSE) {
    HRESULT hr = S_OK;
    m_pQueue = std::make_unique<COutputQueue>(&m_Pin, &hr, bAuto, bQueue, batch, exact, 64);
    ASSERT_EQ(S_OK, hr);
  }
  // Waits until the queue has delivered everything given to it.
  void WaitIdle() {
    for (int i = 0; i < 2000 && !m_pQueue->IsIdle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(m_pQueue->IsIdle());
  }

  LONG m_nBaseline = 0;
  CMemAllocator* m_pAllocator = nullptr;
  RecordingPin m_Pin;
  std::unique_ptr<COutputQueue> m_pQueue;
};

TEST_F(OutputQueueTest, DeliversInOrderOnItsOwnThread) {
  MakeQueue();
  EXPECT_TRUE(m_pQueue->IsQueued());
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(0)));
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(1)));
  m_pQueue->NewSegment(500, 900, 1.0);
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(2)));
  m_pQueue->EndOfStream();
  ASSERT_TRUE(m_Pin.WaitForCalls(5));
  WaitIdle();
  EXPECT_EQ("Receive0 Receive1 NewSegment500 Receive2 EndOfStream", m_Pin.Log());
  for (const RecordingPin::Call& call : m_Pin.Calls()) EXPECT_NE(std::this_thread::get_id(), call.thread);
}

TEST_F(OutputQueueTest, ExactBatchesWaitUntilFullOrSentAnyway) {
  MakeQueue(FALSE, TRUE, 3, TRUE);
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(0)));
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(1)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ("", m_Pin.Log()) << "a batch of 3 waits for its third sample";
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(2)));
  ASSERT_TRUE(m_Pin.WaitForCalls(1));
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(3)));
  m_pQueue->SendAnyway();
  ASSERT_TRUE(m_Pin.WaitForCalls(2));
  // A notification sends the partial batch ahead of it.
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(4)));
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(5)));
  m_pQueue->EndOfStream();
  ASSERT_TRUE(m_Pin.WaitForCalls(4));
  WaitIdle();
  EXPECT_EQ("ReceiveMultiple3 Receive3 ReceiveMultiple2 EndOfStream", m_Pin.Log());
}

TEST_F(OutputQueueTest, BeginFlushActsAtOnceAndDiscardsTheQueue) {
  MakeQueue();
  m_Pin.CloseGate();
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(0)));
  ASSERT_TRUE(m_Pin.WaitForCalls(1));  // the worker is stuck in downstream Receive
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(i)));
  m_pQueue->NewSegment(7, 8, 1.0);
  EXPECT_EQ(4, m_pAllocator->OutstandingSamples());
  m_pQueue->BeginFlush();  // on this thread, while the worker is still delivering
  EXPECT_EQ("Receive0 BeginFlush", m_Pin.Log());
  EXPECT_EQ(S_FALSE, m_pQueue->Receive(Sample(9))) << "refused while flushing";
  m_pQueue->EndFlush();
  EXPECT_EQ(0, m_pAllocator->OutstandingSamples()) << "queued samples were released, not delivered";
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(4)));
  ASSERT_TRUE(m_Pin.WaitForCalls(4));
  WaitIdle();
  EXPECT_EQ("Receive0 BeginFlush EndFlush Receive4", m_Pin.Log());
  std::vector<RecordingPin::Call> calls = m_Pin.Calls();
  EXPECT_EQ(std::this_thread::get_id(), calls[1].thread) << "BeginFlush goes down at once, from the caller";
  EXPECT_NE(std::this_thread::get_id(), calls[2].thread) << "EndFlush goes down from the worker, in order";
}

TEST_F(OutputQueueTest, KeepsADownstreamFailureUntilTheNextFlush) {
  m_Pin.Fail(E_FAIL, 1);
  MakeQueue();
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(0)));
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(1))) << "queued before downstream refused it";
  ASSERT_TRUE(m_Pin.WaitForCalls(2));
  WaitIdle();
  EXPECT_EQ(E_FAIL, m_pQueue->Receive(Sample(2)));
  EXPECT_EQ(E_FAIL, m_pQueue->Receive(Sample(3)));
  EXPECT_EQ("Receive0 Receive1", m_Pin.Log()) << "refused samples are not delivered";
  m_pQueue->EndOfStream();  // notifications still go down
  ASSERT_TRUE(m_Pin.WaitForCalls(3));
  m_Pin.Fail(S_OK, 0);
  m_pQueue->BeginFlush();
  m_pQueue->EndFlush();
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(4)));
  ASSERT_TRUE(m_Pin.WaitForCalls(6));
  WaitIdle();
  EXPECT_EQ("Receive0 Receive1 EndOfStream BeginFlush EndFlush Receive4", m_Pin.Log());
}

TEST_F(OutputQueueTest, ResetForgetsAKeptFailure) {
  m_Pin.Fail(VFW_E_WRONG_STATE, 0);
  MakeQueue();
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(0)));
  ASSERT_TRUE(m_Pin.WaitForCalls(1));
  WaitIdle();
  EXPECT_EQ(VFW_E_WRONG_STATE, m_pQueue->Receive(Sample(1)));
  m_Pin.Fail(S_OK, 0);
  m_pQueue->Reset();
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(2)));
  ASSERT_TRUE(m_Pin.WaitForCalls(2));
  WaitIdle();
}

TEST_F(OutputQueueTest, DestructionEndsTheThreadAndReleasesQueuedSamples) {
  MakeQueue();
  m_Pin.CloseGate();
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(0)));
  ASSERT_TRUE(m_Pin.WaitForCalls(1));
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(i)));
  m_pQueue->EndOfStream();
  std::thread destroyer([this] { m_pQueue.reset(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  m_Pin.Open();  // the delivery in progress finishes, nothing queued follows it
  destroyer.join();
  EXPECT_EQ("Receive0", m_Pin.Log());
  EXPECT_EQ(0, m_pAllocator->OutstandingSamples());
}

TEST_F(OutputQueueTest, DirectModeDeliversOnTheCallersThread) {
  m_Pin.Fail(E_UNEXPECTED, 1);
  MakeQueue(FALSE, FALSE);
  EXPECT_FALSE(m_pQueue->IsQueued());
  EXPECT_EQ(S_OK, m_pQueue->Receive(Sample(0)));
  EXPECT_EQ(E_UNEXPECTED, m_pQueue->Receive(Sample(1)));
  EXPECT_EQ(E_UNEXPECTED, m_pQueue->Receive(Sample(2))) << "kept, not delivered";
  m_pQueue->EndOfStream();
  EXPECT_EQ("Receive0 Receive1 EndOfStream", m_Pin.Log());
  for (const RecordingPin::Call& call : m_Pin.Calls()) EXPECT_EQ(std::this_thread::get_id(), call.thread);
  EXPECT_EQ(0, m_pAllocator->OutstandingSamples());
}

TEST_F(OutputQueueTest, AutomaticModeFollowsReceiveCanBlock) {
  m_Pin.m_hrCanBlock = S_FALSE;
  MakeQueue(TRUE);
  EXPECT_FALSE(m_pQueue->IsQueued());
  m_pQueue.reset();
  m_Pin.m_hrCanBlock = S_OK;
  MakeQueue(TRUE, FALSE);
  EXPECT_TRUE(m_pQueue->IsQueued()) << "bQueue is ignored in automatic mode";
}

TEST_F(OutputQueueTest, FailedConstructionRefusesSamples) {
  HRESULT hr = S_OK;
  COutputQueue noPin(nullptr, &hr, FALSE, TRUE);
  EXPECT_EQ(E_POINTER, hr);
  EXPECT_EQ(E_POINTER, noPin.Receive(Sample(0)));
  noPin.EndOfStream();
  noPin.BeginFlush();
  noPin.EndFlush();
  m_Pin.m_bMemInput = false;
  hr = S_OK;
  {
    COutputQueue noTransport(&m_Pin, &hr, FALSE, TRUE);
    EXPECT_EQ(E_NOINTERFACE, hr);
    EXPECT_EQ(E_NOINTERFACE, noTransport.Receive(Sample(1)));
  }
  EXPECT_EQ(0, m_pAllocator->OutstandingSamples());
}

}  // namespace
