// Row functions of the YUV kernels: the scalar reference bodies, the defined YUV-to-RGB formulas,
// the YUV slots of the row table (row_table.h) with their C bodies, and the kernel macros of
// the YUV family.
#pragma once
#include <algorithm>
#include <type_traits>

#include "convert/yuv_formats.h"

namespace yuv {

// YUV to RGB, scalar (video range, BT.601, 7 fractional bits). out: B, G, R.
inline void ScalarYuvToRgb(int y, int u, int v, BYTE out[3]) {
  const int c = 149 * (y - 16), d = u - 128, e = v - 128;
  out[0] = (BYTE)Clamp255((c + 258 * d + 63) >> 7);
  out[1] = (BYTE)Clamp255((c - 50 * d - 104 * e + 63) >> 7);
  out[2] = (BYTE)Clamp255((c + 204 * e + 63) >> 7);
}

inline int Sat16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// YUV to RGB of the eight-pixel path: 16-bit arithmetic saturating after every step, 6
// fractional bits. A formula of its own, not an approximation of ScalarYuvToRgb; the SIMD bodies
// compute exactly this. out: B, G, R.
inline void EightPixelYuvToRgb(int y, int u, int v, BYTE out[3]) {
  const int c = 75 * (y - 16), d = u - 128, e = v - 128;
  out[0] = (BYTE)Clamp255(Sat16(Sat16(c + 129 * d) + 31) >> 6);
  out[1] = (BYTE)Clamp255(Sat16(Sat16(Sat16(c - 25 * d) - 52 * e) + 31) >> 6);
  out[2] = (BYTE)Clamp255(Sat16(Sat16(c + 102 * e) + 31) >> 6);
}

// RGB destinations of the YUV-to-RGB rows.
template <int kBytesPerPixel>
struct RgbOut : FormatBase {
  static constexpr int kWriteGroup = 1;
  static constexpr bool kRgbDestination = true;
  static void Store(BYTE* row, int x, int y, int u, int v, bool eight, const void*) {
    BYTE* p = row + kBytesPerPixel * x;
    if (eight)
      EightPixelYuvToRgb(y, u, v, p);
    else
      ScalarYuvToRgb(y, u, v, p);
    if (kBytesPerPixel == 4) p[3] = 0;
  }
};
using FmtRGB24Out = RgbOut<3>;
using FmtRGB32Out = RgbOut<4>;

// 16-bit RGB through the stage's look-up table (ctx), indexed by the top bits of Y, U and V.
template <bool kIs565Table>
struct Rgb16Out : FormatBase {
  static constexpr int kWriteGroup = 1;
  static constexpr bool kRgbDestination = true;
  static constexpr bool kLookUpTable = true;
  static constexpr bool kIs565 = kIs565Table;
  static constexpr int kTableSize = kIs565 ? 65536 : 32768;
  static int Index(int y, int u, int v) { return (kIs565 ? (y >> 2) : (y >> 3)) << 10 | (u >> 3) << 5 | v >> 3; }
  static void Store(BYTE* row, int x, int y, int u, int v, bool, const void* ctx) {
    const uint16_t c = static_cast<const uint16_t*>(ctx)[Index(y, u, v)];
    row[2 * x] = (BYTE)c;
    row[2 * x + 1] = (BYTE)(c >> 8);
  }
};
using FmtRGB565Out = Rgb16Out<true>;
using FmtRGB555Out = Rgb16Out<false>;

// Fills a YUV-to-RGB565 (65 536 entries) or RGB555 (32 768 entries) table.
void BuildYuvToRgb16Table(bool is565, uint16_t* table);

// The stage's YUV-to-RGB565/555 table, built into the parameter block (kind 1 or 2) unless it
// already holds it. E_POINTER without a block, E_OUTOFMEMORY (block unchanged) if it cannot be
// allocated.
HRESULT GetYuvToRgb16Table(bool is565, CKernelParams* params, const void** table);

constexpr int Log2(int n) { return n <= 1 ? 0 : 1 + Log2(n / 2); }

// One chroma sample of D from the samples of S that fall on it: the truncated mean where several
// fall together, the nearest one repeated where they spread.
template <class S, class D, int (*Sample)(const RowsIn&, int, int)>
inline int MixChroma(const RowsIn& in, int c, int cx) {
  constexpr int nx = D::kHSub > S::kHSub ? D::kHSub / S::kHSub : 1;
  constexpr int ny = D::kVSub > S::kVSub ? D::kVSub / S::kVSub : 1;
  const int sx = D::kHSub >= S::kHSub ? cx * nx : cx * D::kHSub / S::kHSub;
  const int sy = D::kVSub >= S::kVSub ? c * ny : c * D::kVSub / S::kVSub;
  if constexpr (S::kHSub == 2 && S::kVSub == 1 && D::kHSub == 4 && D::kVSub == 4) {
    // Packed 4:2:2 to YVU9: a running mean down the four rows, each row weighing as much as all
    // the rows above it.
    int v = (Sample(in, sy, sx) + Sample(in, sy, sx + 1)) >> 1;
    for (int j = 1; j < 4; ++j) v = (Sample(in, sy + j, sx) + Sample(in, sy + j, sx + 1) + v) / 3;
    return v;
  } else {
    int sum = 0;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) sum += Sample(in, sy + j, sx + i);
    constexpr int kLog2 = Log2(nx * ny);
    // RGB sources keep the precision of the sum for 10-bit output ((a + b) * 2 for V210).
    if constexpr (S::kRgbSource)
      return (sum << D::kShift) >> kLog2;
    else
      return (sum >> kLog2) << D::kShift;
  }
}

