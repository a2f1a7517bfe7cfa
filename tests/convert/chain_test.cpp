#include "convert/color_space_converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/conversion_table.h"
#include "convert/cpu_features.h"
#include "convert/video_format.h"
#include "tests/support/format_layout.h"
#include "tests/support/guarded_buffer.h"

namespace {

using lvp_test::GuardedBuffer;

struct Stage {
  TransformKind kind;
  VideoFormatId format;
  VideoFormatId dstFormat;  // FMT_None for resize and placement stages
  LONG targetWidth = 0, targetHeight = 0, placeWidth = 0, placeHeight = 0;
};

std::string Describe(const TransformInfo& s) {
  static const char* const kKinds[] = {"unset", "convert", "resize", "place"};
  std::string text = std::string(kKinds[s.kind]) + " " + GetFormatName(s.format);
  if (s.kind == TRANSFORM_CONVERT) text += std::string("->") + GetFormatName(s.dstFormat);
  if (s.targetWidth) text += " target " + std::to_string(s.targetWidth) + "x" + std::to_string(s.targetHeight);
  if (s.placeWidth) text += " place " + std::to_string(s.placeWidth) + "x" + std::to_string(s.placeHeight);
  return text;
}

std::string Describe(const Stage& s) {
  return Describe(TransformInfo{s.kind, s.format, s.dstFormat, s.targetWidth, s.targetHeight, s.placeWidth,
                                s.placeHeight});
}

std::vector<std::string> StagesOf(const CColorSpaceConverter& chain) {
  std::vector<std::string> stages;
  for (LONG i = 0; i < chain.GetTransformCount(); ++i) {
    TransformInfo info;
    EXPECT_EQ(chain.GetTransformInfo(i, &info), S_OK);
    stages.push_back(Describe(info));
  }
  return stages;
}

std::vector<std::string> Expected(const std::vector<Stage>& stages) {
  std::vector<std::string> text;
  for (const Stage& s : stages) text.push_back(Describe(s));
  return text;
}

HRESULT Build(CColorSpaceConverter* chain, VideoFormatId src, VideoFormatId dst, bool resize) {
  int first, second, position;
  if (CColorSpaceConverter::PlanConversion(src, dst, resize, &first, &second, &position) != 0) return S_FALSE;
  return chain->BuildChain(first, second, position);
}

constexpr VideoFormatId N = FMT_None;

// --- planning -----------------------------------------------------------------------------

struct ChainCase {
  const char* name;
  VideoFormatId src, dst;
  bool resize;
  LONG placeWidth, placeHeight;  // 0: no letterboxing
  std::vector<Stage> stages;
};

const ChainCase kChainCases[] = {
    {"I420ToRGB32Resize", FMT_I420, FMT_RGB32, true, 0, 0,
     {{TRANSFORM_RESIZE, FMT_I420, N}, {TRANSFORM_CONVERT, FMT_I420, FMT_RGB32}}},
    {"I420CopyWithoutResize", FMT_I420, FMT_I420, false, 0, 0, {{TRANSFORM_CONVERT, FMT_I420, FMT_I420}}},
    {"I420ResizeDropsIdentity", FMT_I420, FMT_I420, true, 0, 0, {{TRANSFORM_RESIZE, FMT_I420, N}}},
    {"NV12ToRGB32Resize", FMT_NV12, FMT_RGB32, true, 0, 0,
     {{TRANSFORM_CONVERT, FMT_NV12, FMT_YV12}, {TRANSFORM_RESIZE, FMT_YV12, N},
      {TRANSFORM_CONVERT, FMT_YV12, FMT_RGB32}}},
    {"NV12ToRGB32", FMT_NV12, FMT_RGB32, false, 0, 0,
     {{TRANSFORM_CONVERT, FMT_NV12, FMT_YV12}, {TRANSFORM_CONVERT, FMT_YV12, FMT_RGB32}}},
    {"UYVYToYV12Resize", FMT_UYVY, FMT_YV12, true, 0, 0,
     {{TRANSFORM_CONVERT, FMT_UYVY, FMT_YUY2}, {TRANSFORM_CONVERT, FMT_YUY2, FMT_YV12},
      {TRANSFORM_RESIZE, FMT_YV12, N}}},
    {"YUY2ToYUY2Resize", FMT_YUY2, FMT_YUY2, true, 0, 0,
     {{TRANSFORM_CONVERT, FMT_YUY2, FMT_IYU2}, {TRANSFORM_RESIZE, FMT_IYU2, N},
      {TRANSFORM_CONVERT, FMT_IYU2, FMT_YUY2}}},
    {"RGB24ToYUY2Resize", FMT_RGB24, FMT_YUY2, true, 0, 0,
     {{TRANSFORM_RESIZE, FMT_RGB24, N}, {TRANSFORM_CONVERT, FMT_RGB24, FMT_YUY2}}},
    {"XGRY16ToYUY2", FMT_XGRY16, FMT_YUY2, false, 0, 0,
     {{TRANSFORM_CONVERT, FMT_XGRY16, FMT_Gray8}, {TRANSFORM_CONVERT, FMT_Gray8, FMT_YUY2}}},
    // Letterboxing.
    {"UYVYToYV12Letterbox", FMT_UYVY, FMT_YV12, true, 640, 360,
     {{TRANSFORM_CONVERT, FMT_UYVY, FMT_YUY2},
      {TRANSFORM_CONVERT, FMT_YUY2, FMT_YV12},
      {TRANSFORM_RESIZE, FMT_YV12, N, 640, 360},
      {TRANSFORM_PLACE, FMT_YV12, N, 0, 0, 640, 360}}},
    {"RGB24ToYUY2Letterbox", FMT_RGB24, FMT_YUY2, true, 640, 360,
     {{TRANSFORM_RESIZE, FMT_RGB24, N, 0, 0, 640, 360}, {TRANSFORM_CONVERT, FMT_RGB24, FMT_YUY2}}},
    {"I420ToRGB32Letterbox", FMT_I420, FMT_RGB32, true, 640, 360,
     {{TRANSFORM_RESIZE, FMT_I420, N, 640, 360},
      {TRANSFORM_PLACE, FMT_I420, N, 0, 0, 640, 360},
      {TRANSFORM_CONVERT, FMT_I420, FMT_RGB32}}},
    {"I420ResizeLetterbox", FMT_I420, FMT_I420, true, 640, 360,
     {{TRANSFORM_RESIZE, FMT_I420, N, 640, 360}, {TRANSFORM_PLACE, FMT_I420, N, 0, 0, 640, 360}}},
    {"I420PlaceWithoutResizeDropsIdentity", FMT_I420, FMT_I420, false, 640, 360,
     {{TRANSFORM_PLACE, FMT_I420, N, 0, 0, 640, 360}}},
    {"YUY2ToYUY2Letterbox", FMT_YUY2, FMT_YUY2, true, 480, 270,
     {{TRANSFORM_CONVERT, FMT_YUY2, FMT_IYU2},
      {TRANSFORM_RESIZE, FMT_IYU2, N, 0, 0, 480, 270},
      {TRANSFORM_CONVERT, FMT_IYU2, FMT_YUY2}}},
    // A packed resize behind two conversions scales straight into the rectangle too.
    {"IY41ToARGB32Letterbox", FMT_IY41, FMT_ARGB32, true, 640, 360,
     {{TRANSFORM_CONVERT, FMT_IY41, FMT_YUY2},
      {TRANSFORM_CONVERT, FMT_YUY2, FMT_ARGB32},
      {TRANSFORM_RESIZE, FMT_ARGB32, N, 0, 0, 640, 360}}},
};

class ChainShape : public testing::TestWithParam<ChainCase> {};

TEST_P(ChainShape, StagesAreAsPlanned) {
  const ChainCase& c = GetParam();
  CColorSpaceConverter chain;
  ASSERT_EQ(Build(&chain, c.src, c.dst, c.resize), S_OK);
  if (c.placeWidth) {
    ASSERT_EQ(chain.CenterOutputInRectangle(c.placeWidth, c.placeHeight), S_OK);
  }
  EXPECT_EQ(StagesOf(chain), Expected(c.stages));
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainShape, testing::ValuesIn(kChainCases),
                         [](const testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

TEST(PlanConversion, RowsAndPositionsOfDocumentedPlans) {
  struct PlanCase {
    VideoFormatId src, dst;
    bool resize;
    VideoFormatId mid;  // FMT_None for a direct plan
    int position;
  };
  const PlanCase cases[] = {
      {FMT_I420, FMT_RGB32, true, N, 0},     {FMT_UYVY, FMT_RGB32, true, N, 1},
      {FMT_NV12, FMT_RGB32, true, FMT_YV12, 1}, {FMT_UYVY, FMT_YV12, true, FMT_YUY2, 2},
      {FMT_UYVY, FMT_YV12, false, FMT_YUY2, -1}, {FMT_YUY2, FMT_YUY2, false, N, -1},
      // The direct row cannot take the resize, so the first usable intermediate is taken.
      {FMT_YUY2, FMT_YUY2, true, FMT_IYU2, 1},  {FMT_IY41, FMT_ARGB32, true, FMT_YUY2, 2},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(std::string(GetFormatName(c.src)) + " -> " + GetFormatName(c.dst) + (c.resize ? " resize" : ""));
    int first = -5, second = -5, position = -5;
    ASSERT_EQ(CColorSpaceConverter::PlanConversion(c.src, c.dst, c.resize, &first, &second, &position), 0);
    EXPECT_EQ(position, c.position);
    if (c.mid == N) {
      EXPECT_EQ(first, FindConversionRow(c.src, c.dst));
      EXPECT_EQ(second, -1);
    } else {
      EXPECT_EQ(first, FindConversionRow(c.src, c.mid));
      EXPECT_EQ(second, FindConversionRow(c.mid, c.dst));
    }
  }
}

TEST(PlanConversion, NoPathBetweenUnrelatedFormats) {
  int first, second, position;
  // Nothing but the extended gray formats themselves reaches them.
  EXPECT_EQ(CColorSpaceConverter::PlanConversion(FMT_Palette1, FMT_XGRY16, false, &first, &second, &position), 1);
  EXPECT_EQ(CColorSpaceConverter::PlanConversion(FMT_YUY2, FMT_XGRY12, true, &first, &second, &position), 1);
  EXPECT_EQ(CColorSpaceConverter::PlanConversion(FMT_None, FMT_RGB24, false, &first, &second, &position), 1);
}

// --- the offered output formats -----------------------------------------------------------

std::vector<VideoFormatId> Outputs(VideoFormatId source) {
  VideoFormatId list[kVideoFormatCount];
  LONG count = kVideoFormatCount;
  EXPECT_EQ(CColorSpaceConverter::ListOutputFormats(source, list, &count), S_OK);
  for (LONG i = count; i < kVideoFormatCount; ++i) EXPECT_EQ(list[i], FMT_None);
  return std::vector<VideoFormatId>(list, list + count);
}

TEST(ListOutputFormats, DocumentedLists) {
  using V = std::vector<VideoFormatId>;
  EXPECT_EQ(Outputs(FMT_NV12),
            (V{FMT_NV12, FMT_YV12, FMT_I420, FMT_IYUV, FMT_IYU2, FMT_P010, FMT_YUY2, FMT_UYVY, FMT_YVYU, FMT_IUYV,
               FMT_IYU1, FMT_Y41P, FMT_IY41, FMT_V210, FMT_YVU9, FMT_RGB32, FMT_ARGB32, FMT_RGB24, FMT_RGB565,
               FMT_RGB555, FMT_Gray8, FMT_Y800}));
  const V xgry12 = Outputs(FMT_XGRY12);
  EXPECT_EQ(xgry12.size(), 27u);
  EXPECT_EQ(V(xgry12.begin(), xgry12.begin() + 7),
            (V{FMT_XGRY12, FMT_XGRY16, FMT_Y800, FMT_RGB24, FMT_RGB32, FMT_ARGB32, FMT_Gray8}));
  const V xgry16 = Outputs(FMT_XGRY16);
  EXPECT_EQ(V(xgry16.begin(), xgry16.begin() + 2), (V{FMT_XGRY16, FMT_XGRY12}));
  const V i420 = Outputs(FMT_I420);
  EXPECT_EQ(i420.size(), 26u);
  EXPECT_EQ(V(i420.end() - 5, i420.end()), (V{FMT_P010, FMT_Palette8, FMT_Palette4, FMT_Gray4, FMT_Gray1}));
  const V argb = Outputs(FMT_ARGB32);
  EXPECT_EQ(V(argb.begin(), argb.begin() + 2), (V{FMT_RGB32, FMT_ARGB32}));
}

TEST(ListOutputFormats, EveryListedFormatHasAPlanAndNoOtherDoes) {
  for (int s = 0; s < kVideoFormatCount; ++s) {
    const VideoFormatId source = static_cast<VideoFormatId>(s);
    SCOPED_TRACE(GetFormatName(source));
    const std::vector<VideoFormatId> list = Outputs(source);
    EXPECT_EQ(list.front(), source == FMT_ARGB32 ? FMT_RGB32 : source);
    bool listed[kVideoFormatCount] = {};
    for (VideoFormatId id : list) {
      EXPECT_FALSE(listed[id]) << GetFormatName(id) << " twice";
      listed[id] = true;
    }
    for (int d = 0; d < kVideoFormatCount; ++d) {
      int first, second, position;
      const int plan = CColorSpaceConverter::PlanConversion(source, static_cast<VideoFormatId>(d), false, &first,
                                                            &second, &position);
      EXPECT_EQ(plan == 0, listed[d]) << GetFormatName(static_cast<VideoFormatId>(d));
    }
  }
}

TEST(ListOutputFormats, RefusesASmallListAndAnUnknownSource) {
  VideoFormatId list[kVideoFormatCount];
  LONG count = kVideoFormatCount - 1;
  EXPECT_EQ(CColorSpaceConverter::ListOutputFormats(FMT_RGB24, list, &count), E_INVALIDARG);
  EXPECT_EQ(count, kVideoFormatCount - 1);
  count = kVideoFormatCount;
  EXPECT_EQ(CColorSpaceConverter::ListOutputFormats(FMT_None, list, &count), E_INVALIDARG);
  EXPECT_EQ(CColorSpaceConverter::ListOutputFormats(FMT_RGB24, list, nullptr), E_POINTER);
}

// --- stage bookkeeping --------------------------------------------------------------------

TEST(AddTransform, FifthStageIsRefused) {
  CColorSpaceConverter chain;
  CTransform* stage = nullptr;
  EXPECT_EQ(chain.AddTransform(nullptr), E_POINTER);
  for (int i = 0; i < MAX_OPERATION_COUNT; ++i) {
    ASSERT_EQ(chain.AddTransform(&stage), S_OK);
    EXPECT_NE(stage, nullptr);
    EXPECT_EQ(stage->m_nKind, TRANSFORM_UNSET);
    EXPECT_EQ(stage->m_format, FMT_None);
    EXPECT_EQ(stage->m_nAlignH, 1);
  }
  EXPECT_EQ(chain.AddTransform(&stage), XRMM_E_TOO_MANY_CONVERSIONS);
  EXPECT_EQ(stage, nullptr);
  EXPECT_EQ(chain.GetTransformCount(), MAX_OPERATION_COUNT);
  TransformInfo info;
  EXPECT_EQ(chain.GetTransformInfo(MAX_OPERATION_COUNT, &info), E_INVALIDARG);
}

TEST(AddTransform, TwoConversionsAResizeAndAPlacementFit) {
  CColorSpaceConverter chain;
  ASSERT_EQ(Build(&chain, FMT_UYVY, FMT_YV12, true), S_OK);
  EXPECT_EQ(chain.CenterOutputInRectangle(320, 180), S_OK);
  EXPECT_EQ(chain.GetTransformCount(), MAX_OPERATION_COUNT);
}

TEST(CenterOutputInRectangle, RefusesWhatItCannotPaint) {
  CColorSpaceConverter empty;
  EXPECT_EQ(empty.CenterOutputInRectangle(10, 10), E_UNEXPECTED);
  CColorSpaceConverter gray4;  // sub-byte pixels have no black to paint margins with
  ASSERT_EQ(Build(&gray4, FMT_Gray4, FMT_Gray4, true), S_OK);
  EXPECT_EQ(gray4.CenterOutputInRectangle(10, 10), E_NOTIMPL);
  EXPECT_EQ(gray4.GetTransformCount(), 1);
  CColorSpaceConverter rgb;
  ASSERT_EQ(Build(&rgb, FMT_RGB24, FMT_RGB24, true), S_OK);
  EXPECT_EQ(rgb.CenterOutputInRectangle(0, 10), E_INVALIDARG);
}

TEST(StageParameters, GoToTheFirstConversionStage) {
  CColorSpaceConverter resizeOnly;
  ASSERT_EQ(Build(&resizeOnly, FMT_RGB24, FMT_RGB24, true), S_OK);
  RGBQUAD palette[256] = {};
  EXPECT_EQ(resizeOnly.SetPalette(palette, 256), E_UNEXPECTED);
  CColorSpaceConverter chain;
  ASSERT_EQ(Build(&chain, FMT_Palette8, FMT_RGB24, false), S_OK);
  EXPECT_EQ(chain.SetPalette(palette, 257), E_INVALIDARG);
  EXPECT_EQ(chain.SetGrayInfo(nullptr, 0, nullptr, 0), E_INVALIDARG);
}

// A header too short to carry the bit window gets the defaults in the stage's copy; a long
// enough one keeps its own. The copies are zero-filled past what the caller handed over.
struct GrayHeaderCase {
  const char* name;
  DWORD biSize;
  bool keepsWindow;  // the header is long enough to carry lowBit and highBit
};

class GrayInfoCopies : public ::testing::TestWithParam<GrayHeaderCase> {};

TEST_P(GrayInfoCopies, ShortHeadersGetTheDefaultBitWindow) {
  const GrayHeaderCase& c = GetParam();
  CColorSpaceConverter chain;
  CTransform* stage = nullptr;
  ASSERT_EQ(chain.AddTransform(&stage), S_OK);
  stage->m_nKind = TRANSFORM_CONVERT;
  std::vector<BYTE> input(sizeof(XGRYVIDEOINFO) + 16, 0xCD);  // longer than a block: the copy stops at one
  XGRYVIDEOINFO* in = reinterpret_cast<XGRYVIDEOINFO*>(input.data());
  in->bmiHeader.biSize = c.biSize;
  in->lowBit = 3;
  in->highBit = 9;
  const DWORD cbOutput = 104;  // up to maxValue
  std::vector<BYTE> output(cbOutput, 0xAB);
  XGRYVIDEOINFO* out = reinterpret_cast<XGRYVIDEOINFO*>(output.data());
  out->bmiHeader.biSize = c.biSize;
  out->lowBit = 5;
  out->highBit = 11;
  ASSERT_EQ(chain.SetGrayInfo(input.data(), static_cast<DWORD>(input.size()), output.data(), cbOutput), S_OK);
  ASSERT_EQ(stage->m_params.kind, KPK_GrayInfo);
  const XgryInfoPair* pair = static_cast<const XgryInfoPair*>(stage->m_params.data);
  ASSERT_NE(pair->input, nullptr);
  ASSERT_NE(pair->output, nullptr);
  const XGRYVIDEOINFO* inCopy = reinterpret_cast<const XGRYVIDEOINFO*>(pair->input);
  const XGRYVIDEOINFO* outCopy = reinterpret_cast<const XGRYVIDEOINFO*>(pair->output);
  EXPECT_EQ(inCopy->bmiHeader.biSize, c.biSize);
  EXPECT_EQ(inCopy->lowBit, c.keepsWindow ? 3 : 0);
  EXPECT_EQ(inCopy->highBit, c.keepsWindow ? 9 : -1);
  EXPECT_EQ(outCopy->lowBit, c.keepsWindow ? 5 : 0);
  EXPECT_EQ(outCopy->highBit, c.keepsWindow ? 11 : -1);
  EXPECT_EQ(inCopy->table[kXgryTableEntries - 1].rgbRed, 0xCD);
  EXPECT_EQ(outCopy->maxValue, static_cast<LONG>(0xABABABAB));
  EXPECT_EQ(outCopy->extFlags, 0u);
  EXPECT_EQ(outCopy->table[0].rgbBlue, 0);
}

const GrayHeaderCase kGrayHeaderCases[] = {
    {"Empty", 0, false},
    {"BitmapHeaderOnly", 40, false},
    {"OneShortOfTheWindow", 47, false},
    {"WindowOnly", 48, true},
    {"FullHeader", 96, true},
};

INSTANTIATE_TEST_SUITE_P(StageParameters, GrayInfoCopies, ::testing::ValuesIn(kGrayHeaderCases),
                         [](const ::testing::TestParamInfo<GrayHeaderCase>& info) { return std::string(info.param.name); });

TEST(StageParameters, PaletteIsUsedByTheKernel) {
  CColorSpaceConverter chain;
  ASSERT_EQ(Build(&chain, FMT_Palette8, FMT_RGB24, false), S_OK);
  RGBQUAD palette[3] = {{1, 2, 3, 0}, {10, 20, 30, 0}, {100, 110, 120, 0}};
  ASSERT_EQ(chain.SetPalette(palette, 3), S_OK);
  const BYTE src[4] = {2, 0, 1, 0};  // one row of three pixels, DWORD-aligned
  BYTE dst[12] = {};
  ASSERT_EQ(chain.ConvertChain(src, 3, 1, 4, 1, dst, 3, 1, 12, 1), S_OK);
  const BYTE expected[9] = {100, 110, 120, 1, 2, 3, 10, 20, 30};
  EXPECT_EQ(memcmp(dst, expected, 9), 0);
}

// --- running ------------------------------------------------------------------------------

TEST(ConvertChain, EmptyChainWritesNothing) {
  CColorSpaceConverter chain;
  BYTE src[4] = {1, 2, 3, 4}, dst[4] = {9, 9, 9, 9};
  EXPECT_EQ(chain.ConvertChain(src, 1, 1, 4, 1, dst, 1, 1, 4, 1), S_OK);
  EXPECT_EQ(dst[0], 9);
}

// Gray pixels survive RGB -> YUY2 -> RGB; the odd last column is beyond the YUY2 pairs.
TEST(ConvertChain, LaterStagesSeeTheWidthOfWholePixelPairs) {
  CColorSpaceConverter chain;
  ASSERT_EQ(chain.BuildChain(FindConversionRow(FMT_RGB24, FMT_YUY2), FindConversionRow(FMT_YUY2, FMT_RGB24), -1),
            S_OK);
  const LONG width = 5, stride = 16;
  BYTE src[stride * 2];
  for (LONG i = 0; i < stride * 2; ++i) src[i] = 128;
  GuardedBuffer dst(stride * 2, 0xEE);
  ASSERT_EQ(chain.ConvertChain(src, width, 2, stride, 2, dst.data(), width, 2, stride, 2), S_OK);
  for (LONG y = 0; y < 2; ++y) {
    for (LONG x = 0; x < width; ++x) {
      for (LONG c = 0; c < 3; ++c) {
        const BYTE v = dst.data()[y * stride + x * 3 + c];
        if (x < 4) {
          EXPECT_NEAR(v, 128, 2) << "x " << x << " y " << y;
        } else {
          EXPECT_EQ(v, 0xEE) << "the odd column is never written, y " << y;
        }
      }
    }
  }
  EXPECT_TRUE(dst.Intact());
}

// A packed resize stage paints the margins and scales straight into the rectangle.
TEST(ConvertChain, PackedResizeScalesIntoTheRectangle) {
  CColorSpaceConverter chain;
  ASSERT_EQ(Build(&chain, FMT_RGB32, FMT_RGB32, true), S_OK);
  ASSERT_EQ(chain.CenterOutputInRectangle(4, 3), S_OK);
  const LONG srcW = 4, srcH = 3, dstW = 10, dstH = 5;
  std::vector<BYTE> src(srcW * srcH * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>(i + 1);
  GuardedBuffer dst(dstW * dstH * 4, 0xEE);
  ASSERT_EQ(chain.ConvertChain(src.data(), srcW, srcH, srcW * 4, srcH, dst.data(), dstW, dstH, dstW * 4, dstH), S_OK);
  const LONG left = 3, top = 1;
  for (LONG y = 0; y < dstH; ++y) {
    for (LONG x = 0; x < dstW; ++x) {
      const BYTE* p = dst.data() + (y * dstW + x) * 4;
      const bool inside = x >= left && x < left + srcW && y >= top && y < top + srcH;
      const BYTE* expected = inside ? &src[((y - top) * srcW + (x - left)) * 4] : nullptr;
      for (int c = 0; c < 4; ++c) EXPECT_EQ(p[c], inside ? expected[c] : 0) << x << "," << y;
    }
  }
  EXPECT_TRUE(dst.Intact());
}

// Uniform planes stay uniform through any scaling, so each plane's value shows whether the
// chroma planes (and NV12/P010 pairs) were kept apart, and the margins show the placement.
struct PlanarCase {
  const char* name;
  VideoFormatId format;
  LONG srcW, srcH, dstW, dstH;
  LONG placeW, placeH;  // 0: no letterbox
};

const PlanarCase kPlanarCases[] = {
    {"I420Enlarge", FMT_I420, 6, 4, 12, 10, 0, 0},
    {"YV12Reduce", FMT_YV12, 16, 12, 6, 4, 0, 0},
    {"NV12Enlarge", FMT_NV12, 4, 4, 10, 6, 0, 0},
    {"P010Reduce", FMT_P010, 12, 8, 6, 4, 0, 0},
    {"I420Letterbox", FMT_I420, 8, 4, 12, 10, 8, 4},
    {"NV12Pillarbox", FMT_NV12, 4, 8, 12, 8, 4, 8},
    {"P010Letterbox", FMT_P010, 4, 2, 8, 8, 8, 4},
};

struct PlaneValues {
  int luma, first, second;  // first/second: U and V (V and U for YV12) or the pair's two values
};

LONG LumaStride(VideoFormatId f, LONG w) { return f == FMT_P010 ? 2 * w : w; }

void FillPlanar(BYTE* image, VideoFormatId f, LONG w, LONG h, PlaneValues v) {
  const LONG stride = LumaStride(f, w);
  auto put = [&](BYTE* p, int value) {
    if (f == FMT_P010) {
      p[0] = static_cast<BYTE>(value & 0xFF);
      p[1] = static_cast<BYTE>(value >> 8);
    } else {
      p[0] = static_cast<BYTE>(value);
    }
  };
  const LONG sample = f == FMT_P010 ? 2 : 1;
  for (LONG i = 0; i < w * h; ++i) put(image + i * sample, v.luma);
  BYTE* chroma = image + stride * h;
  if (f == FMT_NV12 || f == FMT_P010) {
    for (LONG i = 0; i < (w / 2) * (h / 2); ++i) {
      put(chroma + i * 2 * sample, v.first);
      put(chroma + i * 2 * sample + sample, v.second);
    }
  } else {
    memset(chroma, v.first, (w / 2) * (h / 2));
    memset(chroma + (w / 2) * (h / 2), v.second, (w / 2) * (h / 2));
  }
}

int Sample(const BYTE* plane, VideoFormatId f, LONG stride, LONG x, LONG y) {
  if (f == FMT_P010) return plane[y * stride + 2 * x] | plane[y * stride + 2 * x + 1] << 8;
  return plane[y * stride + x];
}

// --- strips -------------------------------------------------------------------------------

// A conversion that feeds a resize runs in strips; the frame is byte for byte the frame the
// stages make one whole frame at a time, for every pair that takes strips, reducing (by whole
// and by uneven factors, leaving rows unread), enlarging, at equal sizes and letterboxed, with
// strips of 8 rows (many strip edges), 16 and the automatic height.
struct StripGeometry {
  LONG srcW, srcH, dstW, dstH;
  LONG placeW, placeH;  // 0: no letterbox
};
constexpr StripGeometry kStripGeometries[] = {
    {64, 48, 32, 24, 0, 0}, {60, 46, 22, 17, 0, 0}, {38, 20, 70, 54, 0, 0},
    {30, 34, 30, 34, 0, 0}, {48, 40, 40, 30, 28, 30}, {6, 100, 4, 36, 0, 0},
    // Reductions that leave source rows and whole row pairs unread: 3:1, 4:1, odd output sizes.
    {90, 66, 30, 22, 0, 0}, {128, 64, 32, 16, 0, 0}, {94, 58, 31, 19, 0, 0}, {62, 90, 21, 13, 0, 0},
    // Halving and 3:2 (pairs whose two rows' luma is read, their chroma not) over rows of several
    // vector steps and a tail.
    {200, 40, 100, 20, 0, 0}, {198, 60, 132, 40, 0, 0},
};

std::vector<BYTE> ConvertWithStrips(VideoFormatId src, VideoFormatId dst, const StripGeometry& g, LONG stripRows,
                                    const std::vector<BYTE>& input, bool* pInStrips) {
  CColorSpaceConverter chain;
  EXPECT_EQ(Build(&chain, src, dst, true), S_OK);
  if (g.placeW) {
    EXPECT_EQ(chain.CenterOutputInRectangle(g.placeW, g.placeH), S_OK);
  }
  chain.SetStripRows(stripRows);
  *pInStrips = false;
  for (LONG i = 0; i < chain.GetTransformCount(); ++i) *pInStrips = *pInStrips || chain.RunsInStrips(i);
  VideoImageGeometry in, out;
  EXPECT_EQ(GetImageGeometry(src, g.srcW, g.srcH, false, &in), S_OK);
  EXPECT_EQ(GetImageGeometry(dst, g.dstW, g.dstH, false, &out), S_OK);
  GuardedBuffer frame(out.size, 0xEE);
  // Two frames: the second runs on buffers and contexts the first sized.
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(chain.ConvertChain(input.data(), in.width, in.height, in.stride, in.height, frame.data(), out.width,
                                 out.height, out.stride, out.height),
              S_OK);
  }
  EXPECT_TRUE(frame.Intact());
  return std::vector<BYTE>(frame.data(), frame.data() + frame.size());
}

std::vector<BYTE> RandomBytes(size_t size, uint32_t seed) {
  std::vector<BYTE> bytes(size);
  lvp_test::FillRandom(bytes.data(), size, seed);
  return bytes;
}

TEST(ConvertChain, StripsMakeTheWholeFrameStagesBytes) {
  int pairsInStrips = 0;
  for (int s = 0; s < kVideoFormatCount; ++s) {
    for (int d = 0; d < kVideoFormatCount; ++d) {
      const VideoFormatId src = static_cast<VideoFormatId>(s), dst = static_cast<VideoFormatId>(d);
      CColorSpaceConverter probe;
      bool inStrips = false;
      if (Build(&probe, src, dst, true) != S_OK) continue;
      for (LONG i = 0; i < probe.GetTransformCount(); ++i) inStrips = inStrips || probe.RunsInStrips(i);
      if (!inStrips) continue;
      ++pairsInStrips;
      for (const StripGeometry& g : kStripGeometries) {
        SCOPED_TRACE(std::string(GetFormatName(src)) + " " + std::to_string(g.srcW) + "x" + std::to_string(g.srcH) +
                     " -> " + GetFormatName(dst) + " " + std::to_string(g.dstW) + "x" + std::to_string(g.dstH) +
                     (g.placeW ? " letterboxed" : ""));
        VideoImageGeometry in;
        if (FAILED(GetImageGeometry(src, g.srcW, g.srcH, false, &in)) || in.width != g.srcW) continue;
        const std::vector<BYTE> input = RandomBytes(in.size, 0x9E3779B9u + s * 131 + d);
        bool whole = true, strips = false;
        const std::vector<BYTE> expected = ConvertWithStrips(src, dst, g, 0, input, &whole);
        EXPECT_FALSE(whole) << "strip rows 0 runs whole frames";
        for (const LONG rows : {LONG{8}, LONG{16}, CColorSpaceConverter::kAutoStripRows}) {
          EXPECT_EQ(ConvertWithStrips(src, dst, g, rows, input, &strips), expected) << "strips of " << rows;
          EXPECT_TRUE(strips);
        }
      }
    }
  }
  // The camera formats into every RGB and 4:2:0 planar output at least.
  EXPECT_GE(pairsInStrips, 20);
}

// The rows a YUY2 to 4:2:0 strip converts on their own (the luma of a pair whose chroma the
// resize leaves out) hold the bytes of whole-pair rows, with every set of fast paths: strips
// against whole frames made by the C rows, rows of several vector steps with tails of 0 to 30
// pixels, halving, 3:1 and 3:2.
TEST(ConvertChain, StripRowsConvertedAloneMatchWholeFramesOnEveryFastPath) {
  struct RestoreFeatures {
    ~RestoreFeatures() { SetCpuFeatureMaskForTesting(kCpuFeaturesAll); }
  } restore;
  constexpr StripGeometry kGeometries[] = {
      {3840 / 8, 64, 1920 / 8, 32, 0, 0}, {222, 40, 111, 20, 0, 0}, {274, 66, 91, 22, 0, 0},
      {310, 60, 206, 40, 0, 0},           {236, 90, 157, 60, 0, 0}, {446, 48, 224, 24, 200, 24},
  };
  constexpr uint32_t kFeatureSets[] = {kCpuHasSSE2, kCpuHasSSE2 | kCpuHasSSSE3,
                                       kCpuHasSSE2 | kCpuHasSSSE3 | kCpuHasAVX2,
                                       kCpuHasSSE2 | kCpuHasSSSE3 | kCpuHasAVX2 | kCpuHasAVX512};
  const uint32_t detected = GetCpuFeatureMask();
  for (const VideoFormatId dst : {FMT_I420, FMT_YV12}) {
    for (const StripGeometry& g : kGeometries) {
      SCOPED_TRACE(std::string("YUY2 ") + std::to_string(g.srcW) + "x" + std::to_string(g.srcH) + " -> " +
                   GetFormatName(dst) + " " + std::to_string(g.dstW) + "x" + std::to_string(g.dstH));
      const std::vector<BYTE> input = RandomBytes(static_cast<size_t>(g.srcW) * 2 * g.srcH, 0x2545F491u + g.srcW);
      bool inStrips = true;
      SetCpuFeatureMaskForTesting(0);
      const std::vector<BYTE> expected = ConvertWithStrips(FMT_YUY2, dst, g, 0, input, &inStrips);
      ASSERT_FALSE(inStrips);
      EXPECT_EQ(ConvertWithStrips(FMT_YUY2, dst, g, 8, input, &inStrips), expected) << "C rows";
      for (const uint32_t features : kFeatureSets) {
        if ((detected & features) != features) continue;
        SetCpuFeatureMaskForTesting(features);
        for (const LONG rows : {LONG{8}, CColorSpaceConverter::kAutoStripRows}) {
          EXPECT_EQ(ConvertWithStrips(FMT_YUY2, dst, g, rows, input, &inStrips), expected)
              << "features " << features << ", strips of " << rows;
          EXPECT_TRUE(inStrips);
        }
      }
    }
  }
}

class PlanarResize : public testing::TestWithParam<PlanarCase> {};

TEST_P(PlanarResize, PlanesStayApartAndMarginsAreBlack) {
  const PlanarCase& c = GetParam();
  const bool wide = c.format == FMT_P010;
  const PlaneValues picture = wide ? PlaneValues{0x4000, 0x1100, 0xE000} : PlaneValues{50, 90, 170};
  const PlaneValues black = wide ? PlaneValues{4096, 32768, 32768} : PlaneValues{16, 128, 128};
  CColorSpaceConverter chain;
  ASSERT_EQ(Build(&chain, c.format, c.format, true), S_OK);
  if (c.placeW) {
    ASSERT_EQ(chain.CenterOutputInRectangle(c.placeW, c.placeH), S_OK);
  }
  const LONG srcStride = LumaStride(c.format, c.srcW), dstStride = LumaStride(c.format, c.dstW);
  std::vector<BYTE> src(srcStride * c.srcH * 3 / 2);
  FillPlanar(src.data(), c.format, c.srcW, c.srcH, picture);
  GuardedBuffer dst(dstStride * c.dstH * 3 / 2, 0xEE);
  ASSERT_EQ(chain.ConvertChain(src.data(), c.srcW, c.srcH, srcStride, c.srcH, dst.data(), c.dstW, c.dstH, dstStride,
                               c.dstH),
            S_OK);
  const LONG placeW = c.placeW ? c.placeW : c.dstW, placeH = c.placeH ? c.placeH : c.dstH;
  const LONG left = ((c.dstW - placeW) / 2) & ~1, top = ((c.dstH - placeH) / 2) & ~1;
  auto inside = [&](LONG x, LONG y, LONG scale) {
    return x >= left / scale && x < (left + placeW) / scale && y >= top / scale && y < (top + placeH) / scale;
  };
  for (LONG y = 0; y < c.dstH; ++y) {
    for (LONG x = 0; x < c.dstW; ++x) {
      ASSERT_EQ(Sample(dst.data(), c.format, dstStride, x, y), inside(x, y, 1) ? picture.luma : black.luma)
          << "luma " << x << "," << y;
    }
  }
  const BYTE* chroma = dst.data() + dstStride * c.dstH;
  const LONG cw = c.dstW / 2, ch = c.dstH / 2;
  for (LONG y = 0; y < ch; ++y) {
    for (LONG x = 0; x < cw; ++x) {
      const bool in = inside(x, y, 2);
      int first, second;
      if (c.format == FMT_NV12 || wide) {
        first = Sample(chroma, c.format, dstStride, 2 * x, y);
        second = Sample(chroma, c.format, dstStride, 2 * x + 1, y);
      } else {
        first = chroma[y * cw + x];
        second = chroma[cw * ch + y * cw + x];
      }
      ASSERT_EQ(first, in ? picture.first : black.first) << "chroma " << x << "," << y;
      ASSERT_EQ(second, in ? picture.second : black.second) << "chroma " << x << "," << y;
    }
  }
  EXPECT_TRUE(dst.Intact());
}

INSTANTIATE_TEST_SUITE_P(Planes, PlanarResize, testing::ValuesIn(kPlanarCases),
                         [](const testing::TestParamInfo<PlanarCase>& info) { return std::string(info.param.name); });

TEST(FillBorders, RefusesUnpaintableFormatsAndOversizedPictures) {
  BYTE frame[64] = {};
  BYTE* rect = nullptr;
  EXPECT_EQ(FillBorders(frame, FMT_YUY2, 2, 2, 4, 4, 8, 4, &rect), E_NOTIMPL);
  EXPECT_EQ(FillBorders(frame, FMT_RGB24, 5, 2, 4, 4, 12, 4, &rect), E_INVALIDARG);
  EXPECT_EQ(PlaceImage(frame, FMT_Gray8, 2, 5, 4, 4, frame, 4, 4, 4, 4), E_INVALIDARG);
  EXPECT_EQ(FillBorders(frame, FMT_Gray8, 2, 2, 4, 4, 4, 4, &rect), S_OK);
  EXPECT_EQ(rect, frame + 1 * 4 + 1);
}

// A black pixel of several different bytes (IYU2: U, Y, V) is painted whole at every pixel
// of odd-width margins; the picture and the stride's padding keep their bytes.
TEST(FillBorders, PaintsMultiBytePixelsWholeAndNothingElse) {
  constexpr LONG kWidth = 5, kHeight = 3, kStride = 17;
  std::vector<BYTE> frame(kStride * kHeight, 0xEE);
  BYTE* rect = nullptr;
  ASSERT_EQ(FillBorders(frame.data(), FMT_IYU2, 1, 1, kWidth, kHeight, kStride, kHeight, &rect), S_OK);
  EXPECT_EQ(rect, frame.data() + 1 * kStride + 2 * 3);
  const BYTE black[3] = {128, 16, 128};
  for (LONG y = 0; y < kHeight; ++y) {
    for (LONG x = 0; x < kWidth; ++x) {
      const bool picture = x == 2 && y == 1;
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(frame[y * kStride + x * 3 + c], picture ? 0xEE : black[c]) << x << "," << y << "," << c;
      }
    }
    for (LONG i = kWidth * 3; i < kStride; ++i) EXPECT_EQ(frame[y * kStride + i], 0xEE) << "padding " << y;
  }
}

}  // namespace

namespace {

TEST(CResizeEngine, FailuresAreMappedAndTheContextsRebuiltNextTime) {
  CResizeEngine engine;
  engine.SetFormat(FMT_RGB24);
  engine.SetBitsPerPixel(24);
  BYTE src[48] = {}, dst[48] = {};
  engine.SetMode(3);
  engine.SetSource(4, 4, 12, 4);
  engine.SetOutput(4, 4, 12, 4);
  EXPECT_EQ(engine.Process(src, dst), E_INVALIDARG);
  engine.SetMode(RESIZE_MODE_AVERAGE);
  EXPECT_EQ(engine.Process(nullptr, dst), E_POINTER);
  engine.SetOutput(0, 4, 12, 4);  // the resizer refuses an empty output
  EXPECT_EQ(engine.Process(src, dst), E_FAIL);
  engine.SetOutput(2, 2, 12, 4);
  src[6] = 77;  // halving samples source pixels 0 and 2 of source rows 0 and 2
  src[24 + 6] = 99;
  EXPECT_EQ(engine.Process(src, dst), S_OK);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[3], 77);
  EXPECT_EQ(dst[12 + 3], 99);
}

}  // namespace
