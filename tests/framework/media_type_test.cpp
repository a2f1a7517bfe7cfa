#include "framework/media_type.h"

#include <gtest/gtest.h>
#include <uuids.h>

#include <cstring>
#include <vector>

#include "base/media_guids.h"
#include "tests/support/counting_unknown.h"

namespace {

using lvp_test::CountingUnknown;

CMediaType VideoType(const std::vector<BYTE>& block) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_YUY2);
  mt.SetFormatType(&FORMAT_VideoInfo);
  EXPECT_TRUE(mt.SetFormat(block.data(), static_cast<ULONG>(block.size())));
  return mt;
}

TEST(CMediaType, StartsEmptyWithFixedOneByteSamples) {
  CMediaType mt;
  EXPECT_FALSE(mt.IsValid());
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, *mt.Type()));
  EXPECT_TRUE(mt.IsFixedSize());
  EXPECT_EQ(1u, mt.lSampleSize);
  EXPECT_EQ(0u, mt.FormatLength());
  EXPECT_EQ(nullptr, mt.Format());
  EXPECT_TRUE(mt.IsPartiallySpecified());
  CMediaType video(&MEDIATYPE_Video);
  EXPECT_TRUE(video.IsValid());
}

TEST(CMediaType, CopiesAreDeepAndCompareByContent) {
  const std::vector<BYTE> block = {1, 2, 3, 4, 5};
  CMediaType a = VideoType(block);
  CMediaType b(a);
  ASSERT_NE(a.pbFormat, b.pbFormat);
  EXPECT_EQ(0, std::memcmp(a.pbFormat, b.pbFormat, 5));
  EXPECT_TRUE(a == b);
  b.pbFormat[4] = 9;
  EXPECT_TRUE(a != b);
  b = a;
  EXPECT_TRUE(a == b);
  b.SetSubtype(&MEDIASUBTYPE_UYVY);
  EXPECT_FALSE(a == b);
  b = a;
  b.SetFormatType(&FORMAT_VideoInfo2);
  EXPECT_FALSE(a == b);
  CMediaType shorter = VideoType({1, 2, 3, 4});
  EXPECT_FALSE(a == shorter);
  const CMediaType& self = a;
  a = self;  // self-assignment keeps the block
  EXPECT_EQ(5u, a.cbFormat);
  EXPECT_EQ(5, a.pbFormat[4]);
}

TEST(CMediaType, FormatBufferOperations) {
  CMediaType mt = VideoType({10, 20, 30});
  BYTE* same = mt.pbFormat;
  EXPECT_EQ(same, mt.AllocFormatBuffer(3)) << "the right length keeps the block";
  BYTE* grown = mt.ReallocFormatBuffer(6);
  ASSERT_NE(nullptr, grown);
  EXPECT_EQ(6u, mt.cbFormat);
  EXPECT_EQ(30, grown[2]) << "reallocation keeps the old bytes";
  BYTE* shrunk = mt.ReallocFormatBuffer(2);
  ASSERT_NE(nullptr, shrunk);
  EXPECT_EQ(2u, mt.cbFormat);
  EXPECT_EQ(20, shrunk[1]);
  ASSERT_NE(nullptr, mt.AllocFormatBuffer(8));
  EXPECT_EQ(8u, mt.cbFormat);
  // SetFormat from a part of its own block.
  mt.pbFormat[5] = 77;
  EXPECT_TRUE(mt.SetFormat(mt.pbFormat + 5, 3));
  EXPECT_EQ(3u, mt.cbFormat);
  EXPECT_EQ(77, mt.pbFormat[0]);
  EXPECT_FALSE(mt.SetFormat(nullptr, 4));
  EXPECT_EQ(3u, mt.cbFormat);
  mt.ResetFormatBuffer();
  EXPECT_EQ(0u, mt.cbFormat);
  EXPECT_EQ(nullptr, mt.pbFormat);
}

TEST(CMediaType, SampleSizeAndFlags) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSampleSize(4096);
  EXPECT_TRUE(mt.IsFixedSize());
  EXPECT_EQ(4096u, mt.GetSampleSize());
  mt.SetSampleSize(0);
  EXPECT_FALSE(mt.IsFixedSize());
  EXPECT_EQ(0u, mt.GetSampleSize());
  mt.SetTemporalCompression(TRUE);
  EXPECT_TRUE(mt.IsTemporalCompressed());
}

TEST(CMediaType, MatchesPartialTypes) {
  CMediaType full = VideoType({1, 2, 3});
  CMediaType partial(&MEDIATYPE_Video);
  EXPECT_TRUE(full.MatchesPartial(&partial));
  partial.SetSubtype(&MEDIASUBTYPE_UYVY);
  EXPECT_FALSE(full.MatchesPartial(&partial));
  partial.SetSubtype(&GUID_NULL);
  partial.SetFormatType(&FORMAT_VideoInfo);
  EXPECT_FALSE(full.MatchesPartial(&partial)) << "a format type given with another block";
  EXPECT_TRUE(partial.SetFormat(full.pbFormat, full.cbFormat));
  EXPECT_TRUE(full.MatchesPartial(&partial));
  EXPECT_FALSE(full.IsPartiallySpecified());
}

TEST(MediaTypeHelpers, CopyCreateFreeAndDelete) {
  CountingUnknown unknown;
  CMediaType source = VideoType({5, 6, 7, 8});
  source.pUnk = &unknown;

  AM_MEDIA_TYPE* created = CreateMediaType(&source);
  ASSERT_NE(nullptr, created);
  EXPECT_EQ(2, unknown.m_nRefs);
  EXPECT_NE(source.pbFormat, created->pbFormat);
  EXPECT_EQ(0, std::memcmp(source.pbFormat, created->pbFormat, 4));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_YUY2, created->subtype));
  DeleteMediaType(created);
  EXPECT_EQ(1, unknown.m_nRefs);
  DeleteMediaType(nullptr);

  AM_MEDIA_TYPE copy;
  ASSERT_EQ(S_OK, CopyMediaType(&copy, &source));
  EXPECT_EQ(2, unknown.m_nRefs);
  FreeMediaType(copy);
  EXPECT_EQ(1, unknown.m_nRefs);
  EXPECT_EQ(nullptr, copy.pbFormat);
  EXPECT_EQ(0u, copy.cbFormat);
  EXPECT_EQ(nullptr, copy.pUnk);
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Video, copy.majortype)) << "the GUIDs stay";
  source.pUnk = nullptr;
}

TEST(MediaTypeHelpers, LengthWithoutBlockCopiesAsNoBlock) {
  AM_MEDIA_TYPE broken{};
  broken.majortype = MEDIATYPE_Video;
  broken.cbFormat = 1000;
  broken.pbFormat = nullptr;
  AM_MEDIA_TYPE copy;
  ASSERT_EQ(S_OK, CopyMediaType(&copy, &broken));
  EXPECT_EQ(0u, copy.cbFormat);
  EXPECT_EQ(nullptr, copy.pbFormat);
  CMediaType fromBroken(broken);
  EXPECT_EQ(0u, fromBroken.cbFormat);
  EXPECT_EQ(E_POINTER, CopyMediaType(nullptr, &broken));
}

}  // namespace
