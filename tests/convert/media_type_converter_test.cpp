#include "convert/media_type_converter.h"

#include <gtest/gtest.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "convert/video_format.h"
#include "tests/support/format_layout.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/media_type_builders.h"

namespace {

using lvp_test::GuardedBuffer;
using lvp_test::MakeVideoType;

BITMAPINFOHEADER* Bmi(CMediaType* mt) { return GetBitmapHeader(mt); }

// A VIDEOINFOHEADER2 type with the given picture aspect ratio.
CMediaType MakeAspectType(VideoFormatId id, LONG width, LONG height, DWORD aspectX, DWORD aspectY) {
  CMediaType mt = MakeVideoType(id, width, height, FORMAT_VideoInfo2);
  auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(mt.Format());
  vih2->dwPictAspectRatioX = aspectX;
  vih2->dwPictAspectRatioY = aspectY;
  return mt;
}

std::vector<TransformInfo> StagesOf(const CColorSpaceConverter& chain) {
  std::vector<TransformInfo> stages(chain.GetTransformCount());
  for (LONG i = 0; i < chain.GetTransformCount(); ++i) EXPECT_EQ(chain.GetTransformInfo(i, &stages[i]), S_OK);
  return stages;
}

// --- validation ---------------------------------------------------------------------------

struct ValidationCase {
  const char* name;
  std::function<CMediaType()> make;
  HRESULT expected;
};

CMediaType Modified(VideoFormatId id, LONG w, LONG h, const std::function<void(CMediaType*)>& change) {
  CMediaType mt = MakeVideoType(id, w, h);
  change(&mt);
  return mt;
}

// A VIDEOINFOHEADER type of id with these three masks after the bitmap header.
CMediaType WithMasks(VideoFormatId id, DWORD r, DWORD g, DWORD b) {
  CMediaType mt = MakeVideoType(id, 16, 8);
  const DWORD masks[3] = {r, g, b};
  std::memcpy(mt.ReallocFormatBuffer(sizeof(VIDEOINFOHEADER) + sizeof(masks)) + sizeof(VIDEOINFOHEADER), masks,
              sizeof(masks));
  return mt;
}

const ValidationCase kValidationCases[] = {
    {"Rgb24", [] { return MakeVideoType(FMT_RGB24, 320, 240); }, S_OK},
    {"Yuy2TopDown", [] { return MakeVideoType(FMT_YUY2, 320, -240); }, S_OK},
    {"I420VideoInfo2", [] { return MakeVideoType(FMT_I420, 320, 240, FORMAT_VideoInfo2); }, S_OK},
    {"NotVideo", [] { return Modified(FMT_RGB24, 8, 8, [](CMediaType* mt) { mt->SetType(&MEDIATYPE_Audio); }); },
     VFW_E_INVALID_MEDIA_TYPE},
    {"WaveFormat",
     [] { return Modified(FMT_RGB24, 8, 8, [](CMediaType* mt) { mt->SetFormatType(&FORMAT_WaveFormatEx); }); },
     VFW_E_INVALID_MEDIA_TYPE},
    {"ShortBlock",
     [] { return Modified(FMT_RGB24, 8, 8, [](CMediaType* mt) { mt->ReallocFormatBuffer(87); }); }, E_INVALIDARG},
    {"TargetNotAtOrigin",
     [] {
       return Modified(FMT_RGB24, 8, 8, [](CMediaType* mt) {
         reinterpret_cast<VIDEOINFOHEADER*>(mt->Format())->rcTarget = {2, 0, 8, 8};
       });
     },
     VFW_E_INVALID_MEDIA_TYPE},
    {"UnknownSubtype",
     [] { return Modified(FMT_RGB24, 8, 8, [](CMediaType* mt) { mt->SetSubtype(&GUID_NULL); }); },
     VFW_E_INVALID_MEDIA_TYPE},
    {"ZeroWidth", [] { return MakeVideoType(FMT_RGB24, 0, 8); }, E_INVALIDARG},
    {"NegativeWidth", [] { return MakeVideoType(FMT_RGB24, -8, 8); }, E_INVALIDARG},
    {"ZeroHeight", [] { return MakeVideoType(FMT_RGB24, 8, 0); }, E_INVALIDARG},
    {"SizeBeyond32Bits", [] { return MakeVideoType(FMT_RGB32, 40000, 40000); }, E_INVALIDARG},
    {"SizeBeyond32BitsPlanar", [] { return MakeVideoType(FMT_P010, 60000, 30000); }, E_INVALIDARG},
    // A header bit count below the format's would make rows overlap.
    {"StrideShorterThanARow",
     [] { return Modified(FMT_YUY2, 64, 8, [](CMediaType* mt) { Bmi(mt)->biBitCount = 8; }); }, E_INVALIDARG},
    {"SampleSmallerThanImage",
     [] { return Modified(FMT_RGB24, 64, 8, [](CMediaType* mt) { mt->SetSampleSize(64 * 3 * 8 - 1); }); },
     E_INVALIDARG},
    {"ImageSizeSmallerThanImage",
     [] { return Modified(FMT_I420, 64, 8, [](CMediaType* mt) { Bmi(mt)->biSizeImage = 64 * 8; }); },
     E_INVALIDARG},
    // The sample must hold the whole bitmap, not just the target rectangle.
    {"SampleHoldsOnlyTheTarget",
     [] {
       return Modified(FMT_RGB32, 64, 8, [](CMediaType* mt) {
         reinterpret_cast<VIDEOINFOHEADER*>(mt->Format())->rcTarget = {0, 0, 32, 4};
         Bmi(mt)->biSizeImage = 32 * 4 * 4;
       });
     },
     E_INVALIDARG},
    {"I420OddHeight", [] { return MakeVideoType(FMT_I420, 64, 9); }, E_INVALIDARG},
    {"NV12OddWidth", [] { return MakeVideoType(FMT_NV12, 63, 8); }, E_INVALIDARG},
    {"Rgb24OddSizes", [] { return MakeVideoType(FMT_RGB24, 63, 9); }, S_OK},
    // What the bitmap header declares after itself must be in the block, as renderers read it.
    {"Rgb565WithoutRoomForItsMasks", [] { return MakeVideoType(FMT_RGB565, 16, 8); }, E_INVALIDARG},
    {"Rgb565WithItsMasks", [] { return WithMasks(FMT_RGB565, 0xF800, 0x07E0, 0x001F); }, S_OK},
    {"Rgb565WithTheMasksOf555", [] { return WithMasks(FMT_RGB565, 0x7C00, 0x03E0, 0x001F); }, E_INVALIDARG},
    {"Rgb555WithItsMasks", [] { return WithMasks(FMT_RGB555, 0x7C00, 0x03E0, 0x001F); }, S_OK},
    {"Rgb555AsBiRgbNeedsNoMasks",
     [] { return Modified(FMT_RGB555, 16, 8, [](CMediaType* mt) { Bmi(mt)->biCompression = BI_RGB; }); }, S_OK},
    {"Rgb32BitfieldsWithoutMasks",
     [] { return Modified(FMT_RGB32, 16, 8, [](CMediaType* mt) { Bmi(mt)->biCompression = BI_BITFIELDS; }); },
     E_INVALIDARG},
    {"Rgb8WithoutItsTable", [] { return MakeVideoType(FMT_Palette8, 16, 8); }, E_INVALIDARG},
    {"Rgb8WithFewerColoursThanItCounts",
     [] {
       CMediaType mt = MakeVideoType(FMT_Palette8, 16, 8, FORMAT_VideoInfo, lvp_test::GrayRamp(16));
       Bmi(&mt)->biClrUsed = 17;
       return mt;
     },
     E_INVALIDARG},
    {"Rgb8WithTheColoursItCounts",
     [] { return MakeVideoType(FMT_Palette8, 16, 8, FORMAT_VideoInfo, {{1, 2, 3, 0}, {40, 50, 60, 0}}); }, S_OK},
    {"Rgb4WithItsTableInAVideoInfo2",
     [] { return MakeVideoType(FMT_Gray4, 16, 8, FORMAT_VideoInfo2, lvp_test::GrayRamp(16)); }, S_OK},
    {"Rgb4WithoutItsTableInAVideoInfo2", [] { return MakeVideoType(FMT_Gray4, 16, 8, FORMAT_VideoInfo2); },
     E_INVALIDARG},
    {"Y800HasNoTable", [] { return MakeVideoType(FMT_Y800, 16, 8); }, S_OK},
    {"HeaderLongerThanTheBlock",
     [] { return Modified(FMT_RGB24, 16, 8, [](CMediaType* mt) { Bmi(mt)->biSize = 41; }); }, E_INVALIDARG},
    {"XgryWithItsTable", [] { return lvp_test::MakeXgryType(FMT_XGRY16, 16, 8, 0, 15, 65536); }, S_OK},
};

class Validation : public testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, Result) {
  const CMediaType mt = GetParam().make();
  EXPECT_EQ(CMediaTypeConverter::IsValidInputMediaType(&mt), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(MediaTypes, Validation, testing::ValuesIn(kValidationCases),
                         [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

// --- the converter ------------------------------------------------------------------------

TEST(CMediaTypeConverter, BottomUpRgbToYuy2IsTurnedOver) {
  const CMediaType in = MakeVideoType(FMT_RGB24, 2, 2);  // bottom-up: the first row in memory is the bottom
  const CMediaType out = MakeVideoType(FMT_YUY2, 2, 2);
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&in, &out, &hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(converter.InputGeometry().stride, -8);
  EXPECT_EQ(converter.OutputGeometry().stride, 4);
  BYTE src[16] = {};
  memset(src, 255, 6);  // bottom row white, top row black
  BYTE dst[8];
  memset(dst, 0xEE, sizeof(dst));
  ASSERT_EQ(converter.Convert(src, sizeof(src), dst, sizeof(dst)), S_OK);
  EXPECT_LE(dst[0], 17);  // top row: black luma
  EXPECT_GE(dst[4], 233);  // bottom row: white luma
}

TEST(CMediaTypeConverter, BottomUpToBottomUpIsNotTurned) {
  const CMediaType in = MakeVideoType(FMT_RGB24, 4, 2);
  const CMediaType out = MakeVideoType(FMT_RGB32, 4, 2);
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&in, &out, &hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(converter.InputGeometry().stride, 12);
  EXPECT_EQ(converter.OutputGeometry().stride, 16);
  BYTE src[24];
  for (int i = 0; i < 24; ++i) src[i] = static_cast<BYTE>(i);
  BYTE dst[32] = {};
  ASSERT_EQ(converter.Convert(src, sizeof(src), dst, sizeof(dst)), S_OK);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[16], 12);  // memory row 1 stays memory row 1
}

struct PlacementCase {
  const char* name;
  std::function<CMediaType()> in, out;
  std::vector<TransformInfo> stages;
};

const PlacementCase kPlacementCases[] = {
    {"SameSizeAndAspectIsACopy", [] { return MakeVideoType(FMT_RGB24, 320, 240); },
     [] { return MakeVideoType(FMT_RGB24, 320, 240); }, {{TRANSFORM_CONVERT, FMT_RGB24, FMT_RGB24, 0, 0, 0, 0}}},
    // 640 + 2 < 720: 40 black columns on each side.
    {"PillarboxSquarePixels", [] { return MakeVideoType(FMT_RGB32, 640, 480); },
     [] { return MakeVideoType(FMT_RGB32, 720, 480); }, {{TRANSFORM_RESIZE, FMT_RGB32, FMT_None, 0, 0, 640, 480}}},
    // Display 1024 x 576 into 768 x 576: 432 display rows, still 432 pixels.
    {"LetterboxWideIntoNarrowAspect", [] { return MakeAspectType(FMT_RGB24, 720, 576, 16, 9); },
     [] { return MakeAspectType(FMT_RGB24, 720, 576, 4, 3); },
     {{TRANSFORM_RESIZE, FMT_RGB24, FMT_None, 0, 0, 720, 432}}},
    // Within two rows the picture is stretched instead.
    {"TwoRowsAreStretched", [] { return MakeVideoType(FMT_RGB24, 640, 478); },
     [] { return MakeVideoType(FMT_RGB24, 640, 480); }, {{TRANSFORM_RESIZE, FMT_RGB24, FMT_None, 0, 0, 0, 0}}},
    {"PlanarLetterbox", [] { return MakeVideoType(FMT_YUY2, 640, 480); },
     [] { return MakeVideoType(FMT_I420, 1280, 720); },
     {{TRANSFORM_CONVERT, FMT_YUY2, FMT_I420, 0, 0, 0, 0},
      {TRANSFORM_RESIZE, FMT_I420, FMT_None, 960, 720, 0, 0},
      {TRANSFORM_PLACE, FMT_I420, FMT_None, 0, 0, 960, 720}}},
    // A one-pixel difference that the output format's alignment explains needs no resize.
    {"AlignmentDifferenceIsNoResize", [] { return MakeVideoType(FMT_RGB24, 641, 480); },
     [] { return MakeVideoType(FMT_YUY2, 640, 480); }, {{TRANSFORM_CONVERT, FMT_RGB24, FMT_YUY2, 0, 0, 0, 0}}},
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, Stages) {
  const CMediaType in = GetParam().in(), out = GetParam().out();
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&in, &out, &hr);
  ASSERT_EQ(hr, S_OK);
  const std::vector<TransformInfo> stages = StagesOf(converter);
  ASSERT_EQ(stages.size(), GetParam().stages.size());
  for (size_t i = 0; i < stages.size(); ++i) {
    SCOPED_TRACE("stage " + std::to_string(i));
    const TransformInfo& e = GetParam().stages[i];
    EXPECT_EQ(stages[i].kind, e.kind);
    EXPECT_EQ(stages[i].format, e.format);
    EXPECT_EQ(stages[i].dstFormat, e.dstFormat);
    EXPECT_EQ(stages[i].targetWidth, e.targetWidth);
    EXPECT_EQ(stages[i].targetHeight, e.targetHeight);
    EXPECT_EQ(stages[i].placeWidth, e.placeWidth);
    EXPECT_EQ(stages[i].placeHeight, e.placeHeight);
  }
}

INSTANTIATE_TEST_SUITE_P(Converter, Placement, testing::ValuesIn(kPlacementCases),
                         [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST(CMediaTypeConverter, PillarboxedFramePixels) {
  const CMediaType in = MakeVideoType(FMT_RGB32, 4, 2), out = MakeVideoType(FMT_RGB32, 12, 2);
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&in, &out, &hr);
  ASSERT_EQ(hr, S_OK);
  std::vector<BYTE> src(4 * 2 * 4, 200);
  GuardedBuffer dst(12 * 2 * 4, 0xEE);
  ASSERT_EQ(converter.Convert(src.data(), static_cast<LONG>(src.size()), dst.data(), static_cast<LONG>(dst.size())),
            S_OK);
  for (LONG x = 0; x < 12; ++x) EXPECT_EQ(dst.data()[x * 4], x >= 4 && x < 8 ? 200 : 0) << x;
  EXPECT_TRUE(dst.Intact());
}

TEST(CMediaTypeConverter, ShortBuffersAreRefusedUntouched) {
  const CMediaType in = MakeVideoType(FMT_I420, 64, 32), out = MakeVideoType(FMT_RGB32, 64, 32);
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&in, &out, &hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(converter.InputImageSize(), 64 * 32 * 3 / 2);
  EXPECT_EQ(converter.OutputImageSize(), 64 * 32 * 4);
  std::vector<BYTE> src(converter.InputImageSize(), 100);
  GuardedBuffer dst(converter.OutputImageSize(), 0xEE);
  EXPECT_EQ(converter.Convert(src.data(), converter.InputImageSize() - 1, dst.data(), converter.OutputImageSize()),
            E_INVALIDARG);
  EXPECT_EQ(converter.Convert(src.data(), converter.InputImageSize(), dst.data(), converter.OutputImageSize() - 1),
            E_INVALIDARG);
  EXPECT_EQ(converter.Convert(nullptr, converter.InputImageSize(), dst.data(), converter.OutputImageSize()),
            E_POINTER);
  for (LONG i = 0; i < converter.OutputImageSize(); ++i) ASSERT_EQ(dst.data()[i], 0xEE) << i;
  EXPECT_EQ(converter.Convert(src.data(), converter.InputImageSize(), dst.data(), converter.OutputImageSize()), S_OK);
  EXPECT_NE(dst.data()[0], 0xEE);
  EXPECT_TRUE(dst.Intact());
}

// A planar type whose header gives rows a wider stride than the format's (here through a
// biCompression that is not the subtype's FourCC): its chroma planes follow all rows at that
// stride, and the sample size must cover them.
TEST(CMediaTypeConverter, PaddedPlanarStrideIsSizedWithItsChromaPlanes) {
  const CMediaType in = MakeVideoType(FMT_RGB32, 64, 32);
  CMediaType out = MakeVideoType(FMT_YV12, 64, 32);
  BITMAPINFOHEADER* bmi = GetBitmapHeader(&out);
  bmi->biCompression = BI_RGB;
  bmi->biBitCount = 16;  // rows of 128 bytes where YV12 needs 64
  bmi->biSizeImage = 128 * 32 * 2;
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&in, &out, &hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(converter.OutputImageSize(), 128 * 32 + 64 * 32);
  std::vector<BYTE> src(converter.InputImageSize(), 100);
  GuardedBuffer dst(converter.OutputImageSize(), 0xEE);
  EXPECT_EQ(converter.Convert(src.data(), converter.InputImageSize(), dst.data(), converter.OutputImageSize()), S_OK);
  EXPECT_TRUE(dst.Intact());
}

TEST(CMediaTypeConverter, PairWithoutAChainHasNoStages) {
  const CMediaType in = MakeVideoType(FMT_Palette1, 64, 8, FORMAT_VideoInfo, {{0, 0, 0, 0}, {255, 0, 0, 0}});
  const CMediaType out = lvp_test::MakeXgryType(FMT_XGRY16, 64, 8, 0, 15, 0);
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&in, &out, &hr);
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(converter.GetTransformCount(), 0);
}

TEST(CMediaTypeConverter, PaletteOfTheInputReachesTheKernel) {
  const CMediaType in = MakeVideoType(FMT_Palette8, 4, -1, FORMAT_VideoInfo, {{1, 2, 3, 0}, {40, 50, 60, 0}});
  const CMediaType out = MakeVideoType(FMT_RGB24, 4, -1);
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&in, &out, &hr);
  ASSERT_EQ(hr, S_OK);
  const BYTE src[4] = {1, 0, 1, 1};
  BYTE dst[12] = {};
  ASSERT_EQ(converter.Convert(src, 4, dst, 12), S_OK);
  const BYTE expected[12] = {40, 50, 60, 1, 2, 3, 40, 50, 60, 40, 50, 60};
  EXPECT_EQ(memcmp(dst, expected, 12), 0);
}

// --- pairs whose chain is built another way, or refused --------------------------------------

// CanConvert accepts the pair and its converter built.
testing::AssertionResult AcceptedAndBuilt(const CMediaType& in, const CMediaType& out, HRESULT built) {
  const HRESULT can = CMediaTypeConverter2::CanConvert(&in, &out);
  if (can == S_OK && built == S_OK) return testing::AssertionSuccess();
  return testing::AssertionFailure() << std::hex << "CanConvert " << can << ", built " << built;
}

// A same-format resize of an indexed or extended gray format is a lone resize: it scales the
// indices (or samples) and takes no table.
struct SameFormatResizeCase {
  const char* name;
  VideoFormatId id;
  LONG bytesPerPixel;
};
class SameFormatResize : public testing::TestWithParam<SameFormatResizeCase> {};

TEST_P(SameFormatResize, IsOneResizeStageThatScales) {
  const SameFormatResizeCase& c = GetParam();
  const std::vector<RGBQUAD> palette = c.id == FMT_Gray8 ? lvp_test::GrayRamp(256) : std::vector<RGBQUAD>(256, {9, 9, 9, 0});
  const CMediaType in = c.id == FMT_XGRY16 ? lvp_test::MakeXgryType(c.id, 24, -4, 0, 15, 0)
                                           : MakeVideoType(c.id, 24, -4, FORMAT_VideoInfo, palette);
  const CMediaType out = c.id == FMT_XGRY16 ? lvp_test::MakeXgryType(c.id, 12, -2, 0, 15, 0)
                                            : MakeVideoType(c.id, 12, -2, FORMAT_VideoInfo, palette);
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&in, &out, &hr);
  ASSERT_TRUE(AcceptedAndBuilt(in, out, hr));
  const std::vector<TransformInfo> stages = StagesOf(converter);
  ASSERT_EQ(stages.size(), 1u);
  EXPECT_EQ(stages[0].kind, TRANSFORM_RESIZE);
  // Halving both sides takes every second pixel of every second row.
  const LONG srcStride = 24 * c.bytesPerPixel, dstStride = 12 * c.bytesPerPixel;
  std::vector<BYTE> src(converter.InputImageSize());
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>(i);
  GuardedBuffer dst(converter.OutputImageSize(), 0xEE);
  ASSERT_EQ(converter.Convert(src.data(), converter.InputImageSize(), dst.data(), converter.OutputImageSize()), S_OK);
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 12 * c.bytesPerPixel; ++x) {
      const LONG pixel = x / c.bytesPerPixel, byte = x % c.bytesPerPixel;
      ASSERT_EQ(dst.data()[y * dstStride + x], src[2 * y * srcStride + 2 * pixel * c.bytesPerPixel + byte]) << y << "," << x;
    }
  EXPECT_TRUE(dst.Intact());
}

