/*
 * Checks the functions that name video formats, work out stride and size, read DirectShow media
 * types and build them. Most tests build a CMediaType with the shared builders, sometimes cut or
 * alter its format block, then compare what the readers return with literal values worked out by
 * hand. Geometry, format id and media type size are checked separately, because a malformed type
 * can fail one of these and still answer another. Output variables often start with a marker
 * value, so that a failed call which stores something is noticed. The parameterized tests take
 * their cases from static arrays and build each media type inside the test body. Later sections
 * cover aspect ratio, palettes and the gray table of the XGRY types.
 */
#include "convert/video_format.h"

#include <gtest/gtest.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/media_type_builders.h"

namespace {

using lvp_test::GrayRamp;
using lvp_test::MakeRawType;
using lvp_test::MakeVideoType;
using lvp_test::MakeXgryType;

// The cast does no range check, so tests can pass numbers outside the table, such as -1 or 1000,
// on purpose.
VideoFormatId Id(int i) { return static_cast<VideoFormatId>(i); }

// The result points into the type's own format block, so writes through it change the type. It is
// null when the block is too short for its format type, so use it only on types with a whole
// header.
BITMAPINFOHEADER* Header(CMediaType& mt) { return GetBitmapHeader(&mt); }

// Takes a copy of exactly cbFormat bytes, so it can serve as a snapshot to compare with after a
// call, or as raw material for a shorter block.
std::vector<BYTE> BlockOf(const CMediaType& mt) { return std::vector<BYTE>(mt.pbFormat, mt.pbFormat + mt.cbFormat); }

// ---- the format table --------------------------------------------------------------------

TEST(VideoFormatTable, NamesLeadBackToTheirIdsWhateverTheCase) {
  for (int i = 0; i < kVideoFormatCount; ++i) {
    std::string name = GetFormatName(Id(i));
    EXPECT_EQ(Id(i), GetFormatIdFromName(name.c_str())) << name;
    // Only the letters A to Z are shifted, so "I420" becomes "i420" and digits stay as they are.
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    EXPECT_EQ(Id(i), GetFormatIdFromName(name.c_str())) << name;
  }
  // Near misses must not match: a prefix of a name, a name with an extra digit, a leading space,
  // the empty string and a null pointer. "None" is what GetFormatName returns for an unknown id,
  // and it leads back to FMT_None.
  const char* const others[] = {"", "None", "I42", "I4200", " I420", nullptr};
  for (const char* text : others) EXPECT_EQ(FMT_None, GetFormatIdFromName(text));
}

TEST(VideoFormatTable, EveryIdSurvivesBuildingAndReadingBack) {
  // Both header kinds are tried because the bitmap header, and the palette behind it, sit at
  // different offsets in each.
  for (const GUID* formatType : {&FORMAT_VideoInfo, &FORMAT_VideoInfo2}) {
    for (int i = 0; i < kVideoFormatCount; ++i) {
      const VideoFormatId id = Id(i);
      // The extended grayscale header is read at the VideoInfo offset: it is never carried in a
      // VIDEOINFOHEADER2.
      if (formatType == &FORMAT_VideoInfo2 && (id == FMT_XGRY12 || id == FMT_XGRY16)) continue;
      SCOPED_TRACE(std::string(GetFormatName(id)) + (formatType == &FORMAT_VideoInfo ? " VideoInfo" : " VideoInfo2"));
      CMediaType mt;
      mt.SetFormatType(formatType);
      // 96 is a multiple of 1, 2, 4, 6 and 8, and 48 of 1, 2 and 4, which covers the alignments
      // listed in the next test. No rounding takes place, so the size read back must be exactly
      // the size given.
      ASSERT_EQ(S_OK, BuildVideoMediaType(&mt, GetSubtypeFromFormatId(id), 96, 48, 400000, id));
      // Every 1-bit type is built with the black/white pair, which reads back as gray.
      EXPECT_EQ(id == FMT_Palette1 ? FMT_Gray1 : id, GetFormatIdFromMediaType(&mt));
      VideoImageGeometry image;
      ASSERT_EQ(S_OK, GetImageGeometry(id, 96, 48, false, &image));
      VideoFrameGeometry frame;
      VideoFormatId found;
      ASSERT_EQ(S_OK, GetFormatInfo(&mt, &found, &frame));
      EXPECT_EQ(96, frame.width);
      EXPECT_EQ(48, frame.height);
      EXPECT_EQ(image.stride, frame.stride);
      EXPECT_EQ(48, frame.rows);
      EXPECT_EQ(96, frame.displayWidth);
      EXPECT_EQ(48, frame.displayHeight);
      // The frame size stored in the built type must agree with the one GetImageGeometry computes
      // on its own, or buffers allocated from one and filled by the other would differ.
      EXPECT_EQ(static_cast<ULONG>(image.size), GetMediaTypeSize(&mt));
      EXPECT_EQ(400000, GetAvgTimePerFrame(&mt));
      EXPECT_TRUE(IsSquarePixel(&mt));
    }
  }
}

TEST(VideoFormatTable, RowsCarryTheDocumentedFacts) {
  struct Row {
    VideoFormatId id;
    const char* name;
    WORD bitCount;
    DWORD compression;
    BOOL planar;
    LONG alignH, alignV;
  };
  // The bit count and compression are the values the table reports and do not always give the
  // storage size: YVU9 lists 9 bits, yet the image cases below expect a 16x16 frame to take 384
  // bytes, which is 12 bits per pixel.
  const Row rows[] = {
      {FMT_RGB32, "RGB32", 32, BI_RGB, FALSE, 1, 1},
      {FMT_RGB565, "RGB565", 16, BI_BITFIELDS, FALSE, 1, 1},
      {FMT_Palette1, "Palette1", 1, BI_RGB, FALSE, 1, 1},
      {FMT_XGRY12, "XGRY12", 12, MAKEFOURCC('X', 'G', 'R', 'Y'), FALSE, 1, 1},
      {FMT_YV12, "YV12", 12, MAKEFOURCC('Y', 'V', '1', '2'), TRUE, 2, 2},
      {FMT_Y41P, "Y41P", 12, MAKEFOURCC('Y', '4', '1', 'P'), FALSE, 8, 1},
      {FMT_YVU9, "YVU9", 9, MAKEFOURCC('Y', 'V', 'U', '9'), TRUE, 4, 4},
      {FMT_V210, "V210", 22, MAKEFOURCC('V', '2', '1', '0'), FALSE, 6, 1},
      {FMT_Y800, "Y800", 8, BI_RGB, FALSE, 1, 1},
      {FMT_P010, "P010", 24, MAKEFOURCC('P', '0', '1', '0'), TRUE, 2, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(r.name, GetFormatName(r.id));
    WORD bits;
    DWORD compression;
    BOOL planar;
    ASSERT_EQ(S_OK, GetFormatBitCount(r.id, &bits, &compression, &planar));
    EXPECT_EQ(r.bitCount, bits);
    EXPECT_EQ(r.compression, compression);
    EXPECT_EQ(r.planar, planar);
    LONG h, v;
    GetFormatAlignment(r.id, &h, &v);
    EXPECT_EQ(r.alignH, h);
    EXPECT_EQ(r.alignV, v);
  }
  // Ids on either side of the table must be refused before it is indexed. The null output pointers
  // go only with these failing ids.
  for (int outside : {29, 30, -1, 1000}) {
    EXPECT_EQ(VFW_E_INVALID_MEDIA_TYPE, GetFormatBitCount(Id(outside), nullptr, nullptr, nullptr));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, GetSubtypeFromFormatId(Id(outside))));
    EXPECT_STREQ("None", GetFormatName(Id(outside)));
    EXPECT_EQ(nullptr, GetVideoFormatInfo(Id(outside)));
  }
  // Gray8 and Palette8 share one subtype, as do the two XGRY formats, so the subtype alone can't
  // identify a format. The palette or the bit count has to decide when a type is read back.
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB8, GetSubtypeFromFormatId(FMT_Gray8)));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB8, GetSubtypeFromFormatId(FMT_Palette8)));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_XGRY, GetSubtypeFromFormatId(FMT_XGRY16)));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_I420, GetSubtypeFromFormatId(FMT_I420)));
  // A FOURCC subtype holds its four characters in Data1, lowest byte first: 0x49, 0x34, 0x32, 0x30
  // are 'I', '4', '2', '0'.
  EXPECT_EQ(0x30323449u, MEDIASUBTYPE_I420.Data1);
}

