#include "framework/allocator.h"

#include <gtest/gtest.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

IMemAllocator* NewAllocator() {
  HRESULT hr = S_OK;
  IMemAllocator* pAllocator = nullptr;
  CUnknown* pObject = CMemAllocator::CreateInstance(nullptr, &hr);
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(S_OK, pObject->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&pAllocator)));
  return pAllocator;
}

ALLOCATOR_PROPERTIES Props(LONG count, LONG size, LONG align = 1, LONG prefix = 0) {
  ALLOCATOR_PROPERTIES props;
  props.cBuffers = count;
  props.cbBuffer = size;
  props.cbAlign = align;
  props.cbPrefix = prefix;
  return props;
}

class AllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nBaseline = CBaseObject::ObjectsActive();
    m_pAllocator = NewAllocator();
  }
  void TearDown() override {
    if (m_pAllocator != nullptr) {
      EXPECT_EQ(0u, m_pAllocator->Release());
    }
    EXPECT_EQ(m_nBaseline, CBaseObject::ObjectsActive());
  }
  void Configure(LONG count, LONG size) {
    ALLOCATOR_PROPERTIES request = Props(count, size), actual = {};
    ASSERT_EQ(S_OK, m_pAllocator->SetProperties(&request, &actual));
    ASSERT_EQ(S_OK, m_pAllocator->Commit());
  }
  LONG m_nBaseline = 0;
  IMemAllocator* m_pAllocator = nullptr;
};

struct GrantCase {
  const char* name;
  ALLOCATOR_PROPERTIES request;
  HRESULT expected;
  ALLOCATOR_PROPERTIES granted;  // on success
};

class AllocatorGrantTest : public AllocatorTest, public ::testing::WithParamInterface<GrantCase> {};