const SameFormatResizeCase kSameFormatResizeCases[] = {
    {"Gray8", FMT_Gray8, 1}, {"Palette8", FMT_Palette8, 1}, {"XGRY16", FMT_XGRY16, 2}};
INSTANTIATE_TEST_SUITE_P(Converter, SameFormatResize, testing::ValuesIn(kSameFormatResizeCases),
                         [](const testing::TestParamInfo<SameFormatResizeCase>& info) { return std::string(info.param.name); });

// A letterbox that would fall on a resize in a format whose black cannot be painted goes to
// the first later format that can be painted.
TEST(CMediaTypeConverter, LetterboxOfAPaletteResizeIsPlacedAfterTheConversion) {
  const CMediaType in = MakeVideoType(FMT_Gray1, 48, -12, FORMAT_VideoInfo, {{0, 0, 0, 0}, {255, 255, 255, 0}});
  const CMediaType out = MakeVideoType(FMT_RGB24, 24, -4);
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&in, &out, &hr);
  ASSERT_TRUE(AcceptedAndBuilt(in, out, hr));
  const std::vector<TransformInfo> stages = StagesOf(converter);
  ASSERT_EQ(stages.size(), 3u);
  EXPECT_EQ(stages[0].kind, TRANSFORM_RESIZE);
  EXPECT_EQ(stages[0].format, FMT_Gray1);
  EXPECT_EQ(stages[0].targetWidth, 16);
  EXPECT_EQ(stages[0].placeWidth, 0);
  EXPECT_EQ(stages[1].kind, TRANSFORM_CONVERT);
  EXPECT_EQ(stages[2].kind, TRANSFORM_PLACE);
  EXPECT_EQ(stages[2].format, FMT_RGB24);
  // A white picture, 16 x 4 in the middle of the 24 x 4 frame, black around it.
  std::vector<BYTE> src(converter.InputImageSize(), 0xFF);
  GuardedBuffer dst(converter.OutputImageSize(), 0xEE);
  ASSERT_EQ(converter.Convert(src.data(), converter.InputImageSize(), dst.data(), converter.OutputImageSize()), S_OK);
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 24; ++x) EXPECT_EQ(dst.data()[y * 72 + 3 * x], x >= 4 && x < 20 ? 255 : 0) << y << "," << x;
  EXPECT_TRUE(dst.Intact());
}