// ---- stride, size and alignment ------------------------------------------------------------

struct ImageCase {
  // The name becomes part of the GoogleTest test name, so it must be unique in its array and use
  // only letters, digits and underscores.
  const char* name;
  VideoFormatId id;
  LONG width, height;
  bool roundUp;
  // When this is a failure code, the four numbers after it are not compared and are just zeros.
  HRESULT hr;
  LONG alignedWidth, alignedHeight, stride, size;
};

class ImageGeometryTest : public testing::TestWithParam<ImageCase> {};

TEST_P(ImageGeometryTest, AlignsAndSizes) {
  const ImageCase& c = GetParam();
  // The -1 markers can't come from a successful call, so a width still at -1 shows that nothing
  // was stored.
  VideoImageGeometry g{-1, -1, -1, -1, 0, 0};
  ASSERT_EQ(c.hr, GetImageGeometry(c.id, c.width, c.height, c.roundUp, &g));
  // A failed case has no geometry to compare, so the test ends here.
  if (FAILED(c.hr)) {
    EXPECT_EQ(-1, g.width) << "a failure leaves the result alone";
    return;
  }
  EXPECT_EQ(c.alignedWidth, g.width);
  EXPECT_EQ(c.alignedHeight, g.height);
  EXPECT_EQ(c.stride, g.stride);
  EXPECT_EQ(c.size, g.size);
}

