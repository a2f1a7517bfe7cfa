// The row vocabulary, arithmetic and pixel access shared by the kernels of every family.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lvp_kernel {

// Pointers to the rows of one group of rows. Packed images use y only (one row, or the rows of
// a group); planar images give the chroma rows of the group in u and v (NV12 and P010: the
// interleaved row in u and v alike).
struct RowsIn {
  const BYTE* y[4];
  const BYTE* u[4];
  const BYTE* v[4];
};
struct RowsOut {
  BYTE* y[4];
  BYTE* u[4];
  BYTE* v[4];
};

// The one row-function type: converts `width` pixels of one group of rows. ctx belongs to the
// row function: a look-up table for 16-bit RGB output, the resizer's taps, the rows to prefetch.
typedef void (*RowsFn)(const RowsIn& in, const RowsOut& out, int width, const void* ctx);

// The ctx of the packed 4:2:2 to 4:2:0 and luma rows (may be null): source rows the caller
// converts next, which the SIMD bodies ask the memory for as they go, as many pixels of each as
// they convert (null rows are skipped). A caller that skips rows leaves the hardware prefetcher
// behind.
struct RowPrefetch {
  const BYTE* rows[2];
};

// A single row on each side.
inline RowsIn InRow(const BYTE* row) {
  RowsIn in{};
  in.y[0] = row;
  return in;
}
inline RowsOut OutRow(BYTE* row) {
  RowsOut out{};
  out.y[0] = row;
  return out;
}

// Row y of an image whose rows are stride bytes apart (stride may be negative).
inline const uint8_t* RowAt(const BYTE* image, LONG stride, LONG y) {
  return image + static_cast<ptrdiff_t>(y) * stride;
}
inline uint8_t* RowAt(BYTE* image, LONG stride, LONG y) { return image + static_cast<ptrdiff_t>(y) * stride; }

// Copies a frame-sized block. memcpy takes a vector loop for blocks above about 1 MB (glibc's
// rep movsb stop threshold); rep movsb itself, where the processor has fast strings, is the
// faster copy of such blocks here.
inline void CopyBlock(BYTE* dst, const BYTE* src, size_t bytes) {
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
  if (bytes >= (1u << 20)) {
    __asm__ volatile("rep movsb" : "+D"(dst), "+S"(src), "+c"(bytes) : : "memory");
    return;
  }
#endif
  memcpy(dst, src, bytes);
}

inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Gray level of an 8-bit colour: the mean of the brightest component and a luminance estimate
// (rounded by `rounding` / 8).
inline int GrayLevelRounded(int r, int g, int b, int rounding) {
  int brightest = r > g ? r : g;
  if (b > brightest) brightest = b;
  return (brightest + ((b + 5 * g + 2 * r + rounding) >> 3)) >> 1;
}
inline int GrayLevel(int r, int g, int b) { return GrayLevelRounded(r, g, b, 4); }
// The expanded components of 16-bit RGB take the rule without its rounding term.
inline int GrayLevelNoRounding(int r, int g, int b) { return GrayLevelRounded(r, g, b, 0); }

// Ordered dithering thresholds. Not a scaled Bayer matrix: 232 occurs twice and 252 never;
// the values are kept as they are so that dithered output matches existing material.
inline constexpr uint8_t kDitherMatrix[8][8] = {
    {0, 128, 32, 160, 8, 136, 40, 168},    {192, 64, 224, 96, 200, 72, 232, 104},
    {48, 176, 16, 144, 56, 184, 24, 152},  {236, 112, 208, 80, 244, 120, 216, 88},
    {12, 140, 44, 172, 4, 132, 36, 164},   {204, 76, 232, 108, 196, 68, 228, 100},
    {60, 188, 28, 156, 52, 180, 20, 148},  {248, 124, 220, 92, 240, 116, 212, 84},
};

// Row y of an image of the given height: the dithering row index counts the rows still to do.
inline const uint8_t* DitherRow(int y, int height) { return kDitherMatrix[(height - y) & 7]; }