// A picture smaller than a pixel group of a stage on the way leaves that stage nothing to
// convert: the pair is refused, and its converter is not built.
struct TooSmallCase {
  const char* name;
  VideoFormatId in;
  LONG inWidth, inHeight;
  VideoFormatId out;
  LONG outWidth, outHeight;
};
class TooSmall : public testing::TestWithParam<TooSmallCase> {};

TEST_P(TooSmall, PairIsRefused) {
  const TooSmallCase& c = GetParam();
  const CMediaType in = MakeVideoType(c.in, c.inWidth, -c.inHeight), out = MakeVideoType(c.out, c.outWidth, -c.outHeight);
  ASSERT_EQ(CMediaTypeConverter::IsValidInputMediaType(&in), S_OK);
  ASSERT_EQ(CMediaTypeConverter::IsValidInputMediaType(&out), S_OK);
  EXPECT_EQ(CMediaTypeConverter2::CanConvert(&in, &out), S_FALSE);
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&in, &out, &hr);
  EXPECT_EQ(hr, VFW_E_TYPE_NOT_ACCEPTED);
}

const TooSmallCase kTooSmallCases[] = {
    {"Y800ToI420", FMT_Y800, 1, 1, FMT_I420, 2, 2}, {"Y800ToIYUV", FMT_Y800, 1, 1, FMT_IYUV, 2, 2},
    {"Y800ToYV12", FMT_Y800, 1, 1, FMT_YV12, 2, 2}, {"Y800ToNV12", FMT_Y800, 1, 1, FMT_NV12, 2, 2},
    {"Y800ToP010", FMT_Y800, 1, 1, FMT_P010, 2, 2}, {"I420ToRGB32OnePixel", FMT_I420, 2, 2, FMT_RGB32, 1, 1},
};
INSTANTIATE_TEST_SUITE_P(Converter, TooSmall, testing::ValuesIn(kTooSmallCases),
                         [](const testing::TestParamInfo<TooSmallCase>& info) { return std::string(info.param.name); });