TEST_P(AllocatorGrantTest, ReportsWhatWasGranted) {
  const GrantCase& c = GetParam();
  ALLOCATOR_PROPERTIES request = c.request;
  ALLOCATOR_PROPERTIES actual = Props(-7, -7, -7, -7);
  EXPECT_EQ(c.expected, m_pAllocator->SetProperties(&request, &actual));
  ALLOCATOR_PROPERTIES now = {};
  ASSERT_EQ(S_OK, m_pAllocator->GetProperties(&now));
  if (SUCCEEDED(c.expected)) {
    EXPECT_EQ(c.granted.cBuffers, actual.cBuffers);
    EXPECT_EQ(c.granted.cbBuffer, actual.cbBuffer);
    EXPECT_EQ(c.granted.cbAlign, actual.cbAlign);
    EXPECT_EQ(c.granted.cbPrefix, actual.cbPrefix);
    EXPECT_EQ(actual.cbBuffer, now.cbBuffer);
    EXPECT_EQ(actual.cBuffers, now.cBuffers);
  } else {
    EXPECT_EQ(0, now.cBuffers) << "a refused request changes nothing";
    EXPECT_EQ(0, now.cbBuffer);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AllocatorGrantTest,
    ::testing::Values(GrantCase{"Exact", Props(3, 100), S_OK, Props(3, 100)},
                      GrantCase{"RoundedToAlignment", Props(2, 100, 16), S_OK, Props(2, 112, 16)},
                      GrantCase{"PrefixCountsInAlignment", Props(2, 100, 16, 8), S_OK, Props(2, 104, 16, 8)},
                      GrantCase{"ZeroAlignment", Props(2, 100, 0), VFW_E_BADALIGN, {}},
                      GrantCase{"AlignmentNotPowerOfTwo", Props(2, 100, 12), VFW_E_BADALIGN, {}},
                      GrantCase{"NegativeCount", Props(-1, 100), E_INVALIDARG, {}},
                      GrantCase{"NegativeSize", Props(2, -100), E_INVALIDARG, {}},
                      GrantCase{"NegativePrefix", Props(2, 100, 1, -4), E_INVALIDARG, {}},
                      GrantCase{"SizeBeyond32Bits", Props(2, 0x7FFFFFF0, 64), E_OUTOFMEMORY, {}}),
    [](const ::testing::TestParamInfo<GrantCase>& info) { return info.param.name; });

TEST_F(AllocatorTest, NullPointersAreRefused) {
  ALLOCATOR_PROPERTIES props = Props(1, 1);
  EXPECT_EQ(E_POINTER, m_pAllocator->SetProperties(nullptr, &props));
  EXPECT_EQ(E_POINTER, m_pAllocator->SetProperties(&props, nullptr));
  EXPECT_EQ(E_POINTER, m_pAllocator->GetProperties(nullptr));
  EXPECT_EQ(E_POINTER, m_pAllocator->GetBuffer(nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(E_POINTER, m_pAllocator->ReleaseBuffer(nullptr));
}

TEST_F(AllocatorTest, CommitNeedsPropertiesAndGetBufferNeedsCommit) {
  EXPECT_EQ(VFW_E_SIZENOTSET, m_pAllocator->Commit());
  IMediaSample* pSample = reinterpret_cast<IMediaSample*>(1);
  EXPECT_EQ(VFW_E_NOT_COMMITTED, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
  EXPECT_EQ(nullptr, pSample);
  Configure(2, 64);
  ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
  EXPECT_EQ(64, pSample->GetSize());
  EXPECT_EQ(64, pSample->GetActualDataLength());
  ALLOCATOR_PROPERTIES props = Props(4, 64), actual = {};
  EXPECT_EQ(VFW_E_ALREADY_COMMITTED, m_pAllocator->SetProperties(&props, &actual));
  EXPECT_EQ(S_OK, m_pAllocator->Decommit());
  EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, m_pAllocator->SetProperties(&props, &actual));
  pSample->Release();
  EXPECT_EQ(S_OK, m_pAllocator->SetProperties(&props, &actual));
}

TEST_F(AllocatorTest, BuffersAreAlignedAfterTheirPrefixAndDistinct) {
  ALLOCATOR_PROPERTIES request = Props(3, 50, 32, 16), actual = {};
  ASSERT_EQ(S_OK, m_pAllocator->SetProperties(&request, &actual));
  ASSERT_EQ(S_OK, m_pAllocator->Commit());
  std::vector<IMediaSample*> samples(3);
  std::vector<BYTE*> pointers;
  for (IMediaSample*& pSample : samples) {
    ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
    BYTE* p = nullptr;
    ASSERT_EQ(S_OK, pSample->GetPointer(&p));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 32);
    // The prefix in front of each buffer is ours to write.
    p[-16] = 0x5A;
    p[actual.cbBuffer - 1] = 0xA5;
    pointers.push_back(p);
  }
  EXPECT_NE(pointers[0], pointers[1]);
  EXPECT_NE(pointers[1], pointers[2]);
  for (IMediaSample* pSample : samples) pSample->Release();
}

TEST_F(AllocatorTest, GetBufferWaitsForAFreeBuffer) {
  Configure(1, 16);
  IMediaSample* pFirst = nullptr;
  ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pFirst, nullptr, nullptr, 0));
  IMediaSample* pNoWait = reinterpret_cast<IMediaSample*>(1);
  EXPECT_EQ(VFW_E_TIMEOUT, m_pAllocator->GetBuffer(&pNoWait, nullptr, nullptr, AM_GBF_NOWAIT));
  EXPECT_EQ(nullptr, pNoWait);

  std::atomic<bool> got{false};
  IMediaSample* pSecond = nullptr;
  HRESULT hrSecond = E_FAIL;
  std::thread waiter([&] {
    hrSecond = m_pAllocator->GetBuffer(&pSecond, nullptr, nullptr, 0);
    got = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got.load()) << "no buffer was free";
  pFirst->Release();
  waiter.join();
  EXPECT_EQ(S_OK, hrSecond);
  EXPECT_EQ(pFirst, pSecond) << "the one buffer came back";
  pSecond->Release();
}

TEST_F(AllocatorTest, DecommitWakesWaitersAndFailsLaterCalls) {
  Configure(1, 16);
  IMediaSample* pHeld = nullptr;
  ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pHeld, nullptr, nullptr, 0));
  HRESULT hrWaiter = S_OK;
  IMediaSample* pWaited = reinterpret_cast<IMediaSample*>(1);
  std::thread waiter([&] { hrWaiter = m_pAllocator->GetBuffer(&pWaited, nullptr, nullptr, 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(S_OK, m_pAllocator->Decommit());
  waiter.join();
  EXPECT_EQ(VFW_E_NOT_COMMITTED, hrWaiter);
  EXPECT_EQ(nullptr, pWaited);
  IMediaSample* pLater = nullptr;
  EXPECT_EQ(VFW_E_NOT_COMMITTED, m_pAllocator->GetBuffer(&pLater, nullptr, nullptr, 0));
  // The outstanding buffer stays usable until it comes back.
  BYTE* p = nullptr;
  ASSERT_EQ(S_OK, pHeld->GetPointer(&p));
  p[15] = 1;
  pHeld->Release();
  // Committing again works from scratch.
  ASSERT_EQ(S_OK, m_pAllocator->Commit());
  ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pLater, nullptr, nullptr, 0));
  pLater->Release();
}

