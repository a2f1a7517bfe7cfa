// Hand-checked values of the YUV kernels: the BT.601 encode, truncated-mean chroma, the odd-size
// rule, YVU9 row mixing, V210 and P010 packing, the two YUV-to-RGB formulas, the 16-bit RGB
// tables; then the SSE2 rows against their scalar model, and every kernel inside guarded buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "convert/cpu_features.h"
#include "convert/kernels_rgb.h"
#include "convert/kernels_yuv.h"
#include "convert/row_table.h"
#include "convert/video_format.h"
#include "tests/support/format_layout.h"
#include "tests/support/guarded_buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 32-bit little-endian words as bytes.
Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes b;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(w >> (8 * i)));
  return b;
}
uint32_t V210Word(int f0, int f1, int f2) { return (uint32_t)f0 | (uint32_t)f1 << 10 | (uint32_t)f2 << 20; }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// Restores the detected processor features when a test is done with its override.
struct ScopedCpu {
  ScopedCpu(uint32_t mask, int level) {
    SetCpuFeatureMaskForTesting(mask);
    SetProcessorLevelForTesting(level);
  }
  ~ScopedCpu() {
    SetCpuFeatureMaskForTesting(kCpuFeaturesAll);
    SetProcessorLevelForTesting(-1);
  }
};

// ------------------------------------------------------------------------------------------
// One kernel call on small images given byte for byte: the whole destination buffer (including
// bytes the kernel must leave alone, prefilled with `fill`) is compared.
// ------------------------------------------------------------------------------------------
struct ValueCase {
  const char* name;
  PFN_CONVERT kernel;
  LONG width, height;
  LONG srcStride, srcRows, dstStride, dstRows;
  Bytes src;
  uint8_t fill;
  Bytes expected;
};

// B, G, R of the colours used below, and their encodes (Y, U, V) worked out from the Q15 matrix:
//   black (16, 128, 128), white (234, 128, 128), red (81, 90, 239), green (143, 54, 34),
//   blue (41, 239, 110), gray 100 (102, 128, 128).
const Bytes kBlack = {0, 0, 0}, kWhite = {255, 255, 255}, kRed = {0, 0, 255}, kGreen = {0, 255, 0},
            kBlue = {255, 0, 0}, kGray100 = {100, 100, 100};