// --- the type holder ----------------------------------------------------------------------

TEST(CMediaTypeConverter2, NameCarriesTheSuffix) {
  CMediaTypeConverter2 holder("XMVLiveProc");
  EXPECT_STREQ(holder.Name(), "XMVLiveProcCvt2");
  std::string longName(300, 'x');
  CMediaTypeConverter2 bounded(longName.c_str());
  EXPECT_EQ(strlen(bounded.Name()), 199u);
}

TEST(CMediaTypeConverter2, ConverterLivesUntilATypeReallyChanges) {
  CMediaTypeConverter2 holder("Test");
  const CMediaType in = MakeVideoType(FMT_YUY2, 64, 32), out = MakeVideoType(FMT_RGB32, 64, 32);
  EXPECT_EQ(holder.CreateAndInitConverter(), S_OK);
  EXPECT_EQ(holder.m_pConverter, nullptr);
  ASSERT_EQ(holder.SetConverterMediaType(FALSE, &in), S_OK);
  ASSERT_EQ(holder.SetConverterMediaType(TRUE, &out), S_OK);
  ASSERT_EQ(holder.CreateAndInitConverter(), S_OK);
  CMediaTypeConverter* built = holder.m_pConverter;
  ASSERT_NE(built, nullptr);

  // The same type again, and one whose only difference is the sign of a YUY2 height.
  EXPECT_EQ(holder.SetConverterMediaType(FALSE, &in), S_OK);
  const CMediaType flipped = MakeVideoType(FMT_YUY2, 64, -32);
  EXPECT_EQ(holder.SetConverterMediaTypeCopy(FALSE, &flipped), S_OK);
  EXPECT_EQ(holder.m_pConverter, built);

  // An invalid type is refused and changes nothing.
  const CMediaType bad = MakeVideoType(FMT_YUY2, 0, 32);
  EXPECT_EQ(holder.SetConverterMediaType(FALSE, &bad), E_INVALIDARG);
  EXPECT_EQ(holder.m_pConverter, built);

  const CMediaType bigger = MakeVideoType(FMT_YUY2, 128, 32);
  EXPECT_EQ(holder.SetConverterMediaType(FALSE, &bigger), S_OK);
  EXPECT_EQ(holder.m_pConverter, nullptr);
  EXPECT_EQ(holder.CreateAndInitConverter(), S_OK);
  ASSERT_NE(holder.m_pConverter, nullptr);
  EXPECT_EQ(holder.m_pConverter->InputImageSize(), 128 * 32 * 2);
}

