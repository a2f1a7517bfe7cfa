#include "framework/media_sample.h"

#include <cstdint>

#include <gtest/gtest.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstddef>
#include <vector>

#include "framework/media_type.h"

namespace {

// A sample without an allocator over a buffer of the test's own (it deletes itself on release).
class MediaSampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = S_OK;
    m_pSample = new CMediaSample(NAME("test"), nullptr, &hr, m_Buffer.data(), static_cast<LONG>(m_Buffer.size()));
    m_pSample->AddRef();
    ASSERT_EQ(S_OK, hr);
  }
  void TearDown() override { EXPECT_EQ(0u, m_pSample->Release()); }
  std::vector<BYTE> m_Buffer = std::vector<BYTE>(100);
  CMediaSample* m_pSample = nullptr;
};

TEST_F(MediaSampleTest, Times) {
  REFERENCE_TIME start = -5, stop = -5;
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, m_pSample->GetTime(&start, &stop));
  EXPECT_EQ(-5, start) << "untouched without a time";
  REFERENCE_TIME setStart = 1000, setStop = 2000;
  EXPECT_EQ(S_OK, m_pSample->SetTime(&setStart, &setStop));
  EXPECT_EQ(S_OK, m_pSample->GetTime(&start, &stop));
  EXPECT_EQ(1000, start);
  EXPECT_EQ(2000, stop);
  EXPECT_EQ(S_OK, m_pSample->SetTime(&setStart, nullptr));
  EXPECT_EQ(VFW_S_NO_STOP_TIME, m_pSample->GetTime(&start, &stop));
  EXPECT_EQ(1000, start);
  EXPECT_EQ(1001, stop);
  REFERENCE_TIME last = INT64_MAX;
  EXPECT_EQ(S_OK, m_pSample->SetTime(&last, nullptr));
  EXPECT_EQ(VFW_S_NO_STOP_TIME, m_pSample->GetTime(&start, &stop));
  EXPECT_EQ(INT64_MAX, stop) << "the last time has no time after it";
  EXPECT_EQ(E_POINTER, m_pSample->GetTime(nullptr, &stop));
  EXPECT_EQ(S_OK, m_pSample->SetTime(nullptr, nullptr));
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, m_pSample->GetTime(&start, &stop));
}

TEST_F(MediaSampleTest, MediaTimes) {
  LONGLONG start = 0, stop = 0;
  EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, m_pSample->GetMediaTime(&start, &stop));
  LONGLONG s = 7, e = 8;
  EXPECT_EQ(S_OK, m_pSample->SetMediaTime(&s, &e));
  EXPECT_EQ(S_OK, m_pSample->GetMediaTime(&start, &stop));
  EXPECT_EQ(7, start);
  EXPECT_EQ(8, stop);
  EXPECT_EQ(E_POINTER, m_pSample->SetMediaTime(&s, nullptr));
  EXPECT_EQ(S_OK, m_pSample->SetMediaTime(nullptr, nullptr));
  EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, m_pSample->GetMediaTime(&start, &stop));
}

TEST_F(MediaSampleTest, FlagsAreIndependent) {
  EXPECT_EQ(S_OK, m_pSample->SetSyncPoint(TRUE));
  EXPECT_EQ(S_OK, m_pSample->SetPreroll(TRUE));
  EXPECT_EQ(S_OK, m_pSample->IsSyncPoint());
  EXPECT_EQ(S_OK, m_pSample->IsPreroll());
  EXPECT_EQ(S_FALSE, m_pSample->IsDiscontinuity());
  EXPECT_EQ(S_OK, m_pSample->SetSyncPoint(FALSE));
  EXPECT_EQ(S_FALSE, m_pSample->IsSyncPoint());
  EXPECT_EQ(S_OK, m_pSample->IsPreroll());
  EXPECT_EQ(S_OK, m_pSample->SetDiscontinuity(TRUE));
  EXPECT_EQ(S_OK, m_pSample->IsDiscontinuity());
}

TEST_F(MediaSampleTest, LengthsAndPointer) {
  BYTE* p = nullptr;
  EXPECT_EQ(S_OK, m_pSample->GetPointer(&p));
  EXPECT_EQ(m_Buffer.data(), p);
  EXPECT_EQ(E_POINTER, m_pSample->GetPointer(nullptr));
  EXPECT_EQ(100, m_pSample->GetSize());
  EXPECT_EQ(S_OK, m_pSample->SetActualDataLength(0));
  EXPECT_EQ(S_OK, m_pSample->SetActualDataLength(100));
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, m_pSample->SetActualDataLength(101));
  EXPECT_EQ(E_INVALIDARG, m_pSample->SetActualDataLength(-1));
  EXPECT_EQ(100, m_pSample->GetActualDataLength());
}