// YUV, RGB or gray to YUV or gray, one group of rows.
template <class S, class D>
void ConvertRows(const RowsIn& in, const RowsOut& out, int width, const void*) {
  constexpr int kRows = Lcm(S::kVSub, D::kVSub);
  for (int r = 0; r < kRows; ++r)
    for (int x = 0; x < width; ++x) D::SetY(out, r, x, S::Y(in, r, x) << D::kShift);
  if constexpr (D::kHasChroma) {
    for (int c = 0; c < kRows / D::kVSub; ++c)
      for (int cx = 0; cx < width / D::kHSub; ++cx) {
        D::SetU(out, c, cx, MixChroma<S, D, &S::U>(in, c, cx));
        D::SetV(out, c, cx, MixChroma<S, D, &S::V>(in, c, cx));
      }
  }
}

// YUV to RGB, one group of rows; kEight: the first width & ~7 pixels of each row by the
// eight-pixel formula, the rest by the scalar one.
template <class S, class D, bool kEight>
void YuvToRgbRows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  const int eight = kEight ? width & ~7 : 0;
  for (int r = 0; r < S::kVSub; ++r)
    for (int x = 0; x < width; ++x) {
      const int c = r / S::kVSub, cx = x / S::kHSub;
      D::Store(out.y[r], x, S::Y(in, r, x), S::U(in, c, cx), S::V(in, c, cx), x < eight, ctx);
    }
}

inline size_t AbsStride(ptrdiff_t stride) { return static_cast<size_t>(stride < 0 ? -stride : stride); }

// Copies `rows` rows of `bytes` bytes. Rows that follow each other without a gap in both planes go
// as one block: memcpy then takes its large-copy path (stores that skip reading the destination
// first), which row by row copies never reach.
inline void CopyPlane(const BYTE* src, ptrdiff_t srcStride, BYTE* dst, ptrdiff_t dstStride, int rows,
                      size_t bytes) {
  if (rows > 0 && srcStride == dstStride && AbsStride(srcStride) == bytes) {
    const ptrdiff_t lowest = srcStride < 0 ? (ptrdiff_t)(rows - 1) * srcStride : 0;
    lvp_kernel::CopyBlock(dst + lowest, src + lowest, bytes * rows);
    return;
  }
  for (int r = 0; r < rows; ++r) memcpy(dst + r * dstStride, src + r * srcStride, bytes);
}

