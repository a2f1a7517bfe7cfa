// Palette and gray sources, and the extended grayscale sources XGRY12 and XGRY16.
#include <cstring>

#include "convert/kernel_common.h"
#include "convert/kernels_rgb.h"
#include "convert/video_format.h"

using namespace lvp_kernel;

namespace {

// The stage's colour table (256 entries), or null when the stage was given none.
const RGBQUAD* ColorTableOf(const CKernelParams* params) {
  if (params == nullptr || params->kind != KPK_Palette) return nullptr;
  return static_cast<const RGBQUAD*>(params->data);
}

// The pixels an indexed source stands for: its colour table when there is one, otherwise the
// index read as a gray level (1-bit 0 or 255, 4-bit v * 17, 8-bit as is).
void BuildIndexTable(int bits, const RGBQUAD* colors, Pixel* table) {
  const int count = 1 << bits;
  const int step = 255 / (count - 1);
  for (int i = 0; i < count; ++i) {
    table[i] = colors != nullptr ? MakePixel(colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue)
                                 : GrayPixel(i * step);
  }
}

}  // namespace

// Palette formats use the stage's colour table; gray formats are ramps by definition.
#define LVP_INDEXED_KERNEL(name, bits, readsColorTable, writer)                                       \
  LVP_KERNEL_DEFINITION(name) {                                                                       \
    Pixel table[1 << bits];                                                                           \
    BuildIndexTable(bits, readsColorTable ? ColorTableOf(params) : nullptr, table);                   \
    return ConvertPixels(ReadIndexed<bits>{table}, writer, src, dst, width, height, srcStride, dstStride); \
  }

LVP_INDEXED_KERNEL(Palette8ToRGB24, 8, true, WriteRgb24{})
LVP_INDEXED_KERNEL(Palette8ToRGB32, 8, true, WriteRgb32{255})
LVP_INDEXED_KERNEL(Palette8ToRGB565, 8, true, WriteRgb565{})
LVP_INDEXED_KERNEL(Palette8ToRGB555, 8, true, WriteRgb555{})
LVP_INDEXED_KERNEL(Palette8ToGray8, 8, true, WriteGray8{})

LVP_INDEXED_KERNEL(Gray8ToRGB24, 8, false, WriteRgb24{})
LVP_INDEXED_KERNEL(Gray8ToRGB32, 8, false, WriteRgb32{255})
LVP_INDEXED_KERNEL(Gray8ToRGB565, 8, false, WriteRgb565{})
LVP_INDEXED_KERNEL(Gray8ToRGB555, 8, false, WriteRgb555{})
LVP_INDEXED_KERNEL(Gray8ToGray4, 8, false, WriteGray4{})
LVP_INDEXED_KERNEL(Gray8ToGray1, 8, false, WriteGray1{})

LVP_INDEXED_KERNEL(Palette4ToRGB24, 4, true, WriteRgb24{})
LVP_INDEXED_KERNEL(Palette4ToRGB32, 4, true, WriteRgb32{255})
LVP_INDEXED_KERNEL(Palette4ToRGB565, 4, true, WriteRgb565{})
LVP_INDEXED_KERNEL(Palette4ToRGB555, 4, true, WriteRgb555{})
LVP_INDEXED_KERNEL(Palette4ToGray8, 4, true, WriteGray8{})
LVP_INDEXED_KERNEL(Palette4ToGray4, 4, true, WriteGray4{})

LVP_INDEXED_KERNEL(Gray4ToGray8, 4, false, WriteGray8{})
LVP_INDEXED_KERNEL(Gray4ToRGB24, 4, false, WriteRgb24{})
LVP_INDEXED_KERNEL(Gray4ToRGB32, 4, false, WriteRgb32{255})
LVP_INDEXED_KERNEL(Gray4ToRGB565, 4, false, WriteRgb565{})
LVP_INDEXED_KERNEL(Gray4ToRGB555, 4, false, WriteRgb555{})
LVP_INDEXED_KERNEL(Gray4ToGray1, 4, false, WriteGray1{})

LVP_INDEXED_KERNEL(Palette1ToRGB24, 1, true, WriteRgb24{})
LVP_INDEXED_KERNEL(Palette1ToRGB32, 1, true, WriteRgb32{255})

LVP_INDEXED_KERNEL(Gray1ToGray8, 1, false, WriteGray8{})
LVP_INDEXED_KERNEL(Gray1ToGray4, 1, false, WriteGray4{})
LVP_INDEXED_KERNEL(Gray1ToRGB24, 1, false, WriteRgb24{})
LVP_INDEXED_KERNEL(Gray1ToRGB32, 1, false, WriteRgb32{255})

namespace {

// Palette1 to a standard palette: the two colours are matched once, then every pixel takes one
// of the two indices. Without a colour table a set bit is the palette's last index (white).
template <int kDstBits>
HRESULT MapPalette1(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride,
                    const CKernelParams* params) {
  int map[2] = {0, (1 << kDstBits) - 1};
  if (const RGBQUAD* colors = ColorTableOf(params)) {
    for (int i = 0; i < 2; ++i) {
      const RGBQUAD c = colors[i];
      map[i] = kDstBits == 8 ? NearestColorIndex(256, Palette332Entry, c.rgbRed, c.rgbGreen, c.rgbBlue)
                             : NearestColorIndex(16, [](int k) { return kPalette16[k]; }, c.rgbRed, c.rgbGreen,
                                                 c.rgbBlue);
    }
  }
  for (LONG y = 0; y < height; ++y) {
    const uint8_t* s = RowAt(src, srcStride, y);
    uint8_t* d = RowAt(dst, dstStride, y);
    for (LONG x = 0; x < width; ++x) {
      const int index = map[Get1(s, x)];
      if (kDstBits == 8)
        d[x] = static_cast<uint8_t>(index);
      else
        Put4(d, x, index);
    }
  }
  return S_OK;
}

}  // namespace

