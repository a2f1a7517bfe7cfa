// Image resize: hand-checked values per mode and axis combination, result codes, and a model
// of the documented rules run over odd and extreme geometries with guarded, exact-size buffers.
#include "convert/resize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "convert/cpu_features.h"
#include "convert/format_list.h"
#include "tests/support/guarded_buffer.h"

namespace {

using lvp_test::FillRandom;
using lvp_test::GuardedBuffer;
using Bytes = std::vector<uint8_t>;

size_t RowBytes(LONG width, LONG bits) { return ((size_t)width * bits + 7) / 8; }

// Lays `rows` (each `cbRow` bytes, top row first) out with the given stride: rows run upwards
// in memory for a negative stride. Returns the buffer and the top row's offset in it.
struct Image {
  Bytes data;
  size_t top = 0;
  LONG stride = 0;
  uint8_t* Top() { return data.data() + top; }
  uint8_t* Row(LONG y) { return Top() + (ptrdiff_t)y * stride; }
};

Image MakeImage(LONG height, size_t cbRow, LONG stride, uint8_t fill) {
  Image image;
  image.stride = stride;
  image.data.assign((size_t)height * (size_t)std::abs(stride), fill);
  image.top = stride < 0 ? (size_t)(height - 1) * (size_t)(-stride) : 0;
  (void)cbRow;
  return image;
}

// ---------------------------------------------------------------------------------------
// Hand-checked small images.

struct HandCase {
  const char* name;
  LONG bits, pixelType, mode;
  LONG srcWidth, srcHeight, dstWidth, dstHeight;
  Bytes src;       // tight rows, top first
  Bytes expected;  // tight rows, top first
  uint8_t dstFill = 0xEE;
};

void PrintTo(const HandCase& c, std::ostream* os) { *os << c.name; }

class ResizeHandTest : public ::testing::TestWithParam<HandCase> {};

TEST_P(ResizeHandTest, ProducesCheckedValues) {
  const HandCase& c = GetParam();
  const size_t cbSrc = RowBytes(c.srcWidth, c.bits), cbDst = RowBytes(c.dstWidth, c.bits);
  ASSERT_EQ(c.src.size(), cbSrc * c.srcHeight);
  ASSERT_EQ(c.expected.size(), cbDst * c.dstHeight);
  // Tight top-down rows, then bottom-up rows with padding in both images.
  for (int layout = 0; layout < 2; ++layout) {
    SCOPED_TRACE(layout == 0 ? "top-down, tight" : "bottom-up, padded");
    const LONG srcStride = layout == 0 ? (LONG)cbSrc : -(LONG)(cbSrc + 3);
    const LONG dstStride = layout == 0 ? (LONG)cbDst : -(LONG)(cbDst + 5);
    Image src = MakeImage(c.srcHeight, cbSrc, srcStride, 0x5A);
    for (LONG y = 0; y < c.srcHeight; ++y) std::copy_n(&c.src[y * cbSrc], cbSrc, src.Row(y));
    Image dst = MakeImage(c.dstHeight, cbDst, dstStride, c.dstFill);
    ResizeContext* ctx = nullptr;
    ASSERT_EQ(RESIZE_OK, CreateResizeContext(&ctx, c.dstWidth, c.dstHeight, c.bits, c.srcWidth, c.srcHeight, srcStride,
                                             dstStride, c.pixelType, c.mode));
    ASSERT_EQ(RESIZE_OK, ResizeImage(src.Top(), dst.Top(), ctx));
    for (LONG y = 0; y < c.dstHeight; ++y) {
      SCOPED_TRACE("row " + std::to_string(y));
      EXPECT_EQ(Bytes(&c.expected[y * cbDst], &c.expected[(y + 1) * cbDst]), Bytes(dst.Row(y), dst.Row(y) + cbDst));
      // The rest of the stride is not touched.
      const size_t pad = (size_t)std::abs(dstStride) - cbDst;
      EXPECT_EQ(Bytes(pad, c.dstFill), Bytes(dst.Row(y) + cbDst, dst.Row(y) + cbDst + pad));
    }
    EXPECT_EQ(RESIZE_OK, FreeResizeContext(ctx));
  }
}

uint8_t Lo(uint16_t v) { return (uint8_t)v; }
uint8_t Hi(uint16_t v) { return (uint8_t)(v >> 8); }

const HandCase kHandCases[] = {
    // Half-phase averaging: phases 0, 2, 0, 2 against a half of 2; the last output is plain.
    {"Avg8_Row2To4", 8, FMT_Gray8, 1, 2, 1, 4, 1, {10, 20}, {10, 15, 20, 20}},
    {"Avg8_Row4To2_PointReduce", 8, FMT_Gray8, 1, 4, 1, 2, 1, {0, 100, 200, 50}, {0, 200}},
    // Both axes enlarged: rows are scaled, then row 1 averages source rows 0 and 1.
    {"Avg8_2x2To4x4",
     8,
     FMT_Gray8,
     1,
     2,
     2,
     4,
     4,
     {0, 100, 200, 40},
     {0, 50, 100, 100, 100, 85, 70, 70, 200, 120, 40, 40, 200, 120, 40, 40}},
    // Wider but lower: enlarge horizontally, reduce vertically (rows 0, 1 of 3).
    {"Avg8_2x3To4x2_EnlargeReduce",
     8,
     FMT_Gray8,
     1,
     2,
     3,
     4,
     2,
     {0, 100, 200, 40, 7, 9},
     {0, 50, 100, 100, 200, 120, 40, 40}},
    // Narrower but taller: reduce horizontally (column 0), enlarge vertically.
    {"Avg8_2x2To1x4_ReduceEnlarge", 8, FMT_Gray8, 1, 2, 2, 1, 4, {0, 100, 200, 40}, {0, 100, 200, 200}},
    // Equal width, taller: both axes count as enlarging; columns are copied.
    {"Avg8_1x2To1x4_EqualWidth", 8, FMT_Gray8, 1, 1, 2, 1, 4, {0, 101}, {0, 50, 101, 101}},
    // Equal width, lower: both axes reduce.
    {"Avg8_2x3To2x2_EqualWidthReduce", 8, FMT_Gray8, 1, 2, 3, 2, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}},
    // One source row fills every destination row.
    {"Avg8_OneRowTall", 8, FMT_Gray8, 1, 3, 1, 3, 3, {9, 8, 7}, {9, 8, 7, 9, 8, 7, 9, 8, 7}},
    // 4x4 -> 2x2 picks rows and columns 0 and 2, in both modes.
    {"Point8_4x4To2x2",
     8,
     FMT_Palette8,
     0,
     4,
     4,
     2,
     2,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     {0, 2, 8, 10}},
    {"Avg8_4x4To2x2",
     8,
     FMT_Gray8,
     1,
     4,
     4,
     2,
     2,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     {0, 2, 8, 10}},
    // Point enlargement repeats pixels and rows, no averaging.
    {"Point8_2x2To3x3", 8, FMT_Palette8, 0, 2, 2, 3, 3, {1, 2, 3, 4}, {1, 1, 2, 1, 1, 2, 3, 3, 4}},
    // 24 and 32 bits average byte by byte, rounding down.
    {"Avg32_Row2To3",
     32,
     FMT_RGB32,
     1,
     2,
     1,
     3,
     1,
     {10, 20, 30, 40, 20, 41, 50, 0},
     {10, 20, 30, 40, 15, 30, 40, 20, 20, 41, 50, 0}},
    {"Avg24_Row2To4",
     24,
     FMT_RGB24,
     1,
     2,
     1,
     4,
     1,
     {255, 0, 1, 255, 255, 0},
     {255, 0, 1, 255, 127, 0, 255, 255, 0, 255, 255, 0}},
    {"Avg16Word_Row2To4",
     16,
     FMT_XGRY16,
     1,
     2,
     1,
     4,
     1,
     {Lo(1000), Hi(1000), Lo(3001), Hi(3001)},
     {Lo(1000), Hi(1000), Lo(2000), Hi(2000), Lo(3001), Hi(3001), Lo(3001), Hi(3001)}},
    {"Avg16Word_Column2To4",
     16,
     FMT_XGRY16,
     1,
     1,
     2,
     1,
     4,
     {Lo(65535), Hi(65535), Lo(1), Hi(1)},
     {Lo(65535), Hi(65535), Lo(32768), Hi(32768), Lo(1), Hi(1), Lo(1), Hi(1)}},
    // 565: components of 5 bits (green's upper five), floor averages; every output but the
    // last is repacked, so its lowest green bit is clear.
    {"Avg565_Row2To4",
     16,
     FMT_RGB565,
     1,
     2,
     1,
     4,
     1,
     {Lo(0xFFFF), Hi(0xFFFF), Lo(0x0821), Hi(0x0821)},
     {Lo(0xFFDF), Hi(0xFFDF), Lo(0x83D0), Hi(0x83D0), Lo(0x0801), Hi(0x0801), Lo(0x0821), Hi(0x0821)}},
    // 555: the same with bit 15 cleared on repacked pixels.
    {"Avg555_Row2To4",
     16,
     FMT_RGB555,
     1,
     2,
     1,
     4,
     1,
     {Lo(0xFFFF), Hi(0xFFFF), Lo(0x8421), Hi(0x8421)},
     {Lo(0x7FFF), Hi(0x7FFF), Lo(0x4210), Hi(0x4210), Lo(0x0421), Hi(0x0421), Lo(0x8421), Hi(0x8421)}},
    // 565 rows averaged vertically: R (31 + 0) / 2, G5 (31 + 2) / 2, B (1 + 30) / 2.
    {"Avg565_Column2To4",
     16,
     FMT_RGB565,
     1,
     1,
     2,
     1,
     4,
     {Lo(0xF801 | 0x07E0), Hi(0xF801 | 0x07E0), Lo(0x009E), Hi(0x009E)},
     {Lo(0xFFE1), Hi(0xFFE1), Lo(0x7C0F), Hi(0x7C0F), Lo(0x009E), Hi(0x009E), Lo(0x009E), Hi(0x009E)}},
    // XGRY12: 0x123, 0xABC, 0x456 (odd row: the last sample is a 12-bit word) to six samples.
    {"Avg12_Row3To6",
     12,
     FMT_XGRY12,
     1,
     3,
     1,
     6,
     1,
     {0x23, 0xC1, 0xAB, 0x56, 0x04},
     {0x23, 0xF1, 0x5E, 0xBC, 0x9A, 0x78, 0x56, 0x64, 0x45}},
    // Rows of 12-bit samples averaged vertically: (0x123 + 0x321) / 2 = 0x222, (0xFFF + 0x001) / 2 = 0x800.
    {"Avg12_Column2To3",
     12,
     FMT_XGRY12,
     1,
     2,
     2,
     2,
     3,
     {0x23, 0xF1, 0xFF, 0x21, 0x13, 0x00},
     {0x23, 0xF1, 0xFF, 0x22, 0x02, 0x80, 0x21, 0x13, 0x00}},
    {"Point12_Row4To3",
     12,
     FMT_XGRY12,
     0,
     4,
     1,
     3,
     1,
     {0x23, 0xC1, 0xAB, 0x56, 0x74, 0x98},
     {0x23, 0xC1, 0xAB, 0x56, 0x04}},
    // 1 bit: source bits 0, 2, 4, 6 in the top four bits, zeros below.
    {"Point1_Row8To4", 1, FMT_Gray1, 0, 8, 1, 4, 1, {0xB2}, {0xD0}},
    {"Point1_Row3To11", 1, FMT_Palette1, 0, 3, 1, 11, 1, {0xA0}, {0xF0, 0xE0}},
    // 4 bits: an odd width keeps the last byte's low nibble (0xE of the fill).
    {"Point4_Row5To3", 4, FMT_Gray4, 0, 5, 1, 3, 1, {0x12, 0x34, 0x50}, {0x12, 0x4E}},
    {"Point4_2x2To4x3", 4, FMT_Palette4, 0, 2, 2, 4, 3, {0x9A, 0xBC}, {0x99, 0xAA, 0x99, 0xAA, 0xBB, 0xCC}},
    // Equal sizes copy, whatever the mode.
    {"Copy8_Equal", 8, FMT_Gray8, 1, 3, 2, 3, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    {"Copy1_Equal", 1, FMT_Gray1, 0, 9, 1, 9, 1, {0xFF, 0xFF}, {0xFF, 0xFF}},
};

INSTANTIATE_TEST_SUITE_P(Resize, ResizeHandTest, ::testing::ValuesIn(kHandCases),
                         [](const ::testing::TestParamInfo<HandCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Result codes: bad arguments fail with their code and change nothing.

struct CodeCase {
  const char* name;
  LONG dstWidth, dstHeight, bits, srcWidth, srcHeight, srcStride, dstStride, pixelType, mode;
  LONG expected;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class ResizeCreateCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ResizeCreateCodeTest, ReturnsCode) {
  const CodeCase& c = GetParam();
  ResizeContext* const sentinel = reinterpret_cast<ResizeContext*>(uintptr_t(0x1234));
  ResizeContext* ctx = sentinel;
  const LONG result = CreateResizeContext(&ctx, c.dstWidth, c.dstHeight, c.bits, c.srcWidth, c.srcHeight, c.srcStride,
                                          c.dstStride, c.pixelType, c.mode);
  EXPECT_EQ(c.expected, result);
  if (result == RESIZE_OK) {
    ASSERT_NE(sentinel, ctx);
    ASSERT_NE(nullptr, ctx);
    EXPECT_EQ(RESIZE_OK, FreeResizeContext(ctx));
  } else {
    EXPECT_EQ(sentinel, ctx);
  }
}

const CodeCase kCodeCases[] = {
    {"Ok_Mode0", 4, 4, 8, 2, 2, 2, 4, FMT_Palette8, 0, RESIZE_OK},
    {"Ok_Mode1", 4, 4, 32, 2, 2, 8, 16, FMT_RGB32, 1, RESIZE_OK},
    {"Ok_Mode2", 4, 4, 16, 2, 2, 4, 8, FMT_RGB565, 2, RESIZE_OK},
    {"Ok_Mode4", 4, 4, 1, 2, 2, 1, 1, FMT_Gray1, 4, RESIZE_OK},
    {"Ok_NegativeStrides", 3, 3, 24, 5, 5, -15, -9, FMT_RGB24, 1, RESIZE_OK},
    {"Ok_EqualSizes", 5, 5, 12, 5, 5, 8, 8, FMT_XGRY12, 1, RESIZE_OK},
    {"DstWidthZero", 0, 4, 8, 2, 2, 2, 4, FMT_Gray8, 1, RESIZE_E_INVALIDARG},
    {"DstHeightNegative", 4, -4, 8, 2, 2, 2, 4, FMT_Gray8, 1, RESIZE_E_INVALIDARG},
    {"SrcWidthZero", 4, 4, 8, 0, 2, 2, 4, FMT_Gray8, 1, RESIZE_E_INVALIDARG},
    {"SrcHeightNegative", 4, 4, 8, 2, -2, 2, 4, FMT_Gray8, 1, RESIZE_E_INVALIDARG},
    {"Mode3", 4, 4, 8, 2, 2, 2, 4, FMT_Gray8, 3, RESIZE_E_INVALIDARG},
    {"ModeNegative", 4, 4, 8, 2, 2, 2, 4, FMT_Gray8, -1, RESIZE_E_INVALIDARG},
    {"PixelTypeNone", 4, 4, 8, 2, 2, 2, 4, FMT_None, 1, RESIZE_E_INVALIDARG},
    {"PixelTypeNegative", 4, 4, 8, 2, 2, 2, 4, -5, 1, RESIZE_E_INVALIDARG},
    {"Bits0", 4, 4, 0, 2, 2, 2, 4, FMT_Gray8, 0, RESIZE_E_INVALIDARG},
    {"Bits7", 4, 4, 7, 2, 2, 2, 4, FMT_Gray8, 0, RESIZE_E_INVALIDARG},
    {"Bits64", 4, 4, 64, 2, 2, 16, 32, FMT_RGB32, 1, RESIZE_E_INVALIDARG},
    {"AverageOf1Bit", 4, 4, 1, 2, 2, 1, 1, FMT_Gray1, 1, RESIZE_E_INVALIDARG},
    {"AverageOf4Bit", 4, 4, 4, 2, 2, 1, 2, FMT_Gray4, 1, RESIZE_E_INVALIDARG},
    {"Bits12NotXgry12", 4, 4, 12, 2, 2, 3, 6, FMT_Gray8, 1, RESIZE_E_INVALIDARG},
    {"Xgry12At16Bits", 4, 4, 16, 2, 2, 4, 8, FMT_XGRY12, 1, RESIZE_E_INVALIDARG},
    {"Rgb565At32Bits", 4, 4, 32, 2, 2, 8, 16, FMT_RGB565, 1, RESIZE_E_INVALIDARG},
    {"SrcStrideShort", 4, 4, 32, 2, 2, 7, 16, FMT_RGB32, 1, RESIZE_E_INVALIDARG},
    {"SrcStrideZero", 4, 4, 32, 2, 2, 0, 16, FMT_RGB32, 1, RESIZE_E_INVALIDARG},
    {"DstStrideShortNegative", 4, 4, 32, 2, 2, 8, -15, FMT_RGB32, 1, RESIZE_E_INVALIDARG},
    {"Xgry12StrideShort", 3, 1, 12, 1, 1, 2, 4, FMT_XGRY12, 1, RESIZE_E_INVALIDARG},
};

INSTANTIATE_TEST_SUITE_P(Resize, ResizeCreateCodeTest, ::testing::ValuesIn(kCodeCases),
                         [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

TEST(ResizeCodes, NullArguments) {
  EXPECT_EQ(RESIZE_E_POINTER, CreateResizeContext(nullptr, 4, 4, 8, 2, 2, 2, 4, FMT_Gray8, 1));
  EXPECT_EQ(RESIZE_E_POINTER, FreeResizeContext(nullptr));
  ResizeContext* ctx = nullptr;
  ASSERT_EQ(RESIZE_OK, CreateResizeContext(&ctx, 4, 4, 8, 2, 2, 2, 4, FMT_Gray8, 1));
  const Bytes src(4, 7);
  Bytes dst(16, 0xEE);
  EXPECT_EQ(RESIZE_E_POINTER, ResizeImage(nullptr, dst.data(), ctx));
  EXPECT_EQ(RESIZE_E_POINTER, ResizeImage(src.data(), nullptr, ctx));
  EXPECT_EQ(RESIZE_E_POINTER, ResizeImage(src.data(), dst.data(), nullptr));
  EXPECT_EQ(Bytes(16, 0xEE), dst);
  EXPECT_EQ(RESIZE_OK, ResizeImage(src.data(), dst.data(), ctx));
  EXPECT_EQ(Bytes(16, 7), dst);
  EXPECT_EQ(RESIZE_OK, FreeResizeContext(ctx));
}

// ---------------------------------------------------------------------------------------
// The rules as written, computed per pixel by division, against random images.

// Pixel values of one form: decoded from and compared in the layouts of the format list.
struct FormModel {
  LONG bits, pixelType;
  uint32_t Get(const uint8_t* row, LONG x) const {
    switch (bits) {
      case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
      case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
      case 12: {
        const uint8_t* p = row + (x / 2) * 3;
        return (x & 1) ? (p[1] >> 4) | (p[2] << 4) : p[0] | ((p[1] & 0x0F) << 8);
      }
      default: {
        uint32_t v = 0;
        for (int i = 0; i < bits / 8; ++i) v |= (uint32_t)row[x * (bits / 8) + i] << (8 * i);
        return v;
      }
    }
  }
  // The averaging of the data model, component by component.
  uint32_t Average(uint32_t a, uint32_t b) const {
    if (pixelType == FMT_RGB555 || pixelType == FMT_RGB565) {
      const int shifts[3] = {pixelType == FMT_RGB555 ? 10 : 11, pixelType == FMT_RGB555 ? 5 : 6, 0};
      uint32_t out = 0;
      for (int s : shifts) {
        const uint32_t wa = ((a >> s) & 31) << 3, wb = ((b >> s) & 31) << 3;
        out |= (((wa + wb) >> 1) >> 3) << s;
      }
      return out;
    }
    if (bits == 24 || bits == 32) {
      uint32_t out = 0;
      for (int i = 0; i < bits; i += 8) out |= ((((a >> i) & 255) + ((b >> i) & 255)) >> 1) << i;
      return out;
    }
    return (a + b) >> 1;
  }
};

using Plane = std::vector<std::vector<uint32_t>>;  // [row][column]

Plane ModelResize(const FormModel& f, const Plane& src, LONG W, LONG H, bool average) {
  const LONG h = (LONG)src.size(), w = (LONG)src[0].size();
  bool horzEnlarge = false, vertEnlarge = false;
  if (average) {
    if (W >= w && H >= h)
      horzEnlarge = vertEnlarge = true;
    else if (W > w && H < h)
      horzEnlarge = true;
    else if (W < w && H > h)
      vertEnlarge = true;
  }
  auto scaleRow = [&](const std::vector<uint32_t>& row) {
    std::vector<uint32_t> out(W);
    for (LONG k = 0; k < W; ++k) {
      const LONG i = (LONG)((int64_t)k * w / W), phase = (LONG)((int64_t)k * w % W);
      if (!horzEnlarge || k == W - 1)
        out[k] = row[i];
      else if (phase >= W / 2)
        out[k] = f.Average(row[i], row[std::min(i + 1, w - 1)]);
      else
        out[k] = f.Average(row[i], row[i]);  // repacked like every enlarged pixel
    }
    return out;
  };
  Plane out(H);
  for (LONG k = 0; k < H; ++k) {
    const LONG i = (LONG)((int64_t)k * h / H), phase = (LONG)((int64_t)k * h % H);
    out[k] = scaleRow(src[i]);
    if (vertEnlarge && h > 1 && k < H - 1 && phase >= H / 2) {
      const std::vector<uint32_t> next = scaleRow(src[std::min(i + 1, h - 1)]);
      for (LONG x = 0; x < W; ++x) out[k][x] = f.Average(out[k][x], next[x]);
    }
  }
  return out;
}

struct ModelCase {
  const char* name;
  LONG bits, pixelType, mode;
};

struct Geometry {
  LONG srcWidth, srcHeight, dstWidth, dstHeight;
};

const Geometry kGeometries[] = {
    {1, 1, 4096, 2},    {4096, 2, 1, 1}, {1, 4096, 3, 1}, {2, 1, 1, 4096}, {1, 1, 1, 3},   {7, 5, 3, 11},
    {13, 9, 17, 4},     {5, 5, 4, 4},    {3, 3, 5, 5},    {9, 13, 13, 9},  {17, 2, 1, 1},  {1, 1, 17, 3},
    {15, 7, 8, 7},      {8, 7, 15, 7},   {6, 6, 6, 11},   {6, 11, 6, 6},   {31, 3, 32, 1}, {640, 3, 960, 5},
    {1920, 4, 1280, 3}, {5, 3, 5, 3},    {2, 2, 3, 2},    {3, 2, 2, 2},    {45, 2, 30, 3}, {33, 5, 64, 9},
    {100, 3, 37, 2},    {17, 3, 16, 2},  {16, 2, 17, 3},
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class ResizeModelTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ResizeModelTest, MatchesRulesWithinBuffers) {
  const ModelCase& c = GetParam();
  const FormModel form{c.bits, c.pixelType};
  const bool average = c.mode == 1 || c.mode == 2;
  uint32_t seed = 1;
  // The fast row bodies (chosen when a context is made) and the C rows obey the same rules.
  for (const uint32_t cpu : {kCpuFeaturesAll, 0u}) {
    SetCpuFeatureMaskForTesting(cpu);
    for (const Geometry& g : kGeometries) {
      for (int layout = 0; layout < 3; ++layout) {
        const size_t cbSrc = RowBytes(g.srcWidth, c.bits), cbDst = RowBytes(g.dstWidth, c.bits);
        // Tight top-down rows; bottom-up with padding; top-down source, bottom-up destination.
        const LONG srcStride = layout == 1 ? -(LONG)(cbSrc + 7) : (LONG)cbSrc;
        const LONG dstStride = layout == 0 ? (LONG)cbDst : -(LONG)(cbDst + (layout == 1 ? 3 : 0));
        SCOPED_TRACE("cpu mask " + std::to_string(cpu) + ", " + std::to_string(g.srcWidth) + "x" +
                     std::to_string(g.srcHeight) + " -> " + std::to_string(g.dstWidth) + "x" +
                     std::to_string(g.dstHeight) + " strides " + std::to_string(srcStride) + ", " +
                     std::to_string(dstStride));
        // The source buffer is exactly its rows, so a read past them is caught by ASan.
        std::vector<uint8_t> srcBytes((size_t)g.srcHeight * std::abs(srcStride));
        FillRandom(srcBytes.data(), srcBytes.size(), seed++);
        const uint8_t* srcTop = srcBytes.data() + (srcStride < 0 ? (size_t)(g.srcHeight - 1) * -srcStride : 0);
        GuardedBuffer dst((size_t)g.dstHeight * std::abs(dstStride), 0xC3);
        uint8_t* dstTop = dst.data() + (dstStride < 0 ? (size_t)(g.dstHeight - 1) * -dstStride : 0);

        ResizeContext* ctx = nullptr;
        ASSERT_EQ(RESIZE_OK, CreateResizeContext(&ctx, g.dstWidth, g.dstHeight, c.bits, g.srcWidth, g.srcHeight,
                                                 srcStride, dstStride, c.pixelType, c.mode));
        // A context serves every frame of its geometry: run it twice, on two images.
        for (int frame = 0; frame < 2; ++frame) {
          if (frame == 1) FillRandom(srcBytes.data(), srcBytes.size(), seed++);
          ASSERT_EQ(RESIZE_OK, ResizeImage(srcTop, dstTop, ctx));
          Plane src(g.srcHeight, std::vector<uint32_t>(g.srcWidth));
          for (LONG y = 0; y < g.srcHeight; ++y)
            for (LONG x = 0; x < g.srcWidth; ++x) src[y][x] = form.Get(srcTop + (ptrdiff_t)y * srcStride, x);
          const bool equal = g.srcWidth == g.dstWidth && g.srcHeight == g.dstHeight;
          const Plane expected = equal ? src : ModelResize(form, src, g.dstWidth, g.dstHeight, average);
          int mismatches = 0;
          for (LONG y = 0; y < g.dstHeight && mismatches < 5; ++y) {
            const uint8_t* row = dstTop + (ptrdiff_t)y * dstStride;
            for (LONG x = 0; x < g.dstWidth && mismatches < 5; ++x)
              if (form.Get(row, x) != expected[y][x]) {
                ADD_FAILURE() << "frame " << frame << " pixel (" << x << ", " << y << "): " << form.Get(row, x)
                              << " expected " << expected[y][x];
                ++mismatches;
              }
            // Bits past the width: cleared at 1 bit, the fill kept at 4 bits, zero above an
            // odd 12-bit sample; the stride's padding untouched.
            if (c.bits == 1 && g.dstWidth % 8 && !equal) {
              EXPECT_EQ(0, row[cbDst - 1] & (0xFF >> (g.dstWidth % 8))) << "row " << y;
            }
            if (c.bits == 4 && g.dstWidth % 2 && !equal) {
              EXPECT_EQ(0x03, row[cbDst - 1] & 0x0F) << "row " << y;
            }
            if (c.bits == 12 && g.dstWidth % 2 && !equal) {
              EXPECT_EQ(0, row[cbDst - 1] >> 4) << "row " << y;
            }
            for (size_t i = cbDst; i < (size_t)std::abs(dstStride); ++i) ASSERT_EQ(0xC3, row[i]) << "row " << y;
          }
        }
        EXPECT_TRUE(dst.Intact());
        EXPECT_EQ(RESIZE_OK, FreeResizeContext(ctx));
      }
    }
  }
  SetCpuFeatureMaskForTesting(kCpuFeaturesAll);
}

// Modes 2 and 4 are run against the rules of modes 1 and 0.
const ModelCase kModelCases[] = {
    {"Point1", 1, FMT_Gray1, 0},
    {"Point4", 4, FMT_Palette4, 0},
    {"Point8", 8, FMT_Palette8, 0},
    {"Point12", 12, FMT_XGRY12, 0},
    {"Point16", 16, FMT_RGB565, 0},
    {"Point24", 24, FMT_RGB24, 0},
    {"Point32", 32, FMT_RGB32, 0},
    {"Mode4Point1", 1, FMT_Palette1, 4},
    {"Mode4Point8", 8, FMT_Gray8, 4},
    {"Mode4Point32", 32, FMT_ARGB32, 4},
    {"Average8", 8, FMT_Gray8, 1},
    {"Average12", 12, FMT_XGRY12, 1},
    {"Average16", 16, FMT_XGRY16, 1},
    {"Average555", 16, FMT_RGB555, 1},
    {"Average565", 16, FMT_RGB565, 1},
    {"Average24", 24, FMT_IYU2, 1},
    {"Average32", 32, FMT_RGB32, 1},
    {"Mode2Average8", 8, FMT_Gray8, 2},
    {"Mode2Average565", 16, FMT_RGB565, 2},
    {"Mode2Average32", 32, FMT_ARGB32, 2},
};

INSTANTIATE_TEST_SUITE_P(Resize, ResizeModelTest, ::testing::ValuesIn(kModelCases),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

}  // namespace