std::vector<ValueCase> ValueCases() {
  const uint8_t E = 0xEE;  // untouched destination bytes
  return {
      {"RgbPrimariesToIYU2", RGB24ToIYU2, 5, 1, 16, 1, 16, 1,
       Concat({kBlack, kWhite, kRed, kGreen, kBlue, {0}}), E,
       {128, 16, 128, 128, 234, 128, 90, 81, 239, 54, 143, 34, 239, 41, 110, E}},
      // The fourth byte of RGB32 carries no colour.
      {"Rgb32IgnoresFourthByte", RGB32ToIYU2, 2, 1, 8, 1, 8, 1, {0, 0, 255, 77, 0, 255, 0, 200}, E,
       {90, 81, 239, 54, 143, 34, E, E}},
      // Four pixels of one 2 x 2 block: U = (90 + 54 + 239 + 128) >> 2, V = (239 + 34 + 110 + 128) >> 2.
      {"TruncatedMean2x2", RGB24ToI420, 2, 2, 6, 2, 2, 2, Concat({kRed, kGreen, kBlue, kWhite}), E,
       {81, 143, 41, 234, 127, 127}},
      // A pixel pair: U = (90 + 54) >> 1 = 72, V = (239 + 34) >> 1 = 136.
      {"TruncatedMeanPair", RGB24ToYUY2, 2, 1, 8, 1, 4, 1, Concat({kRed, kGreen, {0, 0}}), E,
       {81, 72, 143, 136}},
      // YV12 keeps V before U.
      {"TruncatedMeanYV12", RGB24ToYV12, 2, 2, 6, 2, 2, 2, Concat({kRed, kGreen, kBlue, kRed}), E,
       {81, 143, 41, 81, (239 + 34 + 110 + 239) >> 2, (90 + 54 + 239 + 90) >> 2}},
      // 3 x 3 into a 4 x 4 I420 frame: only the 2 x 2 block is converted.
      {"OddSizeKeepsDestination", RGB24ToI420, 3, 3, 9, 3, 4, 4,
       Concat({kGray100, kGray100, kGray100, kGray100, kGray100, kGray100, kGray100, kGray100, kGray100}), E,
       {102, 102, E, E, 102, 102, E, E, E, E, E, E, E, E, E, E, 128, E, E, E, 128, E, E, E}},
      // Packed 4:2:2 to YVU9: U rows (10, 21) (30, 40) (0, 1) (200, 100) give 15, 28, 9, 103;
      // V rows (50, 60) (60, 70) (70, 80) (80, 90) give 55, 61, 70, 80.
      {"Yvu9RowMixing", YUY2ToYVU9, 4, 4, 8, 4, 4, 4,
       {1, 10, 2, 50, 3, 21, 4, 60, 5, 30, 6, 60, 7, 40, 8, 70,
        9, 0, 10, 70, 11, 1, 12, 80, 13, 200, 14, 80, 15, 100, 16, 90}, E,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 80, 103}},
      // 4:2:0 to 4:1:0: four chroma samples, (10 + 11 + 12 + 14) >> 2 = 11.
      {"I420ToYvu9Mean", I420ToYVU9, 4, 4, 4, 4, 4, 4,
       Concat({Bytes(16, 50), {10, 11, 12, 14}, {20, 20, 20, 21}}), E, Concat({Bytes(16, 50), {20, 11}})},
      // 4:2:2 to 4:1:1: U (100 + 103) >> 1, V (7 + 8) >> 1.
      {"PairsToIYU1", YUY2ToIYU1, 4, 1, 8, 1, 6, 1, {1, 100, 2, 7, 3, 103, 4, 8}, E, {101, 1, 2, 7, 3, 4}},
      // 4:4:4 to 4:1:1: four samples, (1 + 2 + 3 + 5) >> 2 = 2.
      {"IYU2ToIYU1", IYU2ToIYU1, 4, 1, 12, 1, 6, 1, {1, 10, 9, 2, 11, 9, 3, 12, 9, 5, 13, 8}, E,
       {2, 10, 11, 8, 12, 13}},
      // 4:2:0 to 4:2:2: one chroma row serves both rows.
      {"I420ChromaRepeated", I420ToYUY2, 2, 2, 2, 2, 4, 2, {1, 2, 3, 4, 50, 60}, E,
       {1, 50, 2, 60, 3, 50, 4, 60}},
      {"I420ToYV12Exchanges", I420ToYV12, 2, 2, 2, 2, 2, 2, {1, 2, 3, 4, 50, 60}, E, {1, 2, 3, 4, 60, 50}},
      // IUYV holds rows 0, 2, 4 and then 1, 3.
      {"FieldOrder", UYVYToIUYV, 2, 5, 4, 5, 4, 5,
       {0, 10, 0, 11, 1, 20, 1, 21, 2, 30, 2, 31, 3, 40, 3, 41, 4, 50, 4, 51}, E,
       {0, 10, 0, 11, 2, 30, 2, 31, 4, 50, 4, 51, 1, 20, 1, 21, 3, 40, 3, 41}},
      {"FieldOrderBack", IUYVToYUY2, 2, 3, 4, 3, 4, 3, {0, 10, 0, 11, 2, 30, 2, 31, 1, 20, 1, 21}, E,
       {10, 0, 11, 0, 20, 1, 21, 1, 30, 2, 31, 2}},
      // Six pixels in four words: U0 Y0 V0 / Y1 U2 Y2 / V2 Y3 U4 / Y4 V4 Y5, bits 30-31 cleared;
      // the two pixels of the partial second group are not written.
      {"V210Packing", YUY2ToV210, 8, 1, 16, 1, 32, 1,
       {10, 20, 11, 30, 12, 21, 13, 31, 14, 22, 15, 32, 16, 23, 17, 33}, 0xFF,
       Concat({Words({V210Word(80, 40, 120), V210Word(44, 84, 48), V210Word(124, 52, 88),
                      V210Word(56, 128, 60)}),
               Bytes(16, 0xFF)})},
      // RGB chroma keeps the pair's sum times 2: U (90 + 54) * 2, V (239 + 34) * 2.
      {"V210FromRgb", RGB24ToV210, 6, 1, 18, 1, 128, 1, Concat({kRed, kGreen, kRed, kGreen, kRed, kGreen}),
       0xFF,
       Concat({Words({V210Word(288, 324, 546), V210Word(572, 288, 324), V210Word(546, 572, 288),
                      V210Word(324, 546, 572)}),
               Bytes(112, 0xFF)})},
      // Gray: luma table value times 4, chroma 512.
      {"V210FromGray", Gray8ToV210, 6, 1, 6, 1, 16, 1, {0, 0, 0, 255, 255, 255}, 0,
       Words({V210Word(512, 64, 512), V210Word(64, 512, 64), V210Word(512, 936, 512),
              V210Word(936, 512, 936)})},
      // Fields to 8 bits keep the top eight; the partial group's two pixels are written.
      {"V210PartialGroup", V210ToYUY2, 8, 1, 128, 1, 16, 1,
       Concat({Words({V210Word(83, 43, 123), V210Word(47, 87, 51), V210Word(127, 55, 91),
                      V210Word(59, 131, 63), V210Word(403, 203, 603), V210Word(207, 0, 0)}),
               Bytes(104, 0)}),
       E, {10, 20, 11, 30, 12, 21, 13, 31, 14, 22, 15, 32, 50, 100, 51, 150}},
      // NV12 to P010: v becomes (v << 8) | (v & 0xC0).
      {"P010UpperBits", NV12ToP010, 2, 2, 2, 2, 4, 2, {255, 128, 64, 1, 128, 255}, E,
       {0xC0, 0xFF, 0x80, 0x80, 0x40, 0x40, 0x00, 0x01, 0x80, 0x80, 0xC0, 0xFF}},
      {"P010HighBytes", P010ToI420, 2, 2, 4, 2, 2, 2,
       {0xC0, 0xFF, 0xFF, 0x80, 0x3F, 0x40, 0x00, 0x01, 0x80, 0x80, 0xC0, 0xFF}, E, {255, 128, 64, 1, 128, 255}},
      // Luma expand: 16 -> 0, 235 -> 254, 255 -> 255, 0 -> 0.
      {"YuvToGray", YUY2ToGray8, 4, 1, 8, 1, 4, 1, {16, 1, 235, 2, 255, 3, 0, 4}, E, {0, 254, 255, 0}},
      // Gray to 4:2:0: encoded luma, the whole chroma area after the luma plane 128.
      {"GrayToPlanar420", Gray8ToPlanar420, 2, 2, 4, 2, 2, 2, {0, 255, 9, 9, 128, 1, 9, 9}, E,
       {16, 234, 126, 17, 128, 128}},
      // Bottom-up RGB (negative stride, pointer at the top row, which is last in memory).
      {"BottomUpSource", RGB24ToYUY2, 2, 2, -6, 2, 4, 2, Concat({kBlue, kWhite, kRed, kGreen}), E,
       {81, 72, 143, 136, 41, 183, 234, 119}},
  };
}

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class YuvKernelValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(YuvKernelValueTest, MatchesHandCheckedBytes) {
  const ValueCase& c = GetParam();
  Bytes src = c.src;
  Bytes dst(c.expected.size(), c.fill);
  const uint8_t* srcTop = src.data() + (c.srcStride < 0 ? (c.height - 1) * -c.srcStride : 0);
  uint8_t* dstTop = dst.data() + (c.dstStride < 0 ? (c.height - 1) * -c.dstStride : 0);
  CKernelParams params;
  ASSERT_EQ(S_OK, c.kernel(srcTop, dstTop, c.width, c.height, c.srcStride, c.srcRows, c.dstStride,
                           c.dstRows, &params));
  EXPECT_EQ(c.expected, dst);
  ClearKernelParams(&params);
}