TEST(CMediaTypeConverter2, CanConvert) {
  const CMediaType yuy2 = MakeVideoType(FMT_YUY2, 64, 32), rgb = MakeVideoType(FMT_RGB24, 32, 16);
  const CMediaType palette1 = MakeVideoType(FMT_Palette1, 64, 8, FORMAT_VideoInfo, {{0, 0, 0, 0}, {9, 9, 9, 0}});
  const CMediaType xgry = lvp_test::MakeXgryType(FMT_XGRY16, 64, 8, 0, 15, 0);
  const CMediaType bad = MakeVideoType(FMT_RGB24, 32, 0);
  EXPECT_EQ(CMediaTypeConverter2::CanConvert(&yuy2, &rgb), S_OK);
  EXPECT_EQ(CMediaTypeConverter2::CanConvert(&palette1, &xgry), S_FALSE);
  EXPECT_EQ(CMediaTypeConverter2::CanConvert(&yuy2, &bad), E_INVALIDARG);
  EXPECT_EQ(CMediaTypeConverter2::CanConvert(&bad, &yuy2), E_INVALIDARG);
}

TEST(CMediaTypeConverter2, OutputTypeIsCheckedAgainstTheInput) {
  CMediaTypeConverter2 holder("Test");
  const CMediaType palette1 = MakeVideoType(FMT_Palette1, 64, 8, FORMAT_VideoInfo, {{0, 0, 0, 0}, {9, 9, 9, 0}});
  const CMediaType xgry = lvp_test::MakeXgryType(FMT_XGRY16, 64, 8, 0, 15, 0);
  ASSERT_EQ(holder.SetConverterMediaType(FALSE, &palette1), S_OK);
  // No chain is not a failure: the update goes on, the converter just has no stages.
  EXPECT_EQ(holder.SetConverterMediaType(TRUE, &xgry), S_OK);
  EXPECT_EQ(holder.CreateAndInitConverter(), S_OK);
  ASSERT_NE(holder.m_pConverter, nullptr);
  EXPECT_EQ(holder.m_pConverter->GetTransformCount(), 0);
}