LVP_KERNEL_DEFINITION(Palette1ToPalette4) {
  return MapPalette1<4>(src, dst, width, height, srcStride, dstStride, params);
}
LVP_KERNEL_DEFINITION(Palette1ToPalette8) {
  return MapPalette1<8>(src, dst, width, height, srcStride, dstStride, params);
}

namespace {

// The significant-bit window of an extended grayscale source and its look-up table.
struct XgryWindow {
  int high, low;
  const RGBQUAD* table;  // null when the source has none

  // The top min(n, maxBits) of the window's n bits, moved to the bottom.
  int Bits(int maxBits) const {
    const int n = high - low + 1;
    return n < maxBits ? n : maxBits;
  }
  int Sample(int v, int maxBits) const {
    const int k = Bits(maxBits);
    return (v >> (high - k + 1)) & ((1 << k) - 1);
  }
};

// The window the input block describes, or the format's full span when the stage has no
// usable header. A window that is empty or lies beyond a 32-bit word cannot be applied (its
// shifts would be undefined), so it counts as no header too.
XgryWindow ReadXgryWindow(const CKernelParams* params, int sampleBits) {
  const XgryWindow full{sampleBits - 1, 0, nullptr};
  if (params == nullptr || params->kind != KPK_GrayInfo || params->data == nullptr) return full;
  const BYTE* block = static_cast<const XgryInfoPair*>(params->data)->input;
  const XGRYVIDEOINFO* info = reinterpret_cast<const XGRYVIDEOINFO*>(block);
  if (info == nullptr || info->bmiHeader.biSize < kXgryHeaderSize ||
      (info->extFlags & kXgryExtFlagBitRangeValid) == 0)
    return full;
  const int low = info->lowBit < 0 ? 0 : info->lowBit;
  const int high = info->highBit < 0 ? sampleBits - 1 : info->highBit;
  if (high > 31 || low > high) return full;
  return XgryWindow{high, low, info->bmiHeader.biClrUsed != 0 ? info->table : nullptr};
}

template <int kBits>
int GetXgry(const uint8_t* row, int x) {
  return kBits == 12 ? Get12(row, x) : Get16(row + 2 * x);
}

// XGRY samples as pixels: the window's top eight bits scaled to 0..255, or with a table the
// entry of the window's top 12 (16) bits. A 12-bit source shows a table entry as its gray level.
template <int kBits>
struct ReadXgry {
  XgryWindow window;
  const uint8_t* levels;  // the 2^k scaled gray levels of the window without a table

  Pixel operator()(const uint8_t* row, int x) const {
    const int v = GetXgry<kBits>(row, x);
    if (window.table == nullptr) return GrayPixel(levels[window.Sample(v, 8)]);
    const RGBQUAD& e = window.table[window.Sample(v, kBits)];
    const Pixel p = MakePixel(e.rgbRed, e.rgbGreen, e.rgbBlue);
    return kBits == 12 ? GrayPixel(p.gray) : p;
  }
};

template <int kBits, class Writer>
HRESULT ConvertXgry(const Writer& write, const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride,
                    LONG dstStride, const CKernelParams* params) {
  const XgryWindow window = ReadXgryWindow(params, kBits);
  uint8_t levels[256];
  const int maxCode = (1 << window.Bits(8)) - 1;
  for (int i = 0; i <= maxCode; ++i) levels[i] = static_cast<uint8_t>(i * 255 / maxCode);
  return ConvertPixels(ReadXgry<kBits>{window, levels}, write, src, dst, width, height, srcStride, dstStride);
}

// Between the two extended formats only the window's bits move: to the bottom of the word.
template <int kSrcBits, int kDstBits>
HRESULT RepackXgry(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride,
                   const CKernelParams* params) {
  const XgryWindow window = ReadXgryWindow(params, kSrcBits);
  for (LONG y = 0; y < height; ++y) {
    const uint8_t* s = RowAt(src, srcStride, y);
    uint8_t* d = RowAt(dst, dstStride, y);
    for (LONG x = 0; x < width; ++x) {
      const int out = window.Sample(GetXgry<kSrcBits>(s, x), kDstBits);
      if (kDstBits == 12)
        Put12(d, x, out);
      else
        Put16(d + 2 * x, out);
    }
  }
  return S_OK;
}

}  // namespace

#define LVP_XGRY_KERNEL(name, bits, writer) \
  LVP_KERNEL_DEFINITION(name) { return ConvertXgry<bits>(writer, src, dst, width, height, srcStride, dstStride, params); }

LVP_XGRY_KERNEL(XGRY16ToGray8, 16, WriteGray8{})
LVP_XGRY_KERNEL(XGRY16ToRGB24, 16, WriteRgb24{})
LVP_XGRY_KERNEL(XGRY16ToRGB32, 16, WriteRgb32{255})
LVP_XGRY_KERNEL(XGRY12ToGray8, 12, WriteGray8{})
LVP_XGRY_KERNEL(XGRY12ToRGB24, 12, WriteRgb24{})
LVP_XGRY_KERNEL(XGRY12ToRGB32, 12, WriteRgb32{255})

LVP_KERNEL_DEFINITION(XGRY16ToXGRY12) {
  return RepackXgry<16, 12>(src, dst, width, height, srcStride, dstStride, params);
}
LVP_KERNEL_DEFINITION(XGRY12ToXGRY16) {
  return RepackXgry<12, 16>(src, dst, width, height, srcStride, dstStride, params);
}
