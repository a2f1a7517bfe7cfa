/*
 * Feeds ReadVideoTypeInfo media types built in memory and compares the fields it reports with
 * values worked out by hand. Most cases are table rows: a builder makes a complete type, the test
 * body patches or cuts its raw format block, and Read() runs the reader on the result. The rows
 * cover the header layouts, blocks cut short, odd sizes and target rectangles, colour tables and
 * the gray bit window. No state passes from one row to the next, since each body builds its own
 * type.
 */
#include "convert/video_type_info.h"

#include <gtest/gtest.h>
#include <uuids.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/media_type_builders.h"

namespace {

using lvp_test::GrayRamp;
using lvp_test::MakeRawType;
using lvp_test::MakeVideoType;
using lvp_test::MakeXgryType;

// A refusal is recorded as a non-fatal failure and the info is still returned. Callers often pass
// a temporary type that is destroyed at the end of their statement, so nothing they check later
// may point into its format block.
VideoTypeInfo Read(const AM_MEDIA_TYPE& mt) {
  VideoTypeInfo info;
  EXPECT_TRUE(ReadVideoTypeInfo(&mt, &info));
  return info;
}

// Takes a copy, so a test can patch or shorten the bytes and wrap them in a new type without
// touching the built one.
std::vector<BYTE> BlockOf(const CMediaType& mt) { return std::vector<BYTE>(mt.pbFormat, mt.pbFormat + mt.cbFormat); }

template <typename T>
void Put(std::vector<BYTE>& block, size_t offset, T value) {
  // The type of the value decides how many bytes are written: 4 for a DWORD, 8 for a
  // REFERENCE_TIME, 16 for a RECT. There is no bounds check, so offset + sizeof(T) must lie within
  // the block; memcpy also allows unaligned offsets.
  std::memcpy(block.data() + offset, &value, sizeof(value));
}

// Byte offsets from the start of the format block. The first two hold for both header layouts; the
// aspect ratio exists just in the layout whose bitmap header starts at 72.
constexpr size_t kTarget = 16, kAvgTime = 40, kAspect = 56;

TEST(VideoTypeInfo, NullTypeIsRefused) {
  VideoTypeInfo info;
  // Preset to a real format, so that FMT_None below proves the output is reset even when the call
  // returns false.
  info.id = FMT_RGB24;
  EXPECT_FALSE(ReadVideoTypeInfo(nullptr, &info));
  EXPECT_EQ(FMT_None, info.id);
  EXPECT_EQ(nullptr, info.kind);
  EXPECT_FALSE(info.hasHeader);
}

// ---- each header kind ------------------------------------------------------------------------

struct KindCase {
  const char* name;
  const GUID* formatType;
  // Where the BITMAPINFOHEADER starts: 48, or 72 in the layouts that put 24 more bytes, the aspect
  // ratio among them, in front of it.
  ULONG headerOffset;
  bool ownAspect;
};

const KindCase kKindCases[] = {
    {"VideoInfo", &FORMAT_VideoInfo, 48, false},
    {"VideoInfo2", &FORMAT_VideoInfo2, 72, true},
    {"MPEGVideo", &FORMAT_MPEGVideo, 48, false},
    {"MPEG2Video", &FORMAT_MPEG2Video, 72, true},
    {"XGRYVideoInfo", &FORMAT_XGRYVideoInfo, 48, false},
};

class VideoTypeInfoKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(VideoTypeInfoKindTest, ReadsEveryFieldAtItsPlace) {
  const KindCase& c = GetParam();
  // YUY2 96 x -40 (top-down), a 48 x 20 target, 25 frames per second, a 16 : 9 picture where
  // the layout has a ratio of its own.
  std::vector<BYTE> block = BlockOf(MakeVideoType(FMT_YUY2, 96, -40, *c.formatType));
  // Four different numbers, so a rectangle read from a shifted offset does not pass by chance.
  Put(block, 0, RECT{1, 2, 3, 4});
  Put(block, kTarget, RECT{0, 0, 48, 20});
  Put(block, kAvgTime, REFERENCE_TIME{400000});
  // In the other layouts byte 56 is biHeight (48 + 8), and a ratio written there would destroy the
  // header under test.
  if (c.ownAspect) {
    Put(block, kAspect, DWORD{16});
    Put(block, kAspect + 4, DWORD{9});
  }
  const VideoTypeInfo info = Read(MakeRawType(MEDIASUBTYPE_YUY2, *c.formatType, block));
  ASSERT_NE(nullptr, info.kind);
  // The type passed to Read() is already destroyed here, so kind has to refer to something that
  // outlives it.
  EXPECT_TRUE(IsEqualGUID(*c.formatType, *info.kind->formatType));
  EXPECT_EQ(FMT_YUY2, info.id);
  EXPECT_EQ(block.size(), info.blockLength);
  ASSERT_TRUE(info.hasTarget);
  EXPECT_EQ(1, info.rcSource.left);
  EXPECT_EQ(4, info.rcSource.bottom);
  EXPECT_EQ(48, info.rcTarget.right);
  EXPECT_EQ(20, info.rcTarget.bottom);
  ASSERT_TRUE(info.hasFrameDuration);
  EXPECT_EQ(400000, info.frameDuration);
  ASSERT_TRUE(info.hasHeader);
  EXPECT_EQ(c.headerOffset, info.headerOffset);
  EXPECT_EQ(96, info.width);
  EXPECT_EQ(-40, info.height);
  EXPECT_EQ(16, info.bitCount);
  EXPECT_EQ(MAKEFOURCC('Y', 'U', 'Y', '2'), info.compression);
  EXPECT_EQ(40u, info.headerSize);
  ASSERT_TRUE(info.hasPicture);
  // The picture is the target rectangle, 48 x 20, while width and height above keep the raw 96 and
  // -40 of the header.
  EXPECT_EQ(48, info.pictureWidth);
  EXPECT_EQ(20, info.pictureHeight);
  ASSERT_TRUE(info.frameFits);
  // The stride follows the full width and not the target: 96 pixels of 2 bytes give 192.
  EXPECT_EQ(192, info.stride);
  // Without ratio fields the aspect falls back to the header's raw width and height, sign
  // included: 96 : -40, not the 48 : 20 of the target.
  EXPECT_EQ(c.ownAspect ? 16 : 96, info.aspectX);
  EXPECT_EQ(c.ownAspect ? 9 : -40, info.aspectY);
  EXPECT_EQ(0, info.paletteEntries);
  EXPECT_FALSE(info.grayPalette);
  EXPECT_FALSE(info.hasGrayWindow);
}

// The row name becomes the suffix of the test name. Googletest requires it to be unique within the
// table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, VideoTypeInfoKindTest, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(VideoTypeInfo, OtherFormatTypesGiveOnlyTheId) {
  CMediaType mt = MakeVideoType(FMT_RGB24, 32, 16, FORMAT_VideoInfo);
  // Just the format type changes and the block stays. Its length of 88 (48 + 40) is still
  // reported, yet nothing inside it may be interpreted.
  mt.SetFormatType(&FORMAT_None);
  const VideoTypeInfo info = Read(mt);
  EXPECT_EQ(FMT_RGB24, info.id);
  EXPECT_EQ(nullptr, info.kind);
  EXPECT_EQ(88u, info.blockLength);
  EXPECT_FALSE(info.hasTarget);
  EXPECT_FALSE(info.hasFrameDuration);
  EXPECT_FALSE(info.hasHeader);
  EXPECT_FALSE(info.hasPicture);
  EXPECT_EQ(0, info.width);
}