struct SameCase {
  const char* name;
  std::function<CMediaType()> a, b;
  bool same;
};

CMediaType WithTime(VideoFormatId id, REFERENCE_TIME t) {
  CMediaType mt = MakeVideoType(id, 64, 32);
  reinterpret_cast<VIDEOINFOHEADER*>(mt.Format())->AvgTimePerFrame = t;
  return mt;
}

const SameCase kSameCases[] = {
    {"Identical", [] { return MakeVideoType(FMT_RGB24, 64, 32); }, [] { return MakeVideoType(FMT_RGB24, 64, 32); },
     true},
    {"OtherSubtype", [] { return MakeVideoType(FMT_RGB24, 64, 32); }, [] { return MakeVideoType(FMT_RGB32, 64, 32); },
     false},
    {"Yuy2HeightSign", [] { return MakeVideoType(FMT_YUY2, 64, 32); }, [] { return MakeVideoType(FMT_YUY2, 64, -32); },
     true},
    {"RgbHeightSign", [] { return MakeVideoType(FMT_RGB24, 64, 32); },
     [] { return MakeVideoType(FMT_RGB24, 64, -32); }, false},
    {"DefaultFrameTime", [] { return WithTime(FMT_RGB24, 0); }, [] { return WithTime(FMT_RGB24, 333334); }, true},
    {"FrameTimeOffByTwo", [] { return WithTime(FMT_RGB24, 333333); }, [] { return WithTime(FMT_RGB24, 333335); },
     false},
    // Frame times from opposite ends of the range: the difference does not fit in 64 bits.
    {"FrameTimesFarApart", [] { return WithTime(FMT_RGB24, INT64_MAX); }, [] { return WithTime(FMT_RGB24, -INT64_MAX); },
     false},
    {"VideoInfoAndVideoInfo2", [] { return MakeVideoType(FMT_YUY2, 64, 32); },
     [] { return MakeVideoType(FMT_YUY2, 64, 32, FORMAT_VideoInfo2); }, true},
    {"OtherAspect", [] { return MakeVideoType(FMT_YUY2, 64, 32); },
     [] { return MakeAspectType(FMT_YUY2, 64, 32, 16, 9); }, false},
    {"WholePictureTarget", [] { return MakeVideoType(FMT_RGB24, 64, 32); },
     [] {
       CMediaType mt = MakeVideoType(FMT_RGB24, 64, 32);
       reinterpret_cast<VIDEOINFOHEADER*>(mt.Format())->rcTarget = {0, 0, 64, 32};
       return mt;
     },
     true},
    {"SmallerTarget", [] { return MakeVideoType(FMT_RGB24, 64, 32); },
     [] {
       CMediaType mt = MakeVideoType(FMT_RGB24, 64, 32);
       reinterpret_cast<VIDEOINFOHEADER*>(mt.Format())->rcTarget = {0, 0, 32, 32};
       return mt;
     },
     false},
    {"LongerBlockWithSameHeader", [] { return MakeVideoType(FMT_RGB24, 64, 32); },
     [] {
       CMediaType mt = MakeVideoType(FMT_RGB24, 64, 32);
       mt.ReallocFormatBuffer(mt.FormatLength() + 12);
       memset(mt.Format() + 88, 0x5A, 12);
       return mt;
     },
     true},
    {"XgryBitWindow", [] { return lvp_test::MakeXgryType(FMT_XGRY16, 64, 8, 0, 15, 0); },
     [] { return lvp_test::MakeXgryType(FMT_XGRY16, 64, 8, 4, 15, 0); }, false},
};