TEST_F(AllocatorTest, RecommitDuringDecommitKeepsOutstandingBuffers) {
  Configure(2, 16);
  IMediaSample* pHeld = nullptr;
  ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pHeld, nullptr, nullptr, 0));
  EXPECT_EQ(S_OK, m_pAllocator->Decommit());
  EXPECT_EQ(S_OK, m_pAllocator->Commit());
  IMediaSample* pOther = nullptr;
  ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pOther, nullptr, nullptr, 0));
  EXPECT_NE(pHeld, pOther);
  pHeld->Release();
  pOther->Release();
}

TEST_F(AllocatorTest, ASampleKeepsItsAllocatorAlive) {
  Configure(1, 16);
  IMediaSample* pSample = nullptr;
  ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
  EXPECT_EQ(S_OK, m_pAllocator->Decommit());
  EXPECT_NE(0u, m_pAllocator->Release()) << "the sample still holds it";
  m_pAllocator = nullptr;
  EXPECT_EQ(m_nBaseline + 1, CBaseObject::ObjectsActive());
  EXPECT_EQ(0u, pSample->Release());
  EXPECT_EQ(m_nBaseline, CBaseObject::ObjectsActive());
}

TEST_F(AllocatorTest, AReleasedSampleComesBackClean) {
  Configure(1, 32);
  IMediaSample* pSample = nullptr;
  ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
  REFERENCE_TIME start = 10, stop = 20;
  pSample->SetTime(&start, &stop);
  pSample->SetSyncPoint(TRUE);
  pSample->SetDiscontinuity(TRUE);
  pSample->SetActualDataLength(5);
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Video;
  EXPECT_EQ(S_OK, pSample->SetMediaType(&mt));
  pSample->Release();
  ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, pSample->GetTime(&start, &stop));
  EXPECT_EQ(S_FALSE, pSample->IsSyncPoint());
  EXPECT_EQ(S_FALSE, pSample->IsDiscontinuity());
  EXPECT_EQ(32, pSample->GetActualDataLength());
  AM_MEDIA_TYPE* pmt = reinterpret_cast<AM_MEDIA_TYPE*>(1);
  EXPECT_EQ(S_FALSE, pSample->GetMediaType(&pmt));
  EXPECT_EQ(nullptr, pmt);
  pSample->Release();
}

TEST_F(AllocatorTest, ForeignSamplesAreNotTakenBack) {
  Configure(1, 16);
  IMediaSample* pOther = nullptr;
  IMemAllocator* pSecond = NewAllocator();
  ALLOCATOR_PROPERTIES request = Props(1, 16), actual = {};
  ASSERT_EQ(S_OK, pSecond->SetProperties(&request, &actual));
  ASSERT_EQ(S_OK, pSecond->Commit());
  ASSERT_EQ(S_OK, pSecond->GetBuffer(&pOther, nullptr, nullptr, 0));
  EXPECT_EQ(E_INVALIDARG, m_pAllocator->ReleaseBuffer(pOther));
  pOther->Release();
  pSecond->Decommit();
  EXPECT_EQ(0u, pSecond->Release());
}

}  // namespace