INSTANTIATE_TEST_SUITE_P(Kernels, YuvKernelValueTest, testing::ValuesIn(ValueCases()),
                         [](const testing::TestParamInfo<ValueCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------------------------------------
// YUV to RGB: the scalar formula at processor level 0, the eight-pixel formula for whole groups
// of eight at any other level, scalar for the rest of the row.
// ------------------------------------------------------------------------------------------
struct RgbCase {
  const char* name;
  uint8_t y, u, v;
  uint8_t scalar[3], eight[3];  // B, G, R
};

const RgbCase kRgbCases[] = {
    {"Black", 16, 128, 128, {0, 0, 0}, {0, 0, 0}},
    {"White", 235, 128, 128, {255, 255, 255}, {255, 255, 255}},
    {"Red", 81, 90, 239, {0, 0, 253}, {0, 1, 253}},
    {"Green", 143, 54, 34, {0, 253, 0}, {0, 254, 0}},
    {"Blue", 41, 239, 110, {253, 0, 0}, {253, 1, 1}},
    {"Mid", 126, 140, 120, {152, 130, 115}, {153, 131, 116}},
    {"Saturating", 255, 255, 255, {255, 125, 255}, {255, 127, 255}},
    {"BelowRange", 0, 0, 0, {0, 135, 0}, {0, 135, 0}},
};

void PrintTo(const RgbCase& c, std::ostream* os) { *os << c.name; }

class YuvToRgbFormulaTest : public testing::TestWithParam<RgbCase> {};

TEST_P(YuvToRgbFormulaTest, ScalarAtLevelZeroEightPixelOtherwise) {
  const RgbCase& c = GetParam();
  // A 10-pixel YUY2 row: pixels 0-7 take the eight-pixel formula, 8 and 9 the scalar one.
  Bytes yuy2;
  for (int i = 0; i < 5; ++i) yuy2.insert(yuy2.end(), {c.y, c.u, c.y, c.v});
  for (uint32_t mask : {kCpuFeaturesAll, 0u}) {
    for (int level : {0, 1, 5}) {
      SCOPED_TRACE(testing::Message() << "mask " << mask << " level " << level);
      ScopedCpu cpu(mask, level);
      Bytes rgb(30, 0xEE);
      CKernelParams params;
      ASSERT_EQ(S_OK, YUY2ToRGB24(yuy2.data(), rgb.data(), 10, 1, 20, 1, 30, 1, &params));
      for (int x = 0; x < 10; ++x) {
        const uint8_t* want = (level != 0 && x < 8) ? c.eight : c.scalar;
        EXPECT_EQ(Bytes(want, want + 3), Bytes(rgb.begin() + 3 * x, rgb.begin() + 3 * x + 3)) << "pixel " << x;
      }
      Bytes rgb32(4, 0xEE);
      ASSERT_EQ(S_OK, IYU2ToRGB32(Bytes{c.u, c.y, c.v}.data(), rgb32.data(), 1, 1, 4, 1, 4, 1, &params));
      EXPECT_EQ(Bytes({c.scalar[0], c.scalar[1], c.scalar[2], 0}), rgb32);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formulas, YuvToRgbFormulaTest, testing::ValuesIn(kRgbCases),
                         [](const testing::TestParamInfo<RgbCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------------------------------------
// RGB565 / RGB555 through the stage's table.
// ------------------------------------------------------------------------------------------
struct Rgb16Case {
  const char* name;
  uint8_t y, u, v;
  uint16_t rgb565, rgb555;
};

const Rgb16Case kRgb16Cases[] = {
    // Black widens to (16, 132, 132), whose blue comes out as 8: the low bit of the 5-bit field.
    {"Black", 16, 128, 128, 0x0001, 0x0001},
    {"White", 235, 128, 128, 0xFFDF, 0x7FFF},
    {"Red", 81, 90, 239, 0xF800, 0x7C00},
    {"Green", 143, 54, 34, 0x07E0, 0x03E0},
    {"Orange", 200, 30, 60, 0x6FE0, 0x37E1},
};

void PrintTo(const Rgb16Case& c, std::ostream* os) { *os << c.name; }

class YuvToRgb16Test : public testing::TestWithParam<Rgb16Case> {};

TEST_P(YuvToRgb16Test, TableEntryAndStageBlock) {
  const Rgb16Case& c = GetParam();
  const Bytes iyu2 = {c.u, c.y, c.v};
  CKernelParams params;
  Bytes out(2, 0);
  ASSERT_EQ(S_OK, IYU2ToRGB565(iyu2.data(), out.data(), 1, 1, 3, 1, 2, 1, &params));
  EXPECT_EQ(c.rgb565, out[0] | out[1] << 8);
  EXPECT_EQ(KPK_YuvToRgb565Table, params.kind);
  const void* built = params.data;
  ASSERT_EQ(S_OK, IYU2ToRGB565(iyu2.data(), out.data(), 1, 1, 3, 1, 2, 1, &params));
  EXPECT_EQ(built, params.data) << "the stage's table is built once";
  ASSERT_EQ(S_OK, IYU2ToRGB555(iyu2.data(), out.data(), 1, 1, 3, 1, 2, 1, &params));
  EXPECT_EQ(c.rgb555, out[0] | out[1] << 8);
  EXPECT_EQ(KPK_YuvToRgb555Table, params.kind);
  ClearKernelParams(&params);
  EXPECT_EQ(E_POINTER, IYU2ToRGB565(iyu2.data(), out.data(), 1, 1, 3, 1, 2, 1, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Tables, YuvToRgb16Test, testing::ValuesIn(kRgb16Cases),
                         [](const testing::TestParamInfo<Rgb16Case>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------------------------------------
// The RGB24 slots of the process's row table at a processor level other than 0 against the
// scalar model of the eight-pixel formula, on random rows of every whole-group width up to 70
// (the eight-pixel groups and the scalar tail in every combination).
// ------------------------------------------------------------------------------------------
struct Rgb24Slot {
  const char* name;
  yuv::RowsFn lvp_kernel::RowTable::*slot;
  yuv::RowsFn model;
  int groupWidth;
};
#define LVP_RGB24_SLOT_CASE(slot, S) \
  {#slot, &lvp_kernel::RowTable::slot##Row, yuv::slot##EightRow_C, yuv::S::kReadGroup},
const Rgb24Slot kRgb24Slots[] = {LVP_YUV_RGB24_ROW_SLOTS(LVP_RGB24_SLOT_CASE)};

TEST(YuvRgb24RowTest, EightPixelBodiesMatchTheirModel) {
  ScopedCpu cpu(kCpuFeaturesAll, 1);
  const lvp_kernel::RowTable& table = lvp_kernel::GetRowTable();
  int fast = 0;
  for (const Rgb24Slot& s : kRgb24Slots) {
    const yuv::RowsFn body = table.*(s.slot);
    fast += body != s.model;
    for (int width = s.groupWidth; width <= 70; width += s.groupWidth) {
      SCOPED_TRACE(testing::Message() << s.name << " width " << width);
      // Four rows of each plane, generously sized for any layout.
      const int bytes = 4 * (width + 8);
      Bytes src(12 * bytes);
      lvp_test::FillRandom(src.data(), src.size(), 1000 + width);
      yuv::RowsIn in{};
      for (int i = 0; i < 4; ++i) {
        in.y[i] = src.data() + i * bytes;
        in.u[i] = src.data() + (4 + i) * bytes;
        in.v[i] = src.data() + (8 + i) * bytes;
      }
      Bytes want(4 * bytes, 0x5A), got(4 * bytes, 0x5A);
      yuv::RowsOut wantOut{}, gotOut{};
      for (int i = 0; i < 4; ++i) {
        wantOut.y[i] = want.data() + i * bytes;
        gotOut.y[i] = got.data() + i * bytes;
      }
      s.model(in, wantOut, width, nullptr);
      body(in, gotOut, width, nullptr);
      ASSERT_EQ(want, got);
    }
  }
  // I420 (and YV12), YUY2 and UYVY have SSE2 bodies.
  if (GetCpuFeatureMask() & kCpuHasSSE2) {
    EXPECT_GE(fast, 3);
  }
}

// ------------------------------------------------------------------------------------------
// Every kernel, at awkward sizes and both orientations, inside guarded buffers sized by the
// frame size rule: nothing is read or written outside them, and a second run gives the same
// bytes (no state but the stage's table).
// ------------------------------------------------------------------------------------------
VideoFormatId FormatIdOf(const std::string& name) {
  if (name == "Planar420") return FMT_NV12;
  for (int i = 0; i < kVideoFormatCount; ++i)
    if (name == GetFormatName(static_cast<VideoFormatId>(i))) return static_cast<VideoFormatId>(i);
  return FMT_None;
}

struct NamedKernel {
  const char* name;
  PFN_CONVERT kernel;
};
#define LVP_NAMED_KERNEL(n) {#n, n},
const NamedKernel kAllKernels[] = {LVP_YUV_KERNELS(LVP_NAMED_KERNEL)};
static_assert(sizeof(kAllKernels) / sizeof(kAllKernels[0]) == kYuvKernelCount, "one entry per kernel");

void CheckBounds(const NamedKernel& k) {
  const std::string name = k.name;
  const size_t to = name.find("To");
  const VideoFormatId srcId = FormatIdOf(name.substr(0, to)), dstId = FormatIdOf(name.substr(to + 2));
  ASSERT_NE(FMT_None, srcId);
  ASSERT_NE(FMT_None, dstId);
  const bool srcPlanar = IsPlanar(srcId), dstPlanar = IsPlanar(dstId);
  struct Geometry {
    LONG w, h, pad;
  };
  for (const Geometry g : {Geometry{1, 1, 0}, Geometry{7, 3, 0}, Geometry{13, 6, 4}, Geometry{26, 4, 0},
                           Geometry{2, 8, 12}}) {
    for (bool flip : {false, true}) {
      SCOPED_TRACE(testing::Message() << g.w << "x" << g.h << " pad " << g.pad << (flip ? " flipped" : ""));
      // Planar frames have an even number of rows (the system allocates no other).
      const LONG srcRows = srcPlanar ? (g.h + 1) & ~1 : g.h;
      const LONG dstRows = dstPlanar ? (g.h + 1) & ~1 : g.h;
      const LONG srcStride = lvp_test::MinimumStride(srcId, g.w) + g.pad, dstStride = lvp_test::MinimumStride(dstId, g.w) + g.pad;
      lvp_test::GuardedBuffer src(lvp_test::FrameBytes(srcId, srcStride, srcRows));
      lvp_test::FillRandom(src.data(), src.size(), 7 + g.w);
      lvp_test::GuardedBuffer dst1(lvp_test::FrameBytes(dstId, dstStride, dstRows), 0x33);
      lvp_test::GuardedBuffer dst2(lvp_test::FrameBytes(dstId, dstStride, dstRows), 0x33);
      const LONG sOff = flip ? (g.h - 1) * srcStride : 0, dOff = flip ? (g.h - 1) * dstStride : 0;
      const LONG sStride = flip ? -srcStride : srcStride, dStride = flip ? -dstStride : dstStride;
      CKernelParams params;
      ASSERT_EQ(S_OK, k.kernel(src.data() + sOff, dst1.data() + dOff, g.w, g.h, sStride, srcRows,
                                        dStride, dstRows, &params));
      ASSERT_EQ(S_OK, k.kernel(src.data() + sOff, dst2.data() + dOff, g.w, g.h, sStride, srcRows,
                                        dStride, dstRows, &params));
      ClearKernelParams(&params);
      EXPECT_TRUE(src.Intact());
      EXPECT_TRUE(dst1.Intact());
      EXPECT_EQ(0, memcmp(dst1.data(), dst2.data(), dst1.size()));
    }
  }
  // A planar side with fewer rows than the picture is refused and nothing is written.
  if (srcPlanar || dstPlanar) {
    Bytes src(4096, 1), dst(4096, 0x33);
    CKernelParams params;
    EXPECT_EQ(E_INVALIDARG, k.kernel(src.data(), dst.data(), 8, 8, 16, srcPlanar ? 4 : 8,
                                              16, dstPlanar ? 4 : 8, &params));
    EXPECT_EQ(Bytes(4096, 0x33), dst);
    ClearKernelParams(&params);
  }
}

// One case for all kernels: under Wine every case is a process of its own.
TEST(YuvKernelBoundsTest, EveryKernelStaysInsideFrames) {
  for (const NamedKernel& k : kAllKernels) {
    SCOPED_TRACE(k.name);
    CheckBounds(k);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Identity copies of frames above 1 MB, which go as one block by a path of their own (CopyBlock):
// every byte arrives, planes where the destination keeps them, top-down and bottom-up, and
// nothing is written outside the frame.
struct LargeCopyCase {
  const char* name;
  PFN_CONVERT kernel;
  LONG width, height, stride;  // stride: of the first plane, negative for bottom-up
  bool planar;                 // 4:2:0 planes, whose chroma planes...
  bool swapsChroma;            // ...the destination keeps the other way round
};
const LargeCopyCase kLargeCopies[] = {
    {"RGB32TopDown", CopyRows, 640, 480, 2560, false, false},
    {"RGB32BottomUp", CopyRows, 640, 480, -2560, false, false},
    {"I420TopDown", I420ToI420, 1024, 768, 1024, true, false},
    {"I420BottomUp", I420ToI420, 1024, 768, -1024, true, false},
    {"I420ToYV12", I420ToYV12, 1280, 1024, 1280, true, true},
};

TEST(LargeCopyTest, EveryByteArrivesInItsPlace) {
  for (const LargeCopyCase& c : kLargeCopies) {
    SCOPED_TRACE(c.name);
    const size_t rowBytes = static_cast<size_t>(c.stride < 0 ? -c.stride : c.stride);
    const size_t luma = rowBytes * c.height, chroma = c.planar ? luma / 4 : 0;
    const size_t bytes = luma + 2 * chroma;
    ASSERT_GE(bytes, size_t{1} << 20);
    lvp_test::GuardedBuffer src(bytes), dst(bytes);
    lvp_test::FillRandom(src.data(), bytes, static_cast<uint32_t>(bytes));
    // A negative stride addresses the frame from its last row in memory.
    const size_t first = c.stride < 0 ? rowBytes * (c.height - 1) : 0;
    CKernelParams params;
    ASSERT_EQ(S_OK, c.kernel(src.data() + first, dst.data() + first, c.width, c.height, c.stride, c.height,
                             c.stride, c.height, &params));
    EXPECT_TRUE(dst.Intact());
    Bytes want(src.data(), src.data() + bytes);
    if (c.swapsChroma)
      std::swap_ranges(want.begin() + luma, want.begin() + luma + chroma, want.begin() + luma + chroma);
    EXPECT_TRUE(want == Bytes(dst.data(), dst.data() + bytes));
  }
}

}  // namespace