class SameMediaType : public testing::TestWithParam<SameCase> {};

TEST_P(SameMediaType, Result) {
  const CMediaType a = GetParam().a(), b = GetParam().b();
  EXPECT_EQ(CMediaTypeConverter2::IsSameMediaType(a, b), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(Types, SameMediaType, testing::ValuesIn(kSameCases),
                         [](const testing::TestParamInfo<SameCase>& info) { return std::string(info.param.name); });

}  // namespace

// --- steady state -------------------------------------------------------------------------

// Every heap allocation of the process is counted: through malloc where the C library lets a
// program replace it (glibc without AddressSanitizer), else through operator new.
namespace {
std::atomic<long> g_allocationCount{0};
}  // namespace

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define LVP_COUNTS_MALLOC 1
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t bytes) {
  ++g_allocationCount;
  return __libc_malloc(bytes);
}
void* calloc(size_t count, size_t bytes) {
  ++g_allocationCount;
  return __libc_calloc(count, bytes);
}
void* realloc(void* block, size_t bytes) {
  ++g_allocationCount;
  return __libc_realloc(block, bytes);
}
}
#else
#define LVP_COUNTS_MALLOC 0
// The replacements pair operator new with free on purpose: both sides are ours.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t bytes) {
  ++g_allocationCount;
  if (void* p = malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t bytes) { return operator new(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  ++g_allocationCount;
  return malloc(bytes ? bytes : 1);
}
void* operator new[](size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
#endif

namespace {

struct SteadyCase {
  const char* name;
  VideoFormatId in;
  LONG inW, inH;
  VideoFormatId out;
  LONG outW, outH;
  LONG stages;
};

const SteadyCase kSteadyCases[] = {
    {"Direct", FMT_RGB24, 320, 240, FMT_RGB32, 320, 240, 1},
    {"TwoStep", FMT_NV12, 320, 240, FMT_RGB32, 320, 240, 2},
    {"ResizeBefore", FMT_I420, 320, 240, FMT_RGB32, 640, 480, 2},
    {"ResizeBetween", FMT_NV12, 320, 240, FMT_RGB32, 640, 480, 3},
    {"ResizeAfter", FMT_UYVY, 320, 240, FMT_YV12, 640, 480, 3},
    {"InterleavedChromaResize", FMT_NV12, 320, 240, FMT_NV12, 200, 150, 1},
    {"PackedPlacement", FMT_RGB24, 640, 480, FMT_YUY2, 1280, 720, 2},
    {"PlanarPlacement", FMT_I420, 640, 480, FMT_RGB32, 1280, 720, 3},
    {"AllFourStages", FMT_UYVY, 640, 480, FMT_YV12, 1280, 720, 4},
};

class SteadyState : public testing::TestWithParam<SteadyCase> {};

TEST_P(SteadyState, FramesAfterTheFirstAllocateNothing) {
  const SteadyCase& c = GetParam();
  const CMediaType in = MakeVideoType(c.in, c.inW, c.inH), out = MakeVideoType(c.out, c.outW, c.outH);
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&in, &out, &hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(converter.GetTransformCount(), c.stages);
  std::vector<BYTE> src(converter.InputImageSize());
  lvp_test::FillRandom(src.data(), src.size(), 7);
  std::vector<BYTE> dst(converter.OutputImageSize());
  const LONG cbSrc = converter.InputImageSize(), cbDst = converter.OutputImageSize();
  ASSERT_EQ(converter.Convert(src.data(), cbSrc, dst.data(), cbDst), S_OK);
  const long before = g_allocationCount.load();
  for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(converter.Convert(src.data(), cbSrc, dst.data(), cbDst), S_OK);
  EXPECT_EQ(g_allocationCount.load() - before, 0) << (LVP_COUNTS_MALLOC ? "malloc" : "operator new") << " calls";
  // The counter does count: a fresh converter's first frame allocates its buffers.
  HRESULT hr2 = E_FAIL;
  CMediaTypeConverter fresh(&in, &out, &hr2);
  const long beforeFirst = g_allocationCount.load();
  ASSERT_EQ(fresh.Convert(src.data(), cbSrc, dst.data(), cbDst), S_OK);
  if (LVP_COUNTS_MALLOC && c.stages > 1) {
    EXPECT_GT(g_allocationCount.load() - beforeFirst, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Chains, SteadyState, testing::ValuesIn(kSteadyCases),
                         [](const testing::TestParamInfo<SteadyCase>& info) { return std::string(info.param.name); });

}  // namespace
