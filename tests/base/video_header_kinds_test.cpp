/*
 * Looks video header layouts up by format type GUID and compares what comes back with a table of
 * expected rows. Each table entry runs as its own named test, which finds the row by the entry's
 * GUID and checks it field by field. A separate test makes sure that GUIDs of other kinds give a
 * null row.
 */
#include "base/video_header_kinds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct KindCase {
  const char* name;
  const GUID* formatType;
  // The bitmap header starts at headerOffset, and its 40 bytes end the plain kinds: 48 + 40 = 88
  // and 72 + 40 = 112. The two MPEG kinds end in a variable-length sequence header, so fixedLength
  // (96, 132) stays below structLength (104, 136), which counts the one-element array.
  ULONG headerOffset, fixedLength, structLength, geometryLength;
  bool ownAspect;
  SquarePixels square;
  bool convertible, colourTable, sequenceHeader;
};

// The lengths by the documented layouts, written out as numbers.
const KindCase kKindCases[] = {
    {"VideoInfo", &FORMAT_VideoInfo, 48, 88, 88, 88, false, SquarePixels::Always, true, true, false},
    {"VideoInfo2", &FORMAT_VideoInfo2, 72, 112, 112, 112, true, SquarePixels::ByRatio, true, true, false},
    {"MPEGVideo", &FORMAT_MPEGVideo, 48, 96, 104, 0, false, SquarePixels::Never, false, false, true},
    {"MPEG2Video", &FORMAT_MPEG2Video, 72, 132, 136, 136, true, SquarePixels::ByRatio, true, false, true},
    {"XGRYVideoInfo", &FORMAT_XGRYVideoInfo, 48, 144, 144, 88, false, SquarePixels::Never, true, false, false},
};

class VideoHeaderKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(VideoHeaderKindTest, RowHoldsTheLayout) {
  const KindCase& c = GetParam();
  const VideoHeaderKind* kind = FindVideoHeaderKind(*c.formatType);
  // Has to be an ASSERT, because the checks below read through the pointer.
  ASSERT_NE(nullptr, kind);
  EXPECT_TRUE(IsEqualGUID(*c.formatType, *kind->formatType));
  EXPECT_EQ(c.headerOffset, kind->headerOffset);
  EXPECT_EQ(c.fixedLength, kind->fixedLength);
  EXPECT_EQ(c.structLength, kind->structLength);
  EXPECT_EQ(c.geometryLength, kind->geometryLength);
  EXPECT_EQ(c.ownAspect, kind->ownAspect);
  EXPECT_EQ(c.square, kind->square);
  EXPECT_EQ(c.convertible, kind->convertible);
  EXPECT_EQ(c.colourTable, kind->colourTable);
  EXPECT_EQ(c.sequenceHeader, kind->sequenceHeader);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VideoHeaderKindTest, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(VideoHeaderKind, OtherFormatTypesHaveNoRow) {
  for (const GUID* type : {&FORMAT_None, &FORMAT_WaveFormatEx, &GUID_NULL, &MEDIATYPE_Video}) {
    EXPECT_EQ(nullptr, FindVideoHeaderKind(*type));
  }
}

}  // namespace
