/*
 * Pins the layout of the global conversion table, where both the position and the content of a row
 * matter. Some tests look up fixed positions, while others walk the whole table and check it
 * against FindConversionRow, which returns an index from zero, or -1 for a pair without a row. The
 * last tests look at the kernel pointers: pairs whose bytes are laid out alike must share one
 * kernel, and the totals fix how much sharing there is. No kernel is run here, so inserting,
 * moving or dropping a row shows up as a changed position or count.
 */
#include "convert/conversion_table.h"

#include <gtest/gtest.h>

#include <set>

#include "convert/kernels_rgb.h"
#include "convert/video_format.h"
#include "tests/support/format_layout.h"

namespace {


struct RowCase {
  // Shown through SCOPED_TRACE, so a failure inside the loop tells which case it came from.
  const char* name;
  // The table is indexed with row - 1, so NV12's row 200 is entry 199.
  int row;  // counted from 1
  VideoFormatId src;
  VideoFormatId dst;
};

// The first row of every source (its identity row, ARGB32's being ARGB32 to RGB32), and the rows
// at the seams of the RGB-to-YUV, Gray8-to-YUV and Y800 blocks.
const RowCase kRowCases[] = {
    {"I420", 1, FMT_I420, FMT_I420},          {"IYUV", 22, FMT_IYUV, FMT_IYUV},
    {"YV12", 43, FMT_YV12, FMT_YV12},         {"YUY2", 64, FMT_YUY2, FMT_YUY2},
    {"YVYU", 85, FMT_YVYU, FMT_YVYU},         {"UYVY", 98, FMT_UYVY, FMT_UYVY},
    {"IYU2", 113, FMT_IYU2, FMT_IYU2},        {"YVU9", 134, FMT_YVU9, FMT_YVU9},
    {"Y41P", 147, FMT_Y41P, FMT_Y41P},        {"IYU1", 161, FMT_IYU1, FMT_IYU1},
    {"IY41", 171, FMT_IY41, FMT_IY41},        {"IUYV", 180, FMT_IUYV, FMT_IUYV},
    {"V210", 190, FMT_V210, FMT_V210},        {"NV12", 200, FMT_NV12, FMT_NV12},
    {"P010", 206, FMT_P010, FMT_P010},        {"RGB32", 211, FMT_RGB32, FMT_RGB32},
    {"ARGB32", 222, FMT_ARGB32, FMT_RGB32},   {"RGB24", 233, FMT_RGB24, FMT_RGB24},
    {"RGB565", 244, FMT_RGB565, FMT_RGB565},  {"RGB555", 252, FMT_RGB555, FMT_RGB555},
    {"Palette8", 260, FMT_Palette8, FMT_Palette8}, {"Gray8", 268, FMT_Gray8, FMT_Gray8},
    {"Palette4", 276, FMT_Palette4, FMT_Palette4}, {"Gray4", 285, FMT_Gray4, FMT_Gray4},
    {"Palette1", 294, FMT_Palette1, FMT_Palette1}, {"Gray1", 300, FMT_Gray1, FMT_Gray1},
    {"XGRY16", 307, FMT_XGRY16, FMT_XGRY16},  {"XGRY12", 314, FMT_XGRY12, FMT_XGRY12},
    {"Y800", 377, FMT_Y800, FMT_Y800},
};

TEST(ConversionTable, FirstRowOfEverySourceIsWhereItBelongs) {
  // Duplicates collapse in the set, so its size reaches the format count only if every format has
  // a case of its own; a new format without one fails here.
  std::set<int> sources;
  for (const RowCase& c : kRowCases) {
    SCOPED_TRACE(c.name);
    const ConversionRow& row = g_conversionTable[c.row - 1];
    EXPECT_EQ(row.src, c.src);
    EXPECT_EQ(row.dst, c.dst);
    EXPECT_EQ(FindConversionRow(c.src, c.dst), c.row - 1);
    // The lookup alone would not prove that this is the source's first row. The rows of a source
    // need not be adjacent: RGB24 starts at 233 and appears again at 321.
    for (int i = 0; i < c.row - 1; ++i) EXPECT_NE(g_conversionTable[i].src, c.src) << "row " << i + 1;
    sources.insert(c.src);
  }
  EXPECT_EQ(sources.size(), static_cast<size_t>(kVideoFormatCount));
}

TEST(ConversionTable, RowsAtTheSeamsOfTheSharedBlocks) {
  // The numbers check each other: 321 to 362 is 42 rows, three RGB sources times the 14 rows that
  // Gray8 takes at 363 to 376 and Y800 at 385 to 398. A row inserted earlier shifts every later
  // seam.
  const RowCase seams[] = {
      {"ARGB32 identity second", 223, FMT_ARGB32, FMT_ARGB32},
      {"IYUV second is I420", 23, FMT_IYUV, FMT_I420},
      {"YV12 then I420, IYUV", 45, FMT_YV12, FMT_IYUV},
      {"I420 last", 21, FMT_I420, FMT_Y800},
      {"RGB to YUV starts", 321, FMT_RGB24, FMT_IYU2},
      {"RGB to YUV second", 322, FMT_RGB32, FMT_IYU2},
      {"RGB to YUV third", 323, FMT_ARGB32, FMT_IYU2},
      {"RGB to YUV ends", 362, FMT_ARGB32, FMT_V210},
      {"Gray8 to YUV starts", 363, FMT_Gray8, FMT_IYU2},
      {"Gray8 to YUV ends", 376, FMT_Gray8, FMT_V210},
      {"Y800 to gray", 384, FMT_Y800, FMT_Gray1},
      {"Y800 to YUV starts", 385, FMT_Y800, FMT_IYU2},
      {"last row", 398, FMT_Y800, FMT_V210},
      {"XGRY12 ends with XGRY16", 320, FMT_XGRY12, FMT_XGRY16},
  };
  for (const RowCase& c : seams) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(g_conversionTable[c.row - 1].src, c.src);
    EXPECT_EQ(g_conversionTable[c.row - 1].dst, c.dst);
  }
}