// Column thresholds: 1-bit output counts pixels up, palette output counts the pixels still to do.
inline int DitherColumnUp(int x) { return x & 7; }
inline int DitherColumnDown(int x, int width) { return (width - x) & 7; }

// The standard palettes of 8-bit and 4-bit colour media types.
inline RGBQUAD Palette332Entry(int i) {
  RGBQUAD q;
  q.rgbBlue = static_cast<BYTE>((i & 3) * 85);
  q.rgbGreen = static_cast<BYTE>((((i >> 2) & 7) * 255 * 2 + 7) / 14);  // round(v * 255 / 7)
  q.rgbRed = static_cast<BYTE>((((i >> 5) & 7) * 255 * 2 + 7) / 14);
  q.rgbReserved = 0;
  return q;
}
inline constexpr RGBQUAD kPalette16[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},     {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0},   {128, 128, 0, 0},   {128, 128, 128, 0},
    {192, 192, 192, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},     {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0},   {255, 255, 255, 0},
};

// Index of the palette entry nearest to (r, g, b) by squared distance; ties go to the lower index.
template <class EntryAt>
int NearestColorIndex(int count, EntryAt entryAt, int r, int g, int b) {
  int best = 0;
  long long bestDistance = -1;
  for (int i = 0; i < count; ++i) {
    RGBQUAD q = entryAt(i);
    const long long dr = q.rgbRed - r, dg = q.rgbGreen - g, db = q.rgbBlue - b;
    const long long distance = dr * dr + dg * dg + db * db;
    if (distance == 0) return i;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// Sub-byte pixels: 4-bit with the left pixel in the high nibble, 1-bit with the leftmost in bit 7.
inline int Get4(const uint8_t* row, int x) { return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4); }
inline int Get1(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
// Writing left to right: the first pixel of a byte clears the rest, so a partial last byte
// ends in zero bits.
inline void Put4(uint8_t* row, int x, int v) {
  if (x & 1)
    row[x >> 1] = static_cast<uint8_t>(row[x >> 1] | (v & 0x0F));
  else
    row[x >> 1] = static_cast<uint8_t>(v << 4);
}
inline void Put1(uint8_t* row, int x, int bit) {
  const int shift = 7 - (x & 7);
  if (shift == 7)
    row[x >> 3] = static_cast<uint8_t>(bit << 7);
  else
    row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (bit << shift));
}

// Little-endian 16-bit words.
inline int Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
inline void Put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Packed 12-bit samples: a pair in three bytes b0 b1 b2, pixel 0 = b0 | (b1 & 0x0F) << 8,
// pixel 1 = (b1 >> 4) | b2 << 4. An odd last pixel is the low 12 bits of a word.
inline int Get12(const uint8_t* row, int x) {
  const uint8_t* p = row + (x >> 1) * 3;
  return (x & 1) ? ((p[1] >> 4) | (p[2] << 4)) : (p[0] | ((p[1] & 0x0F) << 8));
}
// Writes only the 12 bits of pixel x; the other half of the middle byte is kept.
inline void Put12(uint8_t* row, int x, int v) {
  uint8_t* p = row + (x >> 1) * 3;
  if (x & 1) {
    p[1] = static_cast<uint8_t>((p[1] & 0x0F) | ((v & 0x0F) << 4));
    p[2] = static_cast<uint8_t>(v >> 4);
  } else {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>((p[1] & 0xF0) | ((v >> 8) & 0x0F));
  }
}

// Runs a row function of one row each way over a frame of packed pixels. When both images are
// rows without padding, stored in the same direction, the frame is handed over as one long row.
inline void WalkPixelRows(RowsFn row, const BYTE* src, LONG srcStride, int srcBytesPerPixel, BYTE* dst,
                          LONG dstStride, int dstBytesPerPixel, LONG width, LONG height) {
  if (width <= 0 || height <= 0) return;
  const long long srcRowBytes = static_cast<long long>(width) * srcBytesPerPixel;
  const long long dstRowBytes = static_cast<long long>(width) * dstBytesPerPixel;
  const bool sameDirection = (srcStride < 0) == (dstStride < 0);
  const bool packed = (srcStride < 0 ? -static_cast<long long>(srcStride) : srcStride) == srcRowBytes &&
                      (dstStride < 0 ? -static_cast<long long>(dstStride) : dstStride) == dstRowBytes;
  if (sameDirection && packed && static_cast<long long>(width) * height <= INT32_MAX) {
    const LONG first = srcStride < 0 ? height - 1 : 0;  // the row at the lowest address
    row(InRow(RowAt(src, srcStride, first)), OutRow(RowAt(dst, dstStride, first)), width * height, nullptr);
    return;
  }
  for (LONG y = 0; y < height; ++y) row(InRow(RowAt(src, srcStride, y)), OutRow(RowAt(dst, dstStride, y)), width, nullptr);
}

// One pixel on its way between formats: 8-bit components and the gray level the source's
// rule gives them.
struct Pixel {
  int b, g, r, gray;
};
inline Pixel MakePixel(int r, int g, int b) { return Pixel{b, g, r, GrayLevel(r, g, b)}; }
inline Pixel GrayPixel(int level) { return Pixel{level, level, level, level}; }

// Readers: Pixel operator()(const uint8_t* row, int x).
struct ReadRgb32 {
  Pixel operator()(const uint8_t* row, int x) const {
    const uint8_t* p = row + 4 * x;
    return MakePixel(p[2], p[1], p[0]);
  }
};
struct ReadRgb24 {
  Pixel operator()(const uint8_t* row, int x) const {
    const uint8_t* p = row + 3 * x;
    return MakePixel(p[2], p[1], p[0]);
  }
};
// 16-bit sources expand without replicating the top bits into the low ones.
struct ReadRgb565 {
  Pixel operator()(const uint8_t* row, int x) const {
    const int c = Get16(row + 2 * x);
    const int b = (c << 3) & 0xF8, g = (c >> 3) & 0xF8, r = (c >> 8) & 0xF8;
    return Pixel{b, g, r, GrayLevelNoRounding(r, g, b)};
  }
};
struct ReadRgb555 {
  Pixel operator()(const uint8_t* row, int x) const {
    const int c = Get16(row + 2 * x);
    const int b = (c << 3) & 0xF8, g = (c >> 2) & 0xF8, r = (c >> 7) & 0xF8;
    return Pixel{b, g, r, GrayLevelNoRounding(r, g, b)};
  }
};
// Indexed sources look their pixels up in a per-call table.
template <int kBits>
struct ReadIndexed {
  const Pixel* table;
  Pixel operator()(const uint8_t* row, int x) const {
    if (kBits == 8) return table[row[x]];
    if (kBits == 4) return table[Get4(row, x)];
    return table[Get1(row, x)];
  }
};

// Writers: void operator()(uint8_t* row, int x, int width, const uint8_t* ditherRow, Pixel).
struct WriteRgb24 {
  void operator()(uint8_t* row, int x, int, const uint8_t*, const Pixel& p) const {
    uint8_t* d = row + 3 * x;
    d[0] = static_cast<uint8_t>(p.b);
    d[1] = static_cast<uint8_t>(p.g);
    d[2] = static_cast<uint8_t>(p.r);
  }
};
struct WriteRgb32 {
  uint8_t fourth;  // 0 from RGB24, 255 from every other source
  void operator()(uint8_t* row, int x, int, const uint8_t*, const Pixel& p) const {
    uint8_t* d = row + 4 * x;
    d[0] = static_cast<uint8_t>(p.b);
    d[1] = static_cast<uint8_t>(p.g);
    d[2] = static_cast<uint8_t>(p.r);
    d[3] = fourth;
  }
};
// 16-bit outputs truncate, without dithering.
struct WriteRgb565 {
  void operator()(uint8_t* row, int x, int, const uint8_t*, const Pixel& p) const {
    Put16(row + 2 * x, ((p.r >> 3) << 11) | ((p.g >> 2) << 5) | (p.b >> 3));
  }
};
struct WriteRgb555 {
  void operator()(uint8_t* row, int x, int, const uint8_t*, const Pixel& p) const {
    Put16(row + 2 * x, ((p.r >> 3) << 10) | ((p.g >> 3) << 5) | (p.b >> 3));
  }
};
struct WriteGray8 {
  void operator()(uint8_t* row, int x, int, const uint8_t*, const Pixel& p) const {
    row[x] = static_cast<uint8_t>(p.gray);
  }
};
struct WriteGray4 {
  void operator()(uint8_t* row, int x, int, const uint8_t*, const Pixel& p) const { Put4(row, x, p.gray >> 4); }
};
struct WriteGray1 {
  void operator()(uint8_t* row, int x, int, const uint8_t* dither, const Pixel& p) const {
    Put1(row, x, dither[DitherColumnUp(x)] < p.gray ? 1 : 0);
  }
};
// Dithered 3-3-2 palette index.
struct WritePalette8 {
  void operator()(uint8_t* row, int x, int width, const uint8_t* dither, const Pixel& p) const {
    const int d = dither[DitherColumnDown(x, width)] / 8 - 16;
    const int r = Clamp255(p.r + d), g = Clamp255(p.g + d), b = Clamp255(p.b + d);
    row[x] = static_cast<uint8_t>((r & 0xE0) | ((g >> 3) & 0x1C) | (b >> 6));
  }
};
// Dithered 16-colour index: one bit per component and one for brightness.
struct WritePalette4 {
  void operator()(uint8_t* row, int x, int width, const uint8_t* dither, const Pixel& p) const {
    const int t = dither[DitherColumnDown(x, width)];
    Put4(row, x, (t < p.gray ? 8 : 0) | (t < p.b ? 4 : 0) | (t < p.g ? 2 : 0) | (t < p.r ? 1 : 0));
  }
};

template <class Reader, class Writer>
inline void ConvertPixelRow(const Reader& read, const Writer& write, const uint8_t* src, uint8_t* dst, int width,
                            const uint8_t* ditherRow) {
  for (int x = 0; x < width; ++x) write(dst, x, width, ditherRow, read(src, x));
}

// The frame walker of the per-pixel kernels; the dithering row counts the rows still to do.
template <class Reader, class Writer>
inline HRESULT ConvertPixels(const Reader& read, const Writer& write, const BYTE* src, BYTE* dst, LONG width,
                             LONG height, LONG srcStride, LONG dstStride) {
  for (LONG y = 0; y < height; ++y)
    ConvertPixelRow(read, write, RowAt(src, srcStride, y), RowAt(dst, dstStride, y), width, DitherRow(y, height));
  return S_OK;
}

}  // namespace lvp_kernel

// The definition head of a kernel with the PFN_CONVERT contract.
#define LVP_KERNEL_DEFINITION(name)                                                                 \
  HRESULT name([[maybe_unused]] const BYTE* src, [[maybe_unused]] BYTE* dst, [[maybe_unused]] LONG width, \
               [[maybe_unused]] LONG height, [[maybe_unused]] LONG srcStride, [[maybe_unused]] LONG srcRows, \
               [[maybe_unused]] LONG dstStride, [[maybe_unused]] LONG dstRows,                        \
               [[maybe_unused]] CKernelParams* params)

// A kernel that is one reader and one writer over the whole frame.
#define LVP_PIXEL_KERNEL(name, reader, writer) \
  LVP_KERNEL_DEFINITION(name) {                \
    return lvp_kernel::ConvertPixels(reader, writer, src, dst, width, height, srcStride, dstStride); \
  }