// ---- short blocks: only what the block holds -------------------------------------------------

struct ShortCase {
  const char* name;
  const GUID* formatType;
  size_t length;
  // A group of fields is reported once its last byte is inside the block: the target from 16 + 16
  // = 32 bytes, the duration from 40 + 8 = 48, the header from its offset + 40.
  bool target, duration, header;
};

// Lengths sit on both sides of the limits. The header needs 48 + 40 = 88 bytes in VideoInfo but 72
// + 40 = 112 in VideoInfo2 and MPEG2Video, so 88 bytes are enough for one layout and not for the
// other.
const ShortCase kShortCases[] = {
    {"VideoInfo_empty", &FORMAT_VideoInfo, 0, false, false, false},
    {"VideoInfo_31", &FORMAT_VideoInfo, 31, false, false, false},
    {"VideoInfo_32", &FORMAT_VideoInfo, 32, true, false, false},
    {"VideoInfo_47", &FORMAT_VideoInfo, 47, true, false, false},
    {"VideoInfo_48", &FORMAT_VideoInfo, 48, true, true, false},
    {"VideoInfo_87", &FORMAT_VideoInfo, 87, true, true, false},
    {"VideoInfo_88", &FORMAT_VideoInfo, 88, true, true, true},
    {"VideoInfo2_111", &FORMAT_VideoInfo2, 111, true, true, false},
    {"VideoInfo2_112", &FORMAT_VideoInfo2, 112, true, true, true},
    {"MPEG2Video_88", &FORMAT_MPEG2Video, 88, true, true, false},
    {"MPEG2Video_112", &FORMAT_MPEG2Video, 112, true, true, true},
    {"MPEGVideo_88", &FORMAT_MPEGVideo, 88, true, true, true},
};