TEST(ConversionTable, EveryRowHasAKernelAndNoPairRepeats) {
  std::set<std::pair<int, int>> pairs;
  for (int i = 0; i < kConversionRowCount; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_NE(g_conversionTable[i].kernel, nullptr);
    // insert reports false in second when the pair is already present, so a repeated source and
    // destination fails at its later row.
    EXPECT_TRUE(pairs.insert({g_conversionTable[i].src, g_conversionTable[i].dst}).second);
    EXPECT_EQ(FindConversionRow(g_conversionTable[i].src, g_conversionTable[i].dst), i);
  }
}

TEST(ConversionTable, PairsWithoutARow) {
  // These two share their bytes, yet the table holds no row between them in either direction.
  EXPECT_EQ(FindConversionRow(FMT_Gray8, FMT_Y800), -1);
  EXPECT_EQ(FindConversionRow(FMT_Y800, FMT_Gray8), -1);
  EXPECT_EQ(FindConversionRow(FMT_IY41, FMT_RGB32), -1);
  EXPECT_EQ(FindConversionRow(FMT_IY41, FMT_ARGB32), -1);
  EXPECT_EQ(FindConversionRow(FMT_None, FMT_RGB32), -1);
  EXPECT_EQ(FindConversionRow(FMT_RGB32, FMT_None), -1);
  // Formats that reach YUV only through an intermediate.
  const VideoFormatId noYuv[] = {FMT_RGB555, FMT_RGB565, FMT_Palette8, FMT_Palette4, FMT_Palette1,
                                 FMT_Gray4,  FMT_Gray1,  FMT_XGRY12,   FMT_XGRY16};
  for (VideoFormatId src : noYuv) {
    // Relies on the numeric order of the enum: only formats from FMT_YUY2 through FMT_P010 are
    // tried.
    for (int dst = FMT_YUY2; dst <= FMT_P010; ++dst) {
      // Y800 counts as gray, having the bytes of Gray8, so nothing is claimed about rows leading
      // to it.
      if (dst == FMT_Y800) continue;
      EXPECT_EQ(FindConversionRow(src, static_cast<VideoFormatId>(dst)), -1)
          << GetFormatName(src) << " to " << GetFormatName(static_cast<VideoFormatId>(dst));
    }
  }
}

// Same bytes, same kernel: IYUV as I420, ARGB32 as RGB32 and Y800 as Gray8 on either side.
VideoFormatId KernelSide(VideoFormatId id) {
  if (id == FMT_IYUV) return FMT_I420;
  if (id == FMT_ARGB32) return FMT_RGB32;
  if (id == FMT_Y800) return FMT_Gray8;
  return id;
}

TEST(ConversionTable, KernelsAreSharedWhereTheBytesAreTheSame) {
  int copies = 0;
  for (int i = 0; i < kConversionRowCount; ++i) {
    const ConversionRow& row = g_conversionTable[i];
    SCOPED_TRACE(testing::Message() << "row " << i + 1 << " " << GetFormatName(row.src) << " to " << GetFormatName(row.dst));
    // Planar formats are excluded even when both sides match, so IYUV to I420 must not use
    // CopyRows, while ARGB32 to RGB32 must.
    const bool rowCopy = KernelSide(row.src) == KernelSide(row.dst) && !IsPlanar(row.src);
    EXPECT_EQ(row.kernel == &CopyRows, rowCopy);
    copies += row.kernel == &CopyRows;
    // Comparing with earlier rows only visits each pair of rows once.
    for (int j = 0; j < i; ++j) {
      const ConversionRow& other = g_conversionTable[j];
      if (KernelSide(other.src) == KernelSide(row.src) && KernelSide(other.dst) == KernelSide(row.dst)) {
        EXPECT_EQ(other.kernel, row.kernel) << "row " << j + 1;
      }
    }
  }
  // The check per row adapts to whatever the table holds; this total notices a copy row added or
  // lost. ARGB32 supplies two, rows 222 and 223.
  EXPECT_EQ(copies, 25);
}

TEST(ConversionTable, DistinctKernelCount) {
  std::set<PFN_CONVERT> kernels;
  // The pairwise test ignores rows whose sides differ, so this count is what catches unrelated
  // conversions pointing at one kernel.
  for (const ConversionRow& row : g_conversionTable) kernels.insert(row.kernel);
  // 66 RGB, palette and gray kernels (the row copy among them) and 185 YUV kernels.
  EXPECT_EQ(kernels.size(), 251u);
}

}  // namespace