// Copies a planar frame plane by plane; the destination's layout puts U and V where it keeps
// them, which exchanges the chroma planes between I420 and YV12. Like the packed row copy it
// ignores the width: each row is copied over the shorter of the two strides.
template <class S, class D>
HRESULT CopyPlanes(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG srcRows,
                   LONG dstStride, LONG dstRows) {
  if (!RowsCover<S>(height, srcRows) || !RowsCover<D>(height, dstRows)) return E_INVALIDARG;
  if (width <= 0 || height <= 0) return S_OK;
  if constexpr (std::is_same<S, D>::value) {
    if (srcStride == dstStride && srcRows == height && dstRows == height) {
      // One layout and geometry, no rows beyond the picture: each frame's planes follow each other
      // without a gap, so the frame is one block.
      const size_t planes = S::kLayout == PlaneLayout::Interleaved ? 1 : 2;
      const size_t bytes = AbsStride(srcStride) * height +
                           AbsStride(srcStride) * S::kChromaBytesPerPixel / S::kHSub * (height / S::kVSub) * planes;
      const ptrdiff_t lowest = srcStride < 0 ? (ptrdiff_t)(height - 1) * srcStride : 0;
      lvp_kernel::CopyBlock(dst + lowest, src + lowest, bytes);
      return S_OK;
    }
  }
  const Planes<const BYTE> in = LocatePlanes<S>(src, srcStride, srcRows, height);
  const Planes<BYTE> out = LocatePlanes<D>(dst, dstStride, dstRows, height);
  CopyPlane(in.y, in.yStride, out.y, out.yStride, height,
            std::min(AbsStride(in.yStride), AbsStride(out.yStride)));
  const int cRows = std::min(ChromaRowsFor<S>(height, srcRows), ChromaRowsFor<D>(height, dstRows));
  const size_t cBytes = std::min(AbsStride(in.cStride), AbsStride(out.cStride));
  CopyPlane(in.u, in.cStride, out.u, out.cStride, cRows, cBytes);
  if (in.v != in.u) CopyPlane(in.v, in.cStride, out.v, out.cStride, cRows, cBytes);
  return S_OK;
}

// The row table's slots: X(slot, source format, destination format).
#define LVP_YUV_ROW_SLOTS(X)                                                                  \
  X(I420ToNV12, FmtI420, FmtNV12) X(I420ToYUY2, FmtI420, FmtYUY2) X(I420ToUYVY, FmtI420, FmtUYVY) \
  X(NV12ToI420, FmtNV12, FmtI420) X(YUY2ToI420, FmtYUY2, FmtI420) X(YUY2ToNV12, FmtYUY2, FmtNV12) \
  X(YUY2ToUYVY, FmtYUY2, FmtUYVY) X(UYVYToYUY2, FmtUYVY, FmtYUY2) X(UYVYToNV12, FmtUYVY, FmtNV12) \
  X(YUY2ToY, FmtYUY2, FmtLuma8)                                                                \
  X(RGB24ToI420, FmtRGB24In, FmtI420) X(RGB32ToI420, FmtRGB32In, FmtI420)                       \
  X(RGB24ToNV12, FmtRGB24In, FmtNV12) X(RGB32ToNV12, FmtRGB32In, FmtNV12)                       \
  X(RGB24ToYUY2, FmtRGB24In, FmtYUY2) X(RGB32ToYUY2, FmtRGB32In, FmtYUY2)                       \
  X(RGB24ToUYVY, FmtRGB24In, FmtUYVY) X(RGB32ToUYVY, FmtRGB32In, FmtUYVY)
// YUV to RGB32 and RGB565 (scalar formula, or the table): X(slot, source, destination).
#define LVP_YUV_RGB_ROW_SLOTS(X)                                                               \
  X(I420ToRGB32, FmtI420, FmtRGB32Out) X(YUY2ToRGB32, FmtYUY2, FmtRGB32Out)                     \
  X(UYVYToRGB32, FmtUYVY, FmtRGB32Out) X(I420ToRGB565, FmtI420, FmtRGB565Out)                   \
  X(YUY2ToRGB565, FmtYUY2, FmtRGB565Out) X(UYVYToRGB565, FmtUYVY, FmtRGB565Out)