class VideoTypeInfoShortTest : public testing::TestWithParam<ShortCase> {};

TEST_P(VideoTypeInfoShortTest, ReadsNothingPastTheBlock) {
  const ShortCase& c = GetParam();
  // The block is built whole and patched first, because both Put calls need its full length; the
  // cut comes last.
  std::vector<BYTE> block = BlockOf(MakeVideoType(FMT_RGB32, 64, 48, *c.formatType));
  Put(block, kTarget, RECT{0, 0, 32, 24});
  Put(block, kAvgTime, REFERENCE_TIME{200000});
  // Exactly c.length bytes: the sanitizers see any read past them.
  block.resize(c.length);
  const VideoTypeInfo info = Read(MakeRawType(MEDIASUBTYPE_RGB32, *c.formatType, block));
  EXPECT_EQ(c.length, info.blockLength);
  ASSERT_NE(nullptr, info.kind);
  // Expected in the empty row too, so the id of this format must not depend on the header being
  // present.
  EXPECT_EQ(FMT_RGB32, info.id);
  EXPECT_EQ(c.target, info.hasTarget);
  EXPECT_EQ(c.target ? 32 : 0, info.rcTarget.right);
  EXPECT_EQ(c.duration, info.hasFrameDuration);
  EXPECT_EQ(c.duration ? 200000 : 0, info.frameDuration);
  EXPECT_EQ(c.header, info.hasHeader);
  EXPECT_EQ(c.header, info.hasPicture);
  EXPECT_EQ(c.header ? 64 : 0, info.width);
  EXPECT_EQ(c.header ? 48 : 0, info.height);
  // 64 pixels of 4 bytes; the 32 pixel target does not shorten the row.
  EXPECT_EQ(c.header ? 256 : 0, info.stride);
  EXPECT_EQ(c.header ? 32 : 0, info.pictureWidth);
}

INSTANTIATE_TEST_SUITE_P(Lengths, VideoTypeInfoShortTest, testing::ValuesIn(kShortCases),
                         [](const testing::TestParamInfo<ShortCase>& info) { return std::string(info.param.name); });

// ---- heights, sizes and target rectangles ---------------------------------------------------

struct PictureCase {
  const char* name;
  VideoFormatId id;
  LONG width, height;
  RECT target;
  // picture: the header's sizes are usable. fits: the frame's byte count can also be held. The
  // second can fail alone, and the stride is then 0.
  bool picture, fits;
  LONG pictureWidth, pictureHeight, stride;
};