TEST_F(MediaSampleTest, AttachedTypeIsACopyBothWays) {
  std::vector<BYTE> block(88, 0x11);
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_YUY2);
  mt.SetFormatType(&FORMAT_VideoInfo);
  ASSERT_TRUE(mt.SetFormat(block.data(), 88));
  EXPECT_EQ(S_OK, m_pSample->SetMediaType(&mt));
  mt.Format()[0] = 0x22;  // the sample holds its own copy
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(S_OK, m_pSample->GetMediaType(&pmt));
  ASSERT_NE(nullptr, pmt);
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_YUY2, pmt->subtype));
  ASSERT_EQ(88u, pmt->cbFormat);
  EXPECT_EQ(0x11, pmt->pbFormat[0]);
  DeleteMediaType(pmt);
  EXPECT_EQ(E_POINTER, m_pSample->GetMediaType(nullptr));
  EXPECT_EQ(S_OK, m_pSample->SetMediaType(nullptr));
  pmt = reinterpret_cast<AM_MEDIA_TYPE*>(1);
  EXPECT_EQ(S_FALSE, m_pSample->GetMediaType(&pmt));
  EXPECT_EQ(nullptr, pmt);
}

TEST_F(MediaSampleTest, InterfacesAnswered) {
  IMediaSample2* p2 = nullptr;
  ASSERT_EQ(S_OK, m_pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&p2)));
  EXPECT_EQ(static_cast<IMediaSample2*>(m_pSample), p2);
  p2->Release();
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, m_pSample->QueryInterface(IID_IMemAllocator, &pv));
  EXPECT_EQ(nullptr, pv);
}

TEST_F(MediaSampleTest, PropertiesReadBack) {
  REFERENCE_TIME start = 5, stop = 9;
  m_pSample->SetTime(&start, &stop);
  m_pSample->SetSyncPoint(TRUE);
  m_pSample->SetActualDataLength(40);
  AM_SAMPLE2_PROPERTIES props = {};
  ASSERT_EQ(S_OK, m_pSample->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)));
  EXPECT_EQ(sizeof(props), props.cbData);
  EXPECT_EQ(40, props.lActual);
  EXPECT_EQ(5, props.tStart);
  EXPECT_EQ(9, props.tStop);
  EXPECT_EQ(static_cast<DWORD>(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_SPLICEPOINT),
            props.dwSampleFlags);
  EXPECT_EQ(m_Buffer.data(), props.pbBuffer);
  EXPECT_EQ(100, props.cbBuffer);
  EXPECT_EQ(nullptr, props.pMediaType);
  EXPECT_EQ(E_INVALIDARG, m_pSample->GetProperties(sizeof(props) + 1, reinterpret_cast<BYTE*>(&props)));
  EXPECT_EQ(E_POINTER, m_pSample->GetProperties(4, nullptr));
}

TEST_F(MediaSampleTest, PropertiesSetWhatTheyCover) {
  AM_SAMPLE2_PROPERTIES props = {};
  props.cbData = sizeof(props);
  props.dwSampleFlags = AM_SAMPLE_TIMEVALID | AM_SAMPLE_PREROLL;
  props.lActual = 10;
  props.tStart = 77;
  // Up to and including tStart: the stop time is not covered.
  DWORD cb = static_cast<DWORD>(offsetof(AM_SAMPLE2_PROPERTIES, tStop));
  ASSERT_EQ(S_OK, m_pSample->SetProperties(cb, reinterpret_cast<const BYTE*>(&props)));
  EXPECT_EQ(10, m_pSample->GetActualDataLength());
  EXPECT_EQ(S_OK, m_pSample->IsPreroll());
  REFERENCE_TIME start = 0, stop = 0;
  EXPECT_EQ(VFW_S_NO_STOP_TIME, m_pSample->GetTime(&start, &stop));
  EXPECT_EQ(77, start);
  // The buffer cannot be replaced, nor the length exceed it; nothing changes then.
  props.pbBuffer = m_Buffer.data();
  EXPECT_EQ(E_INVALIDARG, m_pSample->SetProperties(sizeof(props), reinterpret_cast<const BYTE*>(&props)));
  props.pbBuffer = nullptr;
  props.lActual = 101;
  EXPECT_EQ(E_INVALIDARG, m_pSample->SetProperties(sizeof(props), reinterpret_cast<const BYTE*>(&props)));
  EXPECT_EQ(10, m_pSample->GetActualDataLength());
  // A type with the type flag is attached.
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Video;
  props.lActual = 20;
  props.dwSampleFlags = AM_SAMPLE_TYPECHANGED;
  props.pMediaType = &mt;
  ASSERT_EQ(S_OK, m_pSample->SetProperties(sizeof(props), reinterpret_cast<const BYTE*>(&props)));
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(S_OK, m_pSample->GetMediaType(&pmt));
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Video, pmt->majortype));
  DeleteMediaType(pmt);
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, m_pSample->GetTime(&start, &stop));
}

}  // namespace