// YUV to RGB24, every source (IUYV and IY41 use the UYVY and Y41P rows, YV12 the I420 rows):
// the formula depends on the processor level. X(slot, source).
#define LVP_YUV_RGB24_ROW_SLOTS(X)                                                             \
  X(I420ToRGB24, FmtI420) X(YUY2ToRGB24, FmtYUY2) X(UYVYToRGB24, FmtUYVY) X(YVYUToRGB24, FmtYVYU) \
  X(IYU2ToRGB24, FmtIYU2) X(YVU9ToRGB24, FmtYVU9) X(Y41PToRGB24, FmtY41P) X(IYU1ToRGB24, FmtIYU1) \
  X(V210ToRGB24, FmtV210)

// The C reference of every slot: <Slot>Row_C; for RGB24 also the eight-pixel model
// <Slot>EightRow_C, used at processor levels other than 0.
#define LVP_DEFINE_ROW_C(slot, S, D) constexpr RowsFn slot##Row_C = &ConvertRows<S, D>;
LVP_YUV_ROW_SLOTS(LVP_DEFINE_ROW_C)
#undef LVP_DEFINE_ROW_C
#define LVP_DEFINE_ROW_C(slot, S, D) constexpr RowsFn slot##Row_C = &YuvToRgbRows<S, D, false>;
LVP_YUV_RGB_ROW_SLOTS(LVP_DEFINE_ROW_C)
#undef LVP_DEFINE_ROW_C
#define LVP_DEFINE_ROW_C(slot, S)                                           \
  constexpr RowsFn slot##Row_C = &YuvToRgbRows<S, FmtRGB24Out, false>; \
  constexpr RowsFn slot##EightRow_C = &YuvToRgbRows<S, FmtRGB24Out, true>;
LVP_YUV_RGB24_ROW_SLOTS(LVP_DEFINE_ROW_C)
#undef LVP_DEFINE_ROW_C

// The generic rows of a kernel between the row formats RS and RD: YUV to RGB by the scalar
// formula, everything else by ConvertRows.
template <class RS, class RD>
constexpr RowsFn GenericRows() {
  if constexpr (RD::kRgbDestination)
    return &YuvToRgbRows<RS, RD, false>;
  else
    return &ConvertRows<RS, RD>;
}

// A kernel of the family: the walker over `rows`; a 16-bit RGB destination gets the stage's
// look-up table as the rows' ctx.
template <class S, class D>
HRESULT RunRows(RowsFn rows, const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG srcRows,
                LONG dstStride, LONG dstRows, CKernelParams* params) {
  const void* ctx = nullptr;
  if constexpr (D::kLookUpTable) {
    const HRESULT hr = GetYuvToRgb16Table(D::kIs565, params, &ctx);
    if (FAILED(hr)) return hr;
  }
  return WalkFrame<S, D>(rows, ctx, src, dst, width, height, srcStride, srcRows, dstStride, dstRows);
}

}  // namespace yuv

// The kernels of the YUV family between frame formats S and D: over the generic rows of the row
// formats RS and RD (field order and plane order are the walker's business, so IUYV uses UYVY
// rows and YV12 the I420 rows), over a slot of the row table (row_table.h, included where the
// kernels are defined), or the plane by plane copy of planar formats.
#define LVP_ROWS_KERNEL(name, S, D, RS, RD)                                                                   \
  LVP_KERNEL_DEFINITION(name) {                                                                               \
    return yuv::RunRows<yuv::S, yuv::D>(yuv::GenericRows<yuv::RS, yuv::RD>(), src, dst, width, height, srcStride, \
                                        srcRows, dstStride, dstRows, params);                                 \
  }
#define LVP_SLOT_KERNEL(name, S, D, slot)                                                                          \
  LVP_KERNEL_DEFINITION(name) {                                                                                    \
    return yuv::RunRows<yuv::S, yuv::D>(lvp_kernel::GetRowTable().slot##Row, src, dst, width, height, srcStride, \
                                        srcRows, dstStride, dstRows, params);                                      \
  }
#define LVP_COPY_KERNEL(name, S, D)                                                                                \
  LVP_KERNEL_DEFINITION(name) {                                                                                    \
    return yuv::CopyPlanes<yuv::S, yuv::D>(src, dst, width, height, srcStride, srcRows, dstStride, dstRows);      \
  }