// An empty or inverted target means the whole frame, a larger one is clipped to it, and an offset
// one counts by its extent: 420 - 100 = 320 by 290 - 50 = 240. INT_MIN is refused because it has
// no positive counterpart. A v210 row is stored in groups of 48 pixels and 128 bytes, so 1280
// pixels take 27 groups, 3456 bytes. 40000 x 40000 x 4 is 6,400,000,000 bytes, more than 32 bits
// hold.
const PictureCase kPictureCases[] = {
    {"bottom_up", FMT_RGB24, 640, 480, {0, 0, 0, 0}, true, true, 640, 480, 1920},
    {"top_down", FMT_RGB24, 640, -480, {0, 0, 0, 0}, true, true, 640, 480, 1920},
    {"target_quarter", FMT_RGB24, 640, -480, {0, 0, 320, 240}, true, true, 320, 240, 1920},
    {"target_offset", FMT_RGB24, 640, 480, {100, 50, 420, 290}, true, true, 320, 240, 1920},
    {"target_larger_is_clipped", FMT_RGB24, 640, 480, {0, 0, 800, 600}, true, true, 640, 480, 1920},
    {"target_inverted_is_empty", FMT_RGB24, 640, 480, {10, 10, 5, 5}, true, true, 640, 480, 1920},
    {"target_flat_is_empty", FMT_RGB24, 640, 480, {0, 0, 320, 0}, true, true, 640, 480, 1920},
    {"planar_stride", FMT_I420, 320, 240, {0, 0, 0, 0}, true, true, 320, 240, 320},
    {"v210_rows", FMT_V210, 1280, 720, {0, 0, 0, 0}, true, true, 1280, 720, 3456},
    {"height_zero", FMT_RGB24, 640, 0, {0, 0, 0, 0}, false, false, 0, 0, 0},
    {"height_int_min", FMT_RGB24, 640, INT_MIN, {0, 0, 0, 0}, false, false, 0, 0, 0},
    {"width_zero", FMT_RGB24, 0, 480, {0, 0, 0, 0}, false, false, 0, 0, 0},
    {"width_negative", FMT_RGB24, -640, 480, {0, 0, 0, 0}, false, false, 0, 0, 0},
    {"frame_beyond_32_bits", FMT_RGB32, 40000, -40000, {0, 0, 0, 0}, true, false, 40000, 40000, 0},
    {"height_int_max", FMT_RGB24, 4, INT_MAX, {0, 0, 0, 0}, true, false, 4, INT_MAX, 0},
};

class VideoTypeInfoPictureTest : public testing::TestWithParam<PictureCase> {};

TEST_P(VideoTypeInfoPictureTest, SizesThePicture) {
  const PictureCase& c = GetParam();
  CMediaType mt = MakeVideoType(c.id, c.width, c.height);
  // Written straight into the block, so the reader meets inverted and oversized rectangles exactly
  // as the row gives them.
  reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->rcTarget = c.target;
  const VideoTypeInfo info = Read(mt);
  // Holds for zero and negative sizes as well: hasHeader says that the bytes are there, hasPicture
  // that they make sense.
  ASSERT_TRUE(info.hasHeader);
  EXPECT_EQ(c.width, info.width);
  EXPECT_EQ(c.height, info.height) << "the sign is kept";
  EXPECT_EQ(c.picture, info.hasPicture);
  EXPECT_EQ(c.fits, info.frameFits);
  EXPECT_EQ(c.pictureWidth, info.pictureWidth);
  EXPECT_EQ(c.pictureHeight, info.pictureHeight);
  EXPECT_EQ(c.stride, info.stride);
  // The rectangle is reported unclipped: 800 in the oversized row, although the picture width
  // there is 640.
  EXPECT_EQ(c.target.right, info.rcTarget.right);
}