// Sizes are rounded to the format's alignment first, then rows are sized. YUY2 at 641 becomes 640
// (1280 bytes a row) or, rounding up, 642 (1284 bytes). Width 1 rounded down is 0 and therefore an
// error. Packed rows such as RGB24 end on a 4-byte boundary, so one 3-byte pixel takes 4 bytes.
// The largest RGB32 square is 23170, at 92680 * 23170 = 2147395600 bytes; 23171 needs 2147580964,
// more than a LONG holds.
const ImageCase kImageCases[] = {
    {"YUY2_641_down", FMT_YUY2, 641, 480, false, S_OK, 640, 480, 1280, 614400},
    {"YUY2_641_up", FMT_YUY2, 641, 480, true, S_OK, 642, 480, 1284, 616320},
    {"YUY2_width1_down", FMT_YUY2, 1, 1, false, E_INVALIDARG, 0, 0, 0, 0},
    {"YUY2_width1_up", FMT_YUY2, 1, 1, true, S_OK, 2, 1, 4, 4},
    {"I420_320x240", FMT_I420, 320, 240, false, S_OK, 320, 240, 320, 115200},
    {"I420_odd_height_down", FMT_I420, 320, 241, false, S_OK, 320, 240, 320, 115200},
    {"P010_320x240", FMT_P010, 320, 240, false, S_OK, 320, 240, 640, 230400},
    {"V210_1920", FMT_V210, 1920, 1080, false, S_OK, 1920, 1080, 5120, 5529600},
    {"YVU9_sized_as_420", FMT_YVU9, 16, 16, false, S_OK, 16, 16, 16, 384},
    {"IYU1_down_to_4", FMT_IYU1, 10, 2, false, S_OK, 8, 2, 12, 24},
    {"RGB24_1x1_dword_rows", FMT_RGB24, 1, 1, false, S_OK, 1, 1, 4, 4},
    {"RGB555_3x2", FMT_RGB555, 3, 2, false, S_OK, 3, 2, 8, 16},
    {"Gray1_9x3", FMT_Gray1, 9, 3, false, S_OK, 9, 3, 4, 12},
    {"XGRY12_odd", FMT_XGRY12, 5, 1, false, S_OK, 5, 1, 8, 8},
    {"RGB32_largest_frame", FMT_RGB32, 23170, 23170, false, S_OK, 23170, 23170, 92680, 2147395600},
    {"RGB32_frame_beyond_32_bits", FMT_RGB32, 23171, 23171, false, E_INVALIDARG, 0, 0, 0, 0},
    {"RGB32_width_max", FMT_RGB32, INT_MAX, 1, false, E_INVALIDARG, 0, 0, 0, 0},
    {"YV12_max_rounded", FMT_YV12, INT_MAX, INT_MAX, true, E_INVALIDARG, 0, 0, 0, 0},
    {"RGB32_negative_width", FMT_RGB32, -4, 4, false, E_INVALIDARG, 0, 0, 0, 0},
    {"RGB32_zero_height", FMT_RGB32, 4, 0, false, E_INVALIDARG, 0, 0, 0, 0},
    {"unknown_id", FMT_None, 16, 16, false, E_INVALIDARG, 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ImageGeometryTest, testing::ValuesIn(kImageCases),
                         [](const testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

TEST(ComputeStrideAndSize, RulesOnUnalignedSizes) {
  struct Case {
    VideoFormatId id;
    LONG width, height;
    LONG stride, size;
  };
  // This function doesn't align its input, so I420 keeps 241 luma rows here while GetImageGeometry
  // drops to 240. The 4:2:0 chroma adds half the stride, rounded up, times the even part of the
  // height: NV12 at 7x3 gives 7 * 3 + 4 * 2 = 29 bytes. V210 at 1280 gives 214 * 16 = 3424,
  // rounded up to a multiple of 128, which is 3456.
  const Case cases[] = {
      {FMT_V210, 1280, 720, 3456, 3456 * 720},   // ((1285 / 6) * 16 + 127) & ~127
      {FMT_V210, 1, 1, 128, 128},
      {FMT_I420, 320, 241, 320, 320 * 241 + 160 * 240},  // chroma rows for the even part only
      {FMT_NV12, 7, -3, 7, 7 * 3 + 4 * 2},               // |height|, odd stride rounds up
      {FMT_P010, 3, 2, 6, 6 * 2 + 3 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(GetFormatName(c.id)) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const VideoFormatInfo* info = GetVideoFormatInfo(c.id);
    LONG stride = 0, size = 0;
    ASSERT_EQ(S_OK, ComputeStrideAndSize(c.id, c.width, c.height, info->bitCount, info->planar, &stride, &size));
    EXPECT_EQ(c.stride, stride);
    EXPECT_EQ(c.size, size);
  }
  // The 7 must survive the three failing calls below: a zero width, a row length far beyond 32
  // bits, and a height of INT_MIN, whose absolute value does not fit a LONG.
  LONG stride = 7;
  EXPECT_EQ(E_INVALIDARG, ComputeStrideAndSize(FMT_RGB24, 0, 1, 24, FALSE, &stride));
  EXPECT_EQ(E_INVALIDARG, ComputeStrideAndSize(FMT_RGB24, INT_MAX, 1, 0xFFFF, FALSE, &stride));
  EXPECT_EQ(E_INVALIDARG, ComputeStrideAndSize(FMT_RGB24, 1, INT_MIN, 24, FALSE, &stride));
  EXPECT_EQ(7, stride);
}

// ---- reading media types -----------------------------------------------------------------

void SetTarget(CMediaType& mt, RECT rc) { reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->rcTarget = rc; }

// Valid only for blocks that start with a VIDEOINFOHEADER2, which FORMAT_VideoInfo2 and
// FORMAT_MPEG2Video blocks do. In a plain VIDEOINFOHEADER other fields lie at these offsets.
void SetAspect(CMediaType& mt, DWORD x, DWORD y) {
  auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat);
  vih2->dwPictAspectRatioX = x;
  vih2->dwPictAspectRatioY = y;
}

// Width and height are the picture inside the buffer, while stride and rows describe the buffer
// itself. They differ when rcTarget selects a part of the bitmap. The display size is the picture
// after the aspect ratio is applied.
struct GeometryCase {
  const char* name;
  // A function rather than a finished type, so the static array holds no format blocks and each
  // test run gets a fresh one to change.
  std::function<CMediaType()> make;
  VideoFormatId id;
  LONG width, height, stride, rows, displayWidth, displayHeight;
  bool bottomUp;
};

class FormatInfoTest : public testing::TestWithParam<GeometryCase> {};

TEST_P(FormatInfoTest, ReadsIdGeometryAndOrientation) {
  const GeometryCase& c = GetParam();
  CMediaType mt = c.make();
  VideoFormatId id = FMT_None;
  VideoFrameGeometry g{};
  ASSERT_EQ(S_OK, GetFormatInfo(&mt, &id, &g));
  EXPECT_EQ(c.id, id);
  EXPECT_EQ(c.width, g.width);
  EXPECT_EQ(c.height, g.height);
  EXPECT_EQ(c.stride, g.stride);
  EXPECT_EQ(c.rows, g.rows);
  EXPECT_EQ(c.displayWidth, g.displayWidth);
  EXPECT_EQ(c.displayHeight, g.displayHeight);
  // Orientation is not part of the geometry: g.height is positive for either direction, and only
  // IsBottomUp tells how the rows are stored.
  EXPECT_EQ(c.bottomUp, IsBottomUp(&mt));
}

// RGB formats with a positive height are bottom-up, while the YUV and XGRY cases are top-down
// whatever the sign. The 33-pixel XGRY12 row shows rounding to 4 bytes: 33 * 12 = 396 bits need 13
// DWORDs, which is 52 bytes.
const GeometryCase kGeometryCases[] = {
    {"VideoInfo2_4_by_3", [] {
       // 4:3 is narrower than 720:480, so the width stays and the height grows to 720 * 3 / 4 =
       // 540.
       CMediaType mt = MakeVideoType(FMT_YUY2, 720, 480, FORMAT_VideoInfo2);
       SetAspect(mt, 4, 3);
       return mt;
     }, FMT_YUY2, 720, 480, 1440, 480, 720, 540, false},
    {"VideoInfo2_16_by_9_widens", [] {
       // 16:9 is wider than 720:480, so the height stays and the width grows to 480 * 16 / 9 =
       // 853.3, cut to 853.
       CMediaType mt = MakeVideoType(FMT_YUY2, 720, 480, FORMAT_VideoInfo2);
       SetAspect(mt, 16, 9);
       return mt;
     }, FMT_YUY2, 720, 480, 1440, 480, 853, 480, false},
    {"MPEG2Video_aspect", [] {
       CMediaType mt = MakeVideoType(FMT_NV12, 720, 576, FORMAT_MPEG2Video);
       SetAspect(mt, 16, 9);
       return mt;
     }, FMT_NV12, 720, 576, 720, 576, 1024, 576, false},
    {"rcTarget_selects_top_left", [] {
       // The target narrows the picture to 320x240, but the stride stays 640 * 3 = 1920 and the
       // rows stay 480, since the buffer still holds the whole bitmap.
       CMediaType mt = MakeVideoType(FMT_RGB24, 640, 480);
       SetTarget(mt, {0, 0, 320, 240});
       return mt;
     }, FMT_RGB24, 320, 240, 1920, 480, 320, 240, true},
    {"rcTarget_clipped_to_bitmap", [] {
       CMediaType mt = MakeVideoType(FMT_RGB24, 640, 480);
       // The rectangle is 1000 by 1000, and each side is limited to the bitmap's 640 and 480. The
       // offset of 100 is not subtracted from the result.
       SetTarget(mt, {100, 100, 1100, 1100});
       return mt;
     }, FMT_RGB24, 640, 480, 1920, 480, 640, 480, true},
    {"rcTarget_extreme_is_clipped", [] {
       CMediaType mt = MakeVideoType(FMT_RGB24, 640, 480);
       // The true width of this rectangle is 2^32 - 1. A 32-bit subtraction would wrap to -1, so
       // the difference has to be taken in a wider type before it is limited.
       SetTarget(mt, {INT_MIN, INT_MIN, INT_MAX, INT_MAX});
       return mt;
     }, FMT_RGB24, 640, 480, 1920, 480, 640, 480, true},
    {"RGB24_top_down", [] { return MakeVideoType(FMT_RGB24, 320, -240); }, FMT_RGB24, 320, 240, 960, 240, 320, 240,
     false},
    {"YUY2_positive_height_is_top_down", [] { return MakeVideoType(FMT_YUY2, 320, 240); }, FMT_YUY2, 320, 240, 640,
     240, 320, 240, false},
    {"RGB8_VideoInfo2_bottom_up", [] { return MakeVideoType(FMT_Palette8, 64, 16, FORMAT_VideoInfo2); },
     FMT_Palette8, 64, 16, 64, 16, 64, 16, true},
    {"v210_lower_case", [] { return MakeRawType(MEDIASUBTYPE_v210, FORMAT_VideoInfo, BlockOf(MakeVideoType(FMT_V210, 1280, 720))); },
     FMT_V210, 1280, 720, 3456, 720, 1280, 720, false},
    {"XGRY_in_its_own_format_type", [] { return MakeXgryType(FMT_XGRY12, 33, 9, 0, 11, 4096, FORMAT_XGRYVideoInfo); },
     FMT_XGRY12, 33, 9, 52, 9, 33, 9, false},
    {"XGRY16_positive_height_is_top_down", [] { return MakeXgryType(FMT_XGRY16, 8, 4, 0, -1, 0); }, FMT_XGRY16, 8, 4,
     16, 4, 8, 4, false},
    {"VideoInfo2_aspect_zero_keeps_size", [] {
       CMediaType mt = MakeVideoType(FMT_UYVY, 64, 32, FORMAT_VideoInfo2);
       // A ratio with a zero part is no ratio, so the display size stays the bitmap size.
       SetAspect(mt, 0, 3);
       return mt;
     }, FMT_UYVY, 64, 32, 128, 32, 64, 32, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FormatInfoTest, testing::ValuesIn(kGeometryCases),
                         [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST(GetFormatIdFromMediaType, PalettesDecideBetweenGrayAndColour) {
  struct Case {
    const char* name;
    // Supplies only the subtype and the bit count; the palette passed along with it decides the id
    // that is read back.
    VideoFormatId built;  // subtype and bit count
    std::function<std::vector<RGBQUAD>()> palette;
    VideoFormatId expected;
  };
  // Entry 100 stays neutral but moves off its place in the ramp by delta levels. The cases fix the
  // tolerance: 2 in either direction is still gray, 3 is not.
  auto ramp256WithEntry100 = [](int delta) {
    std::vector<RGBQUAD> p = GrayRamp(256);
    const BYTE v = static_cast<BYTE>(100 + delta);
    p[100] = {v, v, v, 0};
    return p;
  };
  // Some lambdas capture ramp256WithEntry100 by reference, so the cases must not outlive this test
  // body.
  const Case cases[] = {
      {"ramp", FMT_Gray8, [] { return GrayRamp(256); }, FMT_Gray8},
      {"ramp_off_by_2", FMT_Gray8, [&] { return ramp256WithEntry100(2); }, FMT_Gray8},
      {"ramp_off_by_minus_2", FMT_Gray8, [&] { return ramp256WithEntry100(-2); }, FMT_Gray8},
      {"ramp_off_by_3", FMT_Gray8, [&] { return ramp256WithEntry100(3); }, FMT_Palette8},
      {"tinted_entry", FMT_Gray8, [] {
         std::vector<RGBQUAD> p = GrayRamp(256);
         // One bit of green makes the three channels unequal. The tolerance of two levels applies
         // to the position in the ramp only; a tint of a single level already makes the palette a
         // colour one.
         p[7].rgbGreen ^= 1;
         return p;
       }, FMT_Palette8},
      {"short_gray_ramp_by_clr_used", FMT_Gray8, [] { return GrayRamp(16); }, FMT_Gray8},
      {"single_gray_entry", FMT_Gray8, [] { return std::vector<RGBQUAD>{{90, 90, 90, 0}}; }, FMT_Gray8},
      {"4_bit_ramp", FMT_Gray4, [] { return GrayRamp(16); }, FMT_Gray4},
      {"4_bit_colours", FMT_Gray4, [] {
         std::vector<RGBQUAD> p = GrayRamp(16);
         // RGBQUAD is stored as blue, green, red, so this entry is pure red.
         p[15] = {0, 0, 255, 0};
         return p;
       }, FMT_Palette4},
      {"black_white", FMT_Gray1, [] { return GrayRamp(2); }, FMT_Gray1},
      {"white_black", FMT_Gray1, [] { return std::vector<RGBQUAD>{{255, 255, 255, 0}, {0, 0, 0, 0}}; }, FMT_Palette1},
      {"no_palette_at_all", FMT_Gray8, [] { return std::vector<RGBQUAD>{}; }, FMT_Palette8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same palette is tested behind both headers, because it starts at byte 88 in one block
    // and at byte 112 in the other.
    CMediaType vi = MakeVideoType(c.built, 16, 16, FORMAT_VideoInfo, c.palette());
    EXPECT_EQ(c.expected, GetFormatIdFromMediaType(&vi));
    CMediaType vi2 = MakeVideoType(c.built, 16, 16, FORMAT_VideoInfo2, c.palette());
    EXPECT_EQ(c.expected, GetFormatIdFromMediaType(&vi2));
  }
}

TEST(GetFormatIdFromMediaType, ExtendedGrayNeedsItsWholeHeaderAndTable) {
  CMediaType xgry16 = MakeXgryType(FMT_XGRY16, 8, 8, 0, 15, 65536);
  EXPECT_EQ(FMT_XGRY16, GetFormatIdFromMediaType(&xgry16));
  CMediaType xgry12 = MakeXgryType(FMT_XGRY12, 8, 8, 0, 11, 4096);
  EXPECT_EQ(FMT_XGRY12, GetFormatIdFromMediaType(&xgry12));
  // The two XGRY formats share a subtype and are told apart by 12 or 16 bits, so a count of 8
  // matches neither.
  Header(xgry12)->biBitCount = 8;
  EXPECT_EQ(FMT_None, GetFormatIdFromMediaType(&xgry12));

  // 65537 entries is one more than a 16-bit sample can address.
  CMediaType tableTooLong = MakeXgryType(FMT_XGRY12, 8, 8, 0, 11, 65537);
  EXPECT_EQ(FMT_None, GetFormatIdFromMediaType(&tableTooLong));
  // A plain 88-byte header with no extension and no table is still an XGRY type.
  CMediaType bare = MakeVideoType(FMT_XGRY16, 8, 8);
  EXPECT_EQ(FMT_XGRY16, GetFormatIdFromMediaType(&bare));
  std::vector<BYTE> block = BlockOf(bare);
  // One byte less than the 88-byte header is enough to lose the id, although the subtype is still
  // XGRY. For RGB24 the id survives the same cut, as the malformed cases below show.
  block.resize(87);
  CMediaType cut = MakeRawType(MEDIASUBTYPE_XGRY, FORMAT_VideoInfo, block);
  EXPECT_EQ(FMT_None, GetFormatIdFromMediaType(&cut));
  CMediaType unknown = MakeRawType(MEDIASUBTYPE_AYUV, FORMAT_VideoInfo, BlockOf(bare));
  EXPECT_EQ(FMT_None, GetFormatIdFromMediaType(&unknown));
}

TEST(GetBitmapHeader, NeedsTheWholeHeaderOfItsFormatType) {
  struct Case {
    const GUID* formatType;
    ULONG minimum;
    ULONG headerOffset;
  };
  // The 40-byte bitmap header follows 48 bytes of fields in a VIDEOINFOHEADER and 72 in a
  // VIDEOINFOHEADER2, giving 88 and 112. The MPEG minimums, 132 and 96, end where the
  // variable-length sequence header starts. A minimum of 0 marks a format type that has no bitmap
  // header at all.
  const Case cases[] = {{&FORMAT_VideoInfo, 88, 48},      {&FORMAT_VideoInfo2, 112, 72},
                        {&FORMAT_MPEG2Video, 132, 72},    {&FORMAT_MPEGVideo, 96, 48},
                        {&FORMAT_XGRYVideoInfo, 144, 48}, {&FORMAT_None, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minimum);
    // The format type without a header gets 200 bytes, more than any minimum listed, so its null
    // result can only come from the type and not from the length.
    std::vector<BYTE> block(c.minimum == 0 ? 200 : c.minimum);
    CMediaType enough = MakeRawType(MEDIASUBTYPE_RGB24, *c.formatType, block);
    if (c.minimum == 0) {
      EXPECT_EQ(nullptr, GetBitmapHeader(&enough));
      continue;
    }
    EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(enough.pbFormat + c.headerOffset), GetBitmapHeader(&enough));
    // Dropping one byte from a block that was just accepted tests the exact boundary.
    block.pop_back();
    CMediaType shorter = MakeRawType(MEDIASUBTYPE_RGB24, *c.formatType, block);
    EXPECT_EQ(nullptr, GetBitmapHeader(&shorter));
  }
}

TEST(GetPictureAspect, ReportsSizeAndRatio) {
  CMediaType vi2 = MakeVideoType(FMT_YUY2, 720, -480, FORMAT_VideoInfo2);
  SetAspect(vi2, 16, 9);
  LONG w, h, ax, ay;
  ASSERT_EQ(S_OK, GetPictureAspect(&vi2, &w, &h, &ax, &ay));
  EXPECT_EQ(720, w);
  // The height keeps its sign, so a caller that needs the number of rows must take the absolute
  // value.
  EXPECT_EQ(-480, h);
  EXPECT_EQ(16, ax);
  EXPECT_EQ(9, ay);
  // This header carries no ratio, so the bitmap size itself, 352:288, is reported as the ratio.
  CMediaType mpeg1 = MakeVideoType(FMT_RGB24, 352, 288, FORMAT_MPEGVideo);
  ASSERT_EQ(S_OK, GetPictureAspect(&mpeg1, &w, &h, &ax, &ay));
  EXPECT_EQ(352, ax);
  EXPECT_EQ(288, ay);
  // A known format type without a block gives E_UNEXPECTED, while the foreign format type further
  // down gives E_INVALIDARG even though it has 200 bytes.
  CMediaType empty(&MEDIATYPE_Video);
  empty.SetFormatType(&FORMAT_VideoInfo);
  EXPECT_EQ(E_UNEXPECTED, GetPictureAspect(&empty, &w, &h, &ax, &ay));
  CMediaType other = MakeRawType(MEDIASUBTYPE_RGB24, FORMAT_None, std::vector<BYTE>(200));
  EXPECT_EQ(E_INVALIDARG, GetPictureAspect(&other, &w, &h, &ax, &ay));
}

// Malformed types: every reader stays inside cbFormat (the blocks are exact allocations) and
// reports the failure its rule gives.
struct HostileCase {
  const char* name;
  std::function<CMediaType()> make;
  // Result of GetVideoGeometry alone. It is independent of the id: a cut RGB24 type keeps its id
  // but has no geometry, and the XGRY cases with bad counts have geometry but no id.
  HRESULT geometryHr;
  VideoFormatId id;
  ULONG mediaTypeSize;
};

class HostileTypeTest : public testing::TestWithParam<HostileCase> {};

// The type is taken by value, so the change is applied to this function's own copy and that copy
// is returned.
CMediaType Mutated(CMediaType mt, const std::function<void(CMediaType&)>& change) {
  change(mt);
  return mt;
}

// Carries over only the subtype, the format type and the first bytes of the block. Other fields,
// such as the sample size, come from MakeRawType.
CMediaType Truncated(const CMediaType& mt, size_t length) {
  std::vector<BYTE> block = BlockOf(mt);
  block.resize(length);
  return MakeRawType(mt.subtype, mt.formattype, block);
}

TEST_P(HostileTypeTest, StaysInsideTheBlock) {
  const HostileCase& c = GetParam();
  CMediaType mt = c.make();
  VideoFrameGeometry g{};
  EXPECT_EQ(c.geometryHr, GetVideoGeometry(&mt, &g));
  // Whatever the header claims, an accepted geometry must describe a picture that lies within its
  // buffer. The product is formed in 64 bits so that the check itself can't wrap.
  if (SUCCEEDED(c.geometryHr)) {
    EXPECT_GE(g.width, 1);
    EXPECT_GE(g.rows, g.height);
    EXPECT_LE(static_cast<long long>(g.stride) * g.rows, INT_MAX);
  }
  EXPECT_EQ(c.id, GetFormatIdFromMediaType(&mt));
  EXPECT_EQ(c.mediaTypeSize, GetMediaTypeSize(&mt));

  // The rest must merely answer without reading outside the block.
  VideoFormatId id;
  const HRESULT infoHr = GetFormatInfo(&mt, &id, &g);
  // An unknown id takes precedence: GetFormatInfo then reports VFW_E_INVALID_MEDIA_TYPE even where
  // GetVideoGeometry succeeded.
  EXPECT_EQ(c.id == FMT_None ? VFW_E_INVALID_MEDIA_TYPE : c.geometryHr, infoHr);
  LONG w, h, ax, ay;
  GetPictureAspect(&mt, &w, &h, &ax, &ay);
  IsSquarePixel(&mt);
  IsBottomUp(&mt);
  IsGrayPalette(&mt);
  GetAvgTimePerFrame(&mt);
  CMediaType target = MakeVideoType(FMT_Palette8, 16, 16, FORMAT_VideoInfo, GrayRamp(256));
  // With a palette present the copy may still be refused, for example for a different bit count,
  // so its result is not checked. Without one it has to fail.
  if (HasPalette(&mt)) {
    CopyPalette(&target, &mt);
  } else {
    EXPECT_EQ(E_INVALIDARG, CopyPalette(&target, &mt));
  }
  CMediaType output = MakeVideoType(FMT_RGB24, 720, 480);
  AdjustOutputForVideoInfo2(&output, &mt);
}

// A well-formed base of 640 * 3 * 480 = 921600 bytes. The cases below spoil a single property of
// it, so a wrong answer points at that property.
CMediaType Rgb24() { return MakeVideoType(FMT_RGB24, 640, 480); }

// A size of 0 means none could be worked out. With a biBitCount of 0xFFFF the size is still
// 921600, so it comes from the format's own 24 bits and not from the header. The cut MPEG2 type
// has no geometry but still reports 640 * 480 * 3 / 2 = 460800.
const HostileCase kHostileCases[] = {
    {"VideoInfo_one_byte_short", [] { return Truncated(Rgb24(), 87); }, E_INVALIDARG, FMT_RGB24, 0},
    {"VideoInfo2_one_byte_short", [] { return Truncated(MakeVideoType(FMT_YUY2, 64, 64, FORMAT_VideoInfo2), 111); },
     E_INVALIDARG, FMT_YUY2, 0},
    {"MPEG2Video_header_only", [] { return Truncated(MakeVideoType(FMT_NV12, 640, 480, FORMAT_MPEG2Video), 132); },
     E_INVALIDARG, FMT_NV12, 460800},
    {"MPEGVideo_has_no_geometry", [] { return MakeVideoType(FMT_RGB24, 64, 64, FORMAT_MPEGVideo); }, E_INVALIDARG,
     FMT_RGB24, 64 * 64 * 3},
    {"empty_block", [] { return MakeRawType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {}); }, E_INVALIDARG, FMT_RGB24, 0},
    {"negative_width", [] { return Mutated(Rgb24(), [](CMediaType& m) { Header(m)->biWidth = -640; }); },
     E_INVALIDARG, FMT_RGB24, 0},
    {"zero_width", [] { return Mutated(Rgb24(), [](CMediaType& m) { Header(m)->biWidth = 0; }); }, E_INVALIDARG,
     FMT_RGB24, 0},
    {"zero_height", [] { return Mutated(Rgb24(), [](CMediaType& m) { Header(m)->biHeight = 0; }); }, E_INVALIDARG,
     FMT_RGB24, 0},
    {"height_int_min", [] { return Mutated(Rgb24(), [](CMediaType& m) { Header(m)->biHeight = INT_MIN; }); },
     E_INVALIDARG, FMT_RGB24, 0},
    {"width_int_max", [] { return Mutated(Rgb24(), [](CMediaType& m) { Header(m)->biWidth = INT_MAX; }); },
     E_INVALIDARG, FMT_RGB24, 0},
    {"bit_count_huge", [] { return Mutated(Rgb24(), [](CMediaType& m) { Header(m)->biBitCount = 0xFFFF; }); },
     E_INVALIDARG, FMT_RGB24, 921600},
    {"frame_beyond_32_bits", [] { return MakeVideoType(FMT_RGB32, 46341, 46341); }, E_INVALIDARG, FMT_RGB32, 0},
    {"size_image_trusted_when_given",
     [] { return Mutated(Rgb24(), [](CMediaType& m) { Header(m)->biSizeImage = 12345; }); }, S_OK, FMT_RGB24, 12345},
    {"palette_behind_huge_bisize", [] {
       // The palette is located by biSize, and this value puts it far beyond the block. It counts
       // as missing, so the type reads as Palette8, while the geometry and the 64 * 64 = 4096
       // bytes are unaffected.
       return Mutated(MakeVideoType(FMT_Gray8, 64, 64, FORMAT_VideoInfo, GrayRamp(256)),
                      [](CMediaType& m) { Header(m)->biSize = 0xFFFFFFF0u; });
     }, S_OK, FMT_Palette8, 4096},
    {"palette_count_huge", [] {
       // At 4 bytes an entry this count needs more than 32 bits, so the length has to be compared
       // without a wrapping multiplication.
       return Mutated(MakeVideoType(FMT_Gray8, 64, 64, FORMAT_VideoInfo, GrayRamp(256)),
                      [](CMediaType& m) { Header(m)->biClrUsed = 0xFFFFFFFFu; });
     }, S_OK, FMT_Palette8, 4096},
    {"palette_bits_huge", [] {
       return Mutated(MakeVideoType(FMT_Gray8, 64, 64, FORMAT_VideoInfo2, GrayRamp(256)), [](CMediaType& m) {
         // A zero biClrUsed means that the number of entries follows from the bit count, and 200
         // bits would ask for a shift wider than any integer type here.
         Header(m)->biClrUsed = 0;
         Header(m)->biBitCount = 200;
       });
     }, S_OK, FMT_Palette8, 4096},
    {"xgry_bisize_huge", [] {
       return Mutated(MakeXgryType(FMT_XGRY16, 64, 8, 0, 15, 0), [](CMediaType& m) { Header(m)->biSize = 0xFFFFFFFFu; });
     }, S_OK, FMT_None, 0},
    {"xgry_table_count_huge", [] {
       return Mutated(MakeXgryType(FMT_XGRY16, 64, 8, 0, 15, 0),
                      [](CMediaType& m) { Header(m)->biClrUsed = 0x7FFFFFFFu; });
     }, S_OK, FMT_None, 0},
    {"xgry_format_type_short", [] { return Truncated(MakeXgryType(FMT_XGRY12, 8, 8, 0, 11, 0, FORMAT_XGRYVideoInfo), 143); },
     S_OK, FMT_None, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostileTypeTest, testing::ValuesIn(kHostileCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// A block needs both a length and a pointer. Here cbFormat claims 4096 bytes while pbFormat is
// null, and the readers must answer as they do for an empty block.
TEST(HostileTypes, LengthWithoutBlockAndNullTypesAreNoBlock) {
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = MEDIASUBTYPE_RGB8;
  mt.formattype = FORMAT_VideoInfo2;
  mt.cbFormat = 4096;
  mt.pbFormat = nullptr;
  VideoFrameGeometry g;
  EXPECT_EQ(E_INVALIDARG, GetVideoGeometry(&mt, &g));
  // The null output pointers are acceptable in this call because it fails before there is anything
  // to store.
  EXPECT_EQ(E_UNEXPECTED, GetPictureAspect(&mt, nullptr, nullptr, nullptr, nullptr));
  // The subtype still names an 8-bit format, and without a readable palette the answer is the
  // colour one and not gray.
  EXPECT_EQ(FMT_Palette8, GetFormatIdFromMediaType(&mt));
  EXPECT_EQ(nullptr, GetBitmapHeader(&mt));
  EXPECT_FALSE(HasPalette(&mt));
  EXPECT_FALSE(IsSquarePixel(&mt));
  EXPECT_EQ(0u, GetMediaTypeSize(&mt));
  EXPECT_EQ(kDefaultAvgTimePerFrame, GetAvgTimePerFrame(&mt));
  CMediaType output = MakeVideoType(FMT_RGB24, 720, 480);
  EXPECT_EQ(E_POINTER, AdjustOutputForVideoInfo2(&output, &mt));

  EXPECT_EQ(FMT_None, GetFormatIdFromMediaType(nullptr));
  EXPECT_EQ(E_POINTER, GetVideoGeometry(nullptr, &g));
  EXPECT_FALSE(IsBottomUp(nullptr));
  EXPECT_EQ(0u, GetMediaTypeSize(nullptr));
}

TEST(GetMediaTypeSize, PrefersFixedSampleSizeThenImageSize) {
  CMediaType mt = MakeVideoType(FMT_YUY2, 641, 480);
  // 641 is rounded up to 642, so the size is 642 * 2 * 480 = 616320 bytes. GetImageGeometry would
  // round down unless told otherwise.
  EXPECT_EQ(642u * 2 * 480, GetMediaTypeSize(&mt)) << "rounded up to the alignment";
  mt.SetSampleSize(1000);
  EXPECT_EQ(1000u, GetMediaTypeSize(&mt));
  // Clearing the fixed sample size makes the function fall through to biSizeImage, and zeroing
  // that field below makes it compute the size from the header. The order of these steps walks
  // down the precedence.
  mt.SetVariableSize();
  Header(mt)->biSizeImage = 777;
  EXPECT_EQ(777u, GetMediaTypeSize(&mt));
  Header(mt)->biSizeImage = 0;
  // A top-down height must be counted by its absolute value, giving the same size as before.
  Header(mt)->biHeight = -480;
  EXPECT_EQ(642u * 2 * 480, GetMediaTypeSize(&mt));
}

TEST(GetAvgTimePerFrame, DefaultsWithoutAVideoBlock) {
  CMediaType mt = MakeVideoType(FMT_RGB24, 8, 8, FORMAT_MPEG2Video);
  reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat)->AvgTimePerFrame = 400000;
  EXPECT_EQ(400000, GetAvgTimePerFrame(&mt));
  // AvgTimePerFrame occupies bytes 40 to 47 in both header versions, so 48 bytes are needed and 47
  // cut off its last byte.
  CMediaType shortBlock = Truncated(mt, 47);
  EXPECT_EQ(333333, GetAvgTimePerFrame(&shortBlock));
  CMediaType otherType = MakeRawType(MEDIASUBTYPE_RGB24, FORMAT_WaveFormatEx, BlockOf(mt));
  EXPECT_EQ(333333, GetAvgTimePerFrame(&otherType));
}

TEST(ReadAvgTimePerFrame, EveryVideoHeaderKindAndNothingElse) {
  struct Case {
    const char* name;
    CMediaType type;
    bool read;
  };
  const CMediaType vi = MakeVideoType(FMT_RGB24, 8, 8);
  // Only the first 48 bytes matter to this reader. The XGRYVideoInfo case has just the 88-byte
  // block of a plain header, less than the 144 bytes GetBitmapHeader wants for that format type,
  // and is still read.
  const Case kCases[] = {
      {"VideoInfo", vi, true},
      {"VideoInfo2", MakeVideoType(FMT_RGB24, 8, 8, FORMAT_VideoInfo2), true},
      {"MPEG2Video", MakeVideoType(FMT_RGB24, 8, 8, FORMAT_MPEG2Video), true},
      {"MPEGVideo", MakeVideoType(FMT_RGB24, 8, 8, FORMAT_MPEGVideo), true},
      {"XGRYVideoInfo", MakeRawType(MEDIASUBTYPE_RGB24, FORMAT_XGRYVideoInfo, BlockOf(vi)), true},
      {"WaveFormatEx", MakeRawType(MEDIASUBTYPE_RGB24, FORMAT_WaveFormatEx, BlockOf(vi)), false},
      {"no format type", MakeRawType(MEDIASUBTYPE_RGB24, GUID_NULL, BlockOf(vi)), false},
      {"block ends inside the field", Truncated(vi, 47), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CMediaType mt = c.type;
    // The length check keeps the test itself from writing past the 47-byte block of the last case.
    if (mt.FormatLength() >= 48) reinterpret_cast<VIDEOINFOHEADER*>(mt.Format())->AvgTimePerFrame = 417083;
    REFERENCE_TIME t = -7;
    EXPECT_EQ(c.read, ReadAvgTimePerFrame(&mt, &t));
    // Nothing is stored when there is nothing to read: the caller keeps its own value.
    EXPECT_EQ(c.read ? 417083 : -7, t);
  }
  REFERENCE_TIME t = -7;
  EXPECT_FALSE(ReadAvgTimePerFrame(nullptr, &t));
  EXPECT_EQ(-7, t);
}

// ---- aspect --------------------------------------------------------------------------------

TEST(AdjustToAspect, SmallestEnlargementWithTheRatio) {
  struct Case {
    LONG w, h, ax, ay;
    LONG expectedW, expectedH;
  };
  // One side grows and the other stays, so neither side shrinks. The sign of the height is kept,
  // as in -480 to -540. Ratios with a zero or negative part change nothing, nor does a height of
  // INT_MIN, which has no positive counterpart. In the last case the height would have to become
  // 2000000000 * 2000000000.
  const Case cases[] = {
      {720, 480, 4, 3, 720, 540},   {720, 480, 16, 9, 853, 480}, {720, -480, 4, 3, 720, -540},
      {720, 480, 3, 2, 720, 480},   {720, 480, 0, 3, 720, 480},  {720, 480, 4, -3, 720, 480},
      {100, 100, 1, 3, 100, 300},   {640, INT_MIN, 4, 3, 640, INT_MIN},
      {2000000000, 2000000000, 1, 2000000000, 2000000000, 2000000000},  // does not fit: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.ax) + ":" +
                 std::to_string(c.ay));
    LONG w = c.w, h = c.h;
    AdjustToAspect(&w, &h, c.ax, c.ay);
    EXPECT_EQ(c.expectedW, w);
    EXPECT_EQ(c.expectedH, h);
  }
}

TEST(IsSquarePixel, ComparesTargetWithRatio) {
  CMediaType mt = MakeVideoType(FMT_YUY2, 720, 480, FORMAT_VideoInfo2);
  // The builder sets the ratio to the bitmap size, 720:480, so a fresh type has square pixels.
  EXPECT_TRUE(IsSquarePixel(&mt));
  // Cross-multiplied, 720 * 3 = 2160 differs from 480 * 4 = 1920. The 640x480 target set next
  // gives 1920 on both sides.
  SetAspect(mt, 4, 3);
  EXPECT_FALSE(IsSquarePixel(&mt));
  // SetTarget writes through a VIDEOINFOHEADER, which also works for this type because both
  // headers begin with rcSource and rcTarget.
  SetTarget(mt, {0, 0, 640, 480});
  EXPECT_TRUE(IsSquarePixel(&mt));
  CMediaType mpeg1 = MakeVideoType(FMT_YUY2, 720, 480, FORMAT_MPEGVideo);
  EXPECT_FALSE(IsSquarePixel(&mpeg1));
  CMediaType vi = Truncated(MakeVideoType(FMT_YUY2, 720, 480), 10);
  // A VideoInfo type has no ratio that could disagree, so the answer is TRUE even with a block of
  // 10 bytes.
  EXPECT_TRUE(IsSquarePixel(&vi));
  // Hostile targets and ratios whose products need all 64 bits, compared without overflow.
  SetTarget(mt, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  // Both sides and both ratio parts are 2^32 - 1. Their product is about 1.8e19, which exceeds a
  // signed 64-bit integer but fits an unsigned one.
  SetAspect(mt, 0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_TRUE(IsSquarePixel(&mt));
  // Left and right are swapped, so the width is -(2^32 - 1) while the height stays positive. Equal
  // magnitudes must not pass as equal sizes.
  SetTarget(mt, {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX});
  EXPECT_FALSE(IsSquarePixel(&mt));
}

TEST(AdjustOutputForVideoInfo2, CarriesFlagsAndAspectIntoVideoInfo2) {
  CMediaType input = MakeVideoType(FMT_YUY2, 720, 480, FORMAT_VideoInfo2);
  auto* in = reinterpret_cast<VIDEOINFOHEADER2*>(input.pbFormat);
  in->dwInterlaceFlags = AMINTERLACE_IsInterlaced;
  in->dwCopyProtectFlags = 1;
  in->dwControlFlags = AMCONTROL_USED;
  in->dwReserved2 = 9;
  SetAspect(input, 641, 481);  // one above the output's size: taken as the size itself
  CMediaType output = MakeVideoType(FMT_RGB24, 640, -480, FORMAT_VideoInfo2);
  ASSERT_EQ(S_OK, AdjustOutputForVideoInfo2(&output, &input));
  // This pointer is used again after the second call below, so for a VideoInfo2 output the
  // function has to update the block in place.
  const auto* out = reinterpret_cast<const VIDEOINFOHEADER2*>(output.pbFormat);
  EXPECT_EQ(DWORD{AMINTERLACE_IsInterlaced}, out->dwInterlaceFlags);
  EXPECT_EQ(1u, out->dwCopyProtectFlags);
  EXPECT_EQ(DWORD{AMCONTROL_USED}, out->dwControlFlags);
  EXPECT_EQ(9u, out->dwReserved2);
  EXPECT_EQ(640u, out->dwPictAspectRatioX);
  EXPECT_EQ(480u, out->dwPictAspectRatioY);

  SetAspect(input, 16, 9);
  ASSERT_EQ(S_OK, AdjustOutputForVideoInfo2(&output, &input));
  EXPECT_EQ(16u, out->dwPictAspectRatioX);
  EXPECT_EQ(9u, out->dwPictAspectRatioY);
}

TEST(AdjustOutputForVideoInfo2, ResizesVideoInfoOutputToTheDisplaySize) {
  CMediaType input = MakeVideoType(FMT_YUY2, 720, 480, FORMAT_VideoInfo2);
  SetAspect(input, 16, 9);
  // A VideoInfo output has no field for a ratio, so the bitmap itself has to take the display
  // size: 480 * 16 / 9 = 853, then 852 because YUY2 needs an even width. The target rectangle
  // keeps 853, and the top-down sign of the height is preserved.
  CMediaType output = MakeVideoType(FMT_YUY2, 720, -480);
  ASSERT_EQ(S_OK, AdjustOutputForVideoInfo2(&output, &input));
  const auto* out = reinterpret_cast<const VIDEOINFOHEADER*>(output.pbFormat);
  EXPECT_EQ(852, out->bmiHeader.biWidth) << "853 aligned down: the input is not square-pixel";
  EXPECT_EQ(-480, out->bmiHeader.biHeight);
  EXPECT_EQ(853, out->rcTarget.right);
  EXPECT_EQ(480, out->rcSource.bottom);
  EXPECT_EQ(852u * 2 * 480, out->bmiHeader.biSizeImage);
  EXPECT_EQ(852u * 2 * 480, output.lSampleSize);

  // A square-pixel input whose display size is its bitmap leaves the output alone.
  CMediaType square = MakeVideoType(FMT_YUY2, 720, 480, FORMAT_VideoInfo2);
  CMediaType untouched = MakeVideoType(FMT_RGB24, 320, 240);
  const std::vector<BYTE> before = BlockOf(untouched);
  ASSERT_EQ(S_OK, AdjustOutputForVideoInfo2(&untouched, &square));
  EXPECT_EQ(before, BlockOf(untouched));

  // The input must be a VideoInfo2 type; the ratio and flags to carry over don't exist in a plain
  // VideoInfo header.
  CMediaType vi = MakeVideoType(FMT_YUY2, 720, 480);
  EXPECT_EQ(E_UNEXPECTED, AdjustOutputForVideoInfo2(&output, &vi));
}

// ---- building ------------------------------------------------------------------------------

TEST(BuildVideoMediaType, FillsHeaderTableAndSampleSize) {
  CMediaType mt;
  mt.SetFormatType(&FORMAT_VideoInfo);
  ASSERT_EQ(S_OK, BuildVideoMediaType(&mt, MEDIASUBTYPE_RGB565, 33, 7, 333333, FMT_RGB565));
  // The 12 bytes are three DWORD colour masks for red, green and blue. They follow the header
  // directly and are not counted in biClrUsed.
  ASSERT_EQ(88u + 12u, mt.cbFormat);
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
  EXPECT_EQ(40u, vih->bmiHeader.biSize);
  EXPECT_EQ(7, vih->bmiHeader.biHeight);
  EXPECT_EQ(DWORD{BI_BITFIELDS}, vih->bmiHeader.biCompression);
  // 33 pixels of 2 bytes make 66, rounded up to 68 for a 4-byte boundary.
  EXPECT_EQ(68u * 7, vih->bmiHeader.biSizeImage);
  EXPECT_EQ(0u, vih->bmiHeader.biClrUsed);
  EXPECT_EQ(33, vih->rcTarget.right);
  // Frame times are in units of 100 ns, so bits per second are bytes * 8 * 10000000 / frame time.
  // For 476 bytes at 333333 that is 114240. MulDiv keeps the intermediate product in 64 bits.
  EXPECT_EQ(static_cast<DWORD>(MulDiv(68 * 7, 80000000, 333333)), vih->dwBitRate);
  const DWORD* masks = reinterpret_cast<const DWORD*>(mt.pbFormat + 88);
  EXPECT_EQ(0xF800u, masks[0]);
  EXPECT_EQ(0x07E0u, masks[1]);
  EXPECT_EQ(0x001Fu, masks[2]);
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Video, mt.majortype));
  EXPECT_TRUE(mt.bFixedSizeSamples);
  EXPECT_FALSE(mt.bTemporalCompression);
  EXPECT_EQ(68u * 7, mt.lSampleSize);

  CMediaType vi2;
  vi2.SetFormatType(&FORMAT_VideoInfo2);
  ASSERT_EQ(S_OK, BuildVideoMediaType(&vi2, MEDIASUBTYPE_RGB4, 10, 4, 0, FMT_Palette4));
  // Sixteen palette entries of 4 bytes follow the 112-byte header.
  ASSERT_EQ(112u + 64u, vi2.cbFormat);
  const auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(vi2.pbFormat);
  // This is -1 read as a DWORD, which is also what MulDiv returns for a zero divisor.
  EXPECT_EQ(0xFFFFFFFFu, vih2->dwBitRate) << "a zero frame time has no rate";
  EXPECT_EQ(10u, vih2->dwPictAspectRatioX);
  EXPECT_EQ(4u, vih2->dwPictAspectRatioY);
  EXPECT_EQ(16u, vih2->bmiHeader.biClrUsed);
  const RGBQUAD* colours = reinterpret_cast<const RGBQUAD*>(vi2.pbFormat + 112);
  EXPECT_EQ(128, colours[1].rgbRed);  // (128, 0, 0) stored as B, G, R
  EXPECT_EQ(0, colours[1].rgbBlue);
  EXPECT_EQ(255, colours[12].rgbBlue);

  CMediaType wave;
  wave.SetFormatType(&FORMAT_WaveFormatEx);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, BuildVideoMediaType(&wave, MEDIASUBTYPE_RGB24, 8, 8, 0, FMT_RGB24));
  EXPECT_EQ(0u, wave.cbFormat);
  // Width 1 rounds down to 0 for YUY2. mt still holds the RGB565 type built above, whose 100 bytes
  // must survive the failure.
  EXPECT_EQ(E_INVALIDARG, BuildVideoMediaType(&mt, MEDIASUBTYPE_YUY2, 1, 8, 0, FMT_YUY2));
  EXPECT_EQ(100u, mt.cbFormat) << "a failure leaves the type alone";
}

TEST(GetDefaultPalette, TablesOfTheBuiltTypes) {
  RGBQUAD p[256];
  ASSERT_EQ(256, GetDefaultPalette(FMT_Gray8, p));
  EXPECT_EQ(200, p[200].rgbGreen);
  ASSERT_EQ(16, GetDefaultPalette(FMT_Gray4, p));
  // Sixteen gray levels are spaced 255 / 15 = 17 apart.
  EXPECT_EQ(17 * 3, p[3].rgbRed);
  ASSERT_EQ(2, GetDefaultPalette(FMT_Palette1, p));
  EXPECT_EQ(255, p[1].rgbBlue);
  ASSERT_EQ(256, GetDefaultPalette(FMT_Palette8, p));
  // In the 3-3-2 index, blue takes the lowest two bits, green the next three and red the top
  // three. Each field is scaled to 0..255 with rounding, so blue 1 gives 255 / 3 = 85.
  const RGBQUAD e = p[0xFF];  // 3-3-2: all bits set is white
  EXPECT_EQ(255, e.rgbBlue);
  EXPECT_EQ(255, e.rgbGreen);
  EXPECT_EQ(255, e.rgbRed);
  EXPECT_EQ(85, p[1].rgbBlue);
  EXPECT_EQ(36, p[1 << 2].rgbGreen);  // round(255 / 7)
  EXPECT_EQ(73, p[2 << 5].rgbRed);    // round(510 / 7)
  ASSERT_EQ(256, GetDefaultPalette(FMT_Y800, p));
  EXPECT_EQ(85, p[1].rgbBlue) << "Y800 types are built with the 3-3-2 palette too";
  // Formats without a palette return 0 entries, which callers can use as the count directly.
  EXPECT_EQ(0, GetDefaultPalette(FMT_RGB24, p));
  EXPECT_EQ(0, GetDefaultPalette(FMT_None, p));
}

TEST(CopyPalette, CopiesEntriesBetweenTypesOfOneBitCount) {
  std::vector<RGBQUAD> colours(16);
  // Each entry has its own blue and green values, so a copy shifted by even one entry would be
  // noticed.
  for (int i = 0; i < 16; ++i) colours[i] = {static_cast<BYTE>(i), static_cast<BYTE>(2 * i), 0, 0};
  CMediaType source = MakeVideoType(FMT_Palette4, 8, 8, FORMAT_VideoInfo2, colours);
  // Source and destination use different headers, so the table has to move from byte 112 to byte
  // 88.
  CMediaType destination = MakeVideoType(FMT_Palette4, 8, 8, FORMAT_VideoInfo, GrayRamp(16));
  ASSERT_EQ(S_OK, CopyPalette(&destination, &source));
  EXPECT_EQ(0, std::memcmp(destination.pbFormat + 88, colours.data(), 64));
  EXPECT_EQ(16u, Header(destination)->biClrUsed);

  CMediaType eightBit = MakeVideoType(FMT_Palette8, 8, 8, FORMAT_VideoInfo, GrayRamp(256));
  EXPECT_EQ(E_INVALIDARG, CopyPalette(&eightBit, &source)) << "bit counts differ";
  // Built without a palette, so its block has no bytes for the 64-byte table. The copy must refuse
  // rather than enlarge or overrun the block.
  CMediaType noRoom = MakeVideoType(FMT_Palette4, 8, 8);
  const std::vector<BYTE> before = BlockOf(noRoom);
  EXPECT_EQ(E_INVALIDARG, CopyPalette(&noRoom, &source)) << "destination has no room for the table";
  EXPECT_EQ(before, BlockOf(noRoom));
  CMediaType noPalette = MakeVideoType(FMT_Palette4, 8, 8);
  EXPECT_EQ(E_INVALIDARG, CopyPalette(&destination, &noPalette));
}

// ---- the extended grayscale block ----------------------------------------------------------

XGRYVIDEOINFO* Xgry(CMediaType& mt) { return reinterpret_cast<XGRYVIDEOINFO*>(mt.pbFormat); }

TEST(XgryBitRange, DefaultsAndDerivation) {
  struct Case {
    VideoFormatId id;
    LONG lowBit, highBit;
    DWORD table;
    LONG expectedLow, expectedHigh;
  };
  // A negative low bit becomes 0. A negative high bit is derived from the table: 1024 entries are
  // 10 bits, so from low bit 2 the top is 2 + 10 - 1 = 9, and 257 entries need 9 bits, giving 8.
  // Tables of 0, 1 and 256 entries are not used for this, and the top falls back to 11 or 15 by
  // format.
  const Case cases[] = {
      {FMT_XGRY12, 0, 11, 4096, 0, 11},  {FMT_XGRY12, -3, -1, 4096, 0, 11}, {FMT_XGRY12, 2, -1, 1024, 2, 9},
      {FMT_XGRY16, 4, -1, 0, 4, 15},     {FMT_XGRY12, 0, -1, 0, 0, 11},     {FMT_XGRY16, 0, -2, 256, 0, 15},
      {FMT_XGRY16, 0, -1, 65536, 0, 15}, {FMT_XGRY16, 0, -1, 1, 0, 15},     {FMT_XGRY16, 0, -1, 257, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lowBit) + ".." + std::to_string(c.highBit) + " table " + std::to_string(c.table));
    CMediaType mt = MakeXgryType(c.id, 4, 4, c.lowBit, c.highBit, c.table);
    LONG low = -9, high = -9;
    GetXgryBitRange(Xgry(mt), &low, &high);
    EXPECT_EQ(c.expectedLow, low);
    EXPECT_EQ(c.expectedHigh, high);
  }
}

TEST(CopyGrayTable, CopiesOrResamplesForTheDestinationWindow) {
  CMediaType source = MakeXgryType(FMT_XGRY16, 4, 4, 0, 15, 65536);
  // The low and high bytes of i go into separate channels, so the 65536 entries all differ and a
  // wrong index can't go unnoticed.
  for (int i = 0; i < 65536; ++i) Xgry(source)->table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), 1, 0};

  CMediaType same = MakeXgryType(FMT_XGRY16, 4, 4, 0, 15, 0);
  // The call receives no block length, so the destination must already have room for every entry
  // its bit window can address.
  CopyGrayTable(Xgry(source), Xgry(same));
  EXPECT_EQ(65536u, Xgry(same)->bmiHeader.biClrUsed);
  EXPECT_EQ(0, std::memcmp(Xgry(same)->table, Xgry(source)->table, 65536 * sizeof(RGBQUAD)));

  // Bits 2 to 11 address 1024 entries, so the step through the source is 65536 / 1024 = 64, and
  // entry 513 comes from source entry 32832.
  CMediaType narrower = MakeXgryType(FMT_XGRY12, 4, 4, 2, 11, 0);  // 10 bits: every 64th entry
  CopyGrayTable(Xgry(source), Xgry(narrower));
  ASSERT_EQ(1024u, Xgry(narrower)->bmiHeader.biClrUsed);
  for (int i : {0, 1, 513, 1023}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(0, std::memcmp(&Xgry(narrower)->table[i], &Xgry(source)->table[i * 64], sizeof(RGBQUAD)));
  }

  // A wider destination repeats the narrow source's entries instead of reading past them.
  CMediaType wider = MakeXgryType(FMT_XGRY16, 4, 4, 0, 11, 0);
  // The table filled in the previous step now serves as the source. Its 1024 entries are spread
  // over 4096, each used four times, so entry 4095 takes source entry 4095 / 4 = 1023.
  CopyGrayTable(Xgry(narrower), Xgry(wider));
  ASSERT_EQ(4096u, Xgry(wider)->bmiHeader.biClrUsed);
  EXPECT_EQ(0, std::memcmp(&Xgry(wider)->table[4095], &Xgry(narrower)->table[1023], sizeof(RGBQUAD)));

  CMediaType noTable = MakeXgryType(FMT_XGRY12, 4, 4, 0, 11, 0);
  CMediaType untouched = MakeXgryType(FMT_XGRY12, 4, 4, 0, 11, 16);
  // A source without a table has nothing to copy, and the destination keeps its own count of 16
  // instead of being set to 0.
  CopyGrayTable(Xgry(noTable), Xgry(untouched));
  EXPECT_EQ(16u, Xgry(untouched)->bmiHeader.biClrUsed);
}

}  // namespace