INSTANTIATE_TEST_SUITE_P(Pictures, VideoTypeInfoPictureTest, testing::ValuesIn(kPictureCases),
                         [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// ---- palettes ------------------------------------------------------------------------------

std::vector<RGBQUAD> Colours(DWORD count) {
  std::vector<RGBQUAD> table(count);
  // Blue equals the index, so a table read one entry off is noticed. Green wraps from entry 86 on
  // (258 becomes 2). No entry has three equal channels, so the table cannot pass for gray.
  for (DWORD i = 0; i < count; ++i) table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(3 * i), 7, 0};
  return table;
}

std::vector<RGBQUAD> OffByThree() {
  std::vector<RGBQUAD> ramp = GrayRamp(256);
  // The changed entry is still a gray by itself, but its value breaks the ramp, and that alone
  // must turn the id into FMT_Palette8.
  ramp[100] = {103, 103, 103, 0};
  return ramp;
}

struct PaletteCase {
  const char* name;
  VideoFormatId built;  // subtype and bit count
  const GUID* formatType;
  std::vector<RGBQUAD> table;
  size_t cut;  // bytes taken off the end of the block
  // Differs from built where an 8 bit gray type has no complete gray ramp in its block: it is then
  // read as FMT_Palette8.
  VideoFormatId id;
  bool gray;
  // The table follows the bitmap header, at 48 + 40 = 88 or 72 + 40 = 112. It is 0 when no table
  // is reported.
  ULONG paletteOffset;
  LONG entries;
};

// A table counts whole or not at all. Cutting 4 bytes from 256 entries leaves 255 good ones, yet 0
// are expected, and one missing byte is enough to lose the gray ramp.
const PaletteCase kPaletteCases[] = {
    {"gray_ramp_8", FMT_Gray8, &FORMAT_VideoInfo, GrayRamp(256), 0, FMT_Gray8, true, 88, 256},
    {"gray_ramp_8_info2", FMT_Gray8, &FORMAT_VideoInfo2, GrayRamp(256), 0, FMT_Gray8, true, 112, 256},
    {"off_by_three_is_colour", FMT_Gray8, &FORMAT_VideoInfo, OffByThree(), 0, FMT_Palette8, false, 88, 256},
    {"colours_16", FMT_Palette4, &FORMAT_VideoInfo, Colours(16), 0, FMT_Palette4, false, 88, 16},
    {"short_table_8", FMT_Palette8, &FORMAT_VideoInfo, Colours(100), 0, FMT_Palette8, false, 88, 100},
    {"gray_1", FMT_Gray1, &FORMAT_VideoInfo, GrayRamp(2), 0, FMT_Gray1, true, 88, 2},
    {"table_cut_short", FMT_Palette8, &FORMAT_VideoInfo, Colours(256), 4, FMT_Palette8, false, 0, 0},
    {"gray_cut_short", FMT_Gray8, &FORMAT_VideoInfo, GrayRamp(256), 1, FMT_Palette8, false, 0, 0},
    {"mpeg2_has_no_colour_table", FMT_Palette8, &FORMAT_MPEG2Video, Colours(256), 0, FMT_Palette8, false, 0, 0},
    {"rgb24_without_table", FMT_RGB24, &FORMAT_VideoInfo, {}, 0, FMT_RGB24, false, 0, 0},
};

class VideoTypeInfoPaletteTest : public testing::TestWithParam<PaletteCase> {};

TEST_P(VideoTypeInfoPaletteTest, FindsTheTable) {
  const PaletteCase& c = GetParam();
  std::vector<BYTE> block = BlockOf(MakeVideoType(c.built, 16, 8, *c.formatType, c.table));
  // Cut after building, so the header still describes the full table. The cut must not exceed the
  // block size, as the subtraction is unsigned.
  block.resize(block.size() - c.cut);
  // Kept in a named variable because the loop below reads the entries out of its block.
  const CMediaType mt = MakeRawType(GetSubtypeFromFormatId(c.built), *c.formatType, block);
  const VideoTypeInfo info = Read(mt);
  EXPECT_EQ(c.id, info.id);
  EXPECT_EQ(c.gray, info.grayPalette);
  EXPECT_EQ(c.paletteOffset, info.paletteOffset);
  // Fatal on purpose: the loop indexes the row's table with this count and would run past its end
  // on a mismatch.
  ASSERT_EQ(c.entries, info.paletteEntries);
  for (LONG i = 0; i < info.paletteEntries; ++i) {
    RGBQUAD entry;
    std::memcpy(&entry, mt.pbFormat + info.paletteOffset + 4 * i, sizeof(entry));
    EXPECT_EQ(c.table[i].rgbBlue, entry.rgbBlue) << i;
    EXPECT_EQ(c.table[i].rgbGreen, entry.rgbGreen) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, VideoTypeInfoPaletteTest, testing::ValuesIn(kPaletteCases),
                         [](const testing::TestParamInfo<PaletteCase>& info) { return std::string(info.param.name); });

// ---- the extended gray window ----------------------------------------------------------------

struct GrayCase {
  const char* name;
  VideoFormatId id;
  const GUID* formatType;
  LONG lowBit, highBit;
  DWORD tableEntries;
  DWORD biSize;  // 0: as built (96)
  LONG expectedLow, expectedHigh;
  // What HasPalette has always said of a VideoInfo block this long: 2^biBitCount entries (or
  // biClrUsed when 1..256) fit; the XGRY format type has no colour table.
  LONG paletteEntries;
};

// A high bit of -1 is taken from the table size: 4096 entries need 12 bits, giving 11, and 1000
// need 10, giving 9. With no table, or with another negative such as -5, it is the format's top
// bit, 11 or 15. With a biSize of 40 the given bits are ignored and the window is found as for 0
// and -1, so 256 entries give 7.
const GrayCase kGrayCases[] = {
    {"window_as_given", FMT_XGRY12, &FORMAT_VideoInfo, 2, 9, 1024, 0, 2, 9, 4096},
    {"xgry_format_type", FMT_XGRY16, &FORMAT_XGRYVideoInfo, 4, 13, 0, 0, 4, 13, 0},
    {"negative_low_is_zero", FMT_XGRY16, &FORMAT_VideoInfo, -3, 12, 0, 0, 0, 12, 65536},
    {"high_from_table", FMT_XGRY12, &FORMAT_VideoInfo, 0, -1, 4096, 0, 0, 11, 4096},
    {"high_from_small_table", FMT_XGRY16, &FORMAT_VideoInfo, 0, -1, 1000, 0, 0, 9, 65536},
    {"high_default_12", FMT_XGRY12, &FORMAT_VideoInfo, 0, -1, 0, 0, 0, 11, 4096},
    {"high_default_16", FMT_XGRY16, &FORMAT_VideoInfo, 1, -5, 4096, 0, 1, 15, 65536},
    {"no_extension_defaults", FMT_XGRY16, &FORMAT_VideoInfo, 5, 9, 0, 40, 0, 15, 65536},
    {"no_extension_table_rule", FMT_XGRY12, &FORMAT_VideoInfo, 5, 9, 256, 40, 0, 7, 256},
};

class VideoTypeInfoGrayTest : public testing::TestWithParam<GrayCase> {};

TEST_P(VideoTypeInfoGrayTest, ReadsTheWindowAsTheKernelsDo) {
  const GrayCase& c = GetParam();
  CMediaType mt = MakeXgryType(c.id, 64, 32, c.lowBit, c.highBit, c.tableEntries, *c.formatType);
  // Shrinking biSize hides the extension while its bytes stay in the block, which shows that
  // biSize decides whether they are read.
  if (c.biSize != 0) reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biSize = c.biSize;
  const VideoTypeInfo info = Read(mt);
  EXPECT_EQ(c.id, info.id);
  ASSERT_TRUE(info.hasGrayWindow);
  EXPECT_EQ(c.expectedLow, info.grayLowBit);
  EXPECT_EQ(c.expectedHigh, info.grayHighBit);
  // This is the raw header field. The palette count below can differ: 1000 is outside 1..256, so
  // 2^16 entries are reported.
  EXPECT_EQ(c.tableEntries, info.clrUsed);
  EXPECT_EQ(c.paletteEntries, info.paletteEntries);
  EXPECT_EQ(64, info.pictureWidth);
}

INSTANTIATE_TEST_SUITE_P(Windows, VideoTypeInfoGrayTest, testing::ValuesIn(kGrayCases),
                         [](const testing::TestParamInfo<GrayCase>& info) { return std::string(info.param.name); });

TEST(VideoTypeInfo, ShortGrayBlockKeepsToItsBytes) {
  // Header, no extension and no table: 88 bytes, the window is the default.
  std::vector<BYTE> block = BlockOf(MakeXgryType(FMT_XGRY16, 8, 8, 3, 7, 0));
  block.resize(88);
  // Offset 48 is biSize. The builder's 96 would announce an extension that the cut has just
  // removed.
  Put(block, 48, DWORD{40});
  const VideoTypeInfo info = Read(MakeRawType(MEDIASUBTYPE_XGRY, FORMAT_VideoInfo, block));
  EXPECT_EQ(FMT_XGRY16, info.id);
  ASSERT_TRUE(info.hasGrayWindow);
  EXPECT_EQ(0, info.grayLowBit);
  EXPECT_EQ(15, info.grayHighBit);
  // A table that the block does not hold makes the id unknown, and no window is read.
  Put(block, 80, DWORD{16});
  // Offset 80 is biClrUsed (48 + 32). The header now claims 16 entries of 4 bytes, but the block
  // ends at 88, right after the header.
  const VideoTypeInfo unknown = Read(MakeRawType(MEDIASUBTYPE_XGRY, FORMAT_VideoInfo, block));
  EXPECT_EQ(FMT_None, unknown.id);
  EXPECT_FALSE(unknown.hasGrayWindow);
}

}  // namespace
