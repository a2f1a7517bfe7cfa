// Sample access for every format a YUV kernel reads or writes, the plane geometry of a frame,
// and the frame walker. Internal to the YUV kernel files.
//
// A kernel is a frame walker plus a row function:
//
//   frame (pointer, stride, rows)  --WalkFrame-->  groups of 1, 2 or 4 rows  --RowsFn-->  output
//
// The walker locates the planes, orders the rows (negative strides, field-by-field storage)
// and hands the row function pointers to one group of rows of each side: as many rows as it
// takes for the chroma of both sides to line up (2 for 4:2:0, 4 for YVU9).
#pragma once
#include <cstddef>
#include <cstring>

#include "convert/format_list.h"
#include "convert/kernel.h"
#include "convert/kernel_common.h"
#include "convert/yuv_tables.h"

namespace yuv {

// The row vocabulary of every kernel family (kernel_common.h).
using lvp_kernel::Clamp255;
using lvp_kernel::RowsFn;
using lvp_kernel::RowsIn;
using lvp_kernel::RowsOut;

inline uint32_t LoadLE32(const BYTE* p) {
  uint32_t w;
  memcpy(&w, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap32(w);
#endif
  return w;
}
inline void StoreLE32(BYTE* p, uint32_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap32(w);
#endif
  memcpy(p, &w, 4);
}

// ---------------------------------------------------------------------------------------------
// Format descriptors. Each gives:
//   kLayout, kHSub, kVSub   plane layout and chroma subsampling (pixels per chroma sample),
//                           as the format list has them (checked below)
//   kReadGroup, kWriteGroup pixels per whole horizontal group when read / written
//   kShift                  2 for 10-bit output (8-bit values are scaled by 4), else 0
//   kChromaBytesPerPixel    chroma plane stride = luma stride * this / kHSub (planar only)
//   Y(in, r, x), U(in, c, cx), V(in, c, cx)            8-bit samples
//   SetY(out, r, x, v), SetU(out, c, cx, v), SetV(...)  samples in the output precision
// r is a row of the group, c a chroma row of the group, cx a chroma sample of the row.
// ---------------------------------------------------------------------------------------------

struct FormatBase {
  static constexpr PlaneLayout kLayout = PlaneLayout::Packed;
  static constexpr int kHSub = 1, kVSub = 1, kShift = 0, kChromaBytesPerPixel = 1;
  static constexpr bool kHasChroma = true;
  static constexpr bool kRgbSource = false;  // chroma from per-pixel full-precision values
  static constexpr bool kRgbDestination = false;  // written by the YUV-to-RGB rows
  static constexpr bool kLookUpTable = false;     // written through the stage's look-up table
};

// Packed 4:2:2 with the byte positions of Y0, U and V within a pixel pair.
template <int kY0, int kU, int kV>
struct Packed422 : FormatBase {
  static constexpr int kHSub = 2, kReadGroup = 2, kWriteGroup = 2;
  static int Y(const RowsIn& in, int r, int x) { return in.y[r][2 * x + kY0]; }
  static int U(const RowsIn& in, int c, int cx) { return in.y[c][4 * cx + kU]; }
  static int V(const RowsIn& in, int c, int cx) { return in.y[c][4 * cx + kV]; }
  static void SetY(const RowsOut& out, int r, int x, int v) { out.y[r][2 * x + kY0] = (BYTE)v; }
  static void SetU(const RowsOut& out, int c, int cx, int v) { out.y[c][4 * cx + kU] = (BYTE)v; }
  static void SetV(const RowsOut& out, int c, int cx, int v) { out.y[c][4 * cx + kV] = (BYTE)v; }
};
using FmtYUY2 = Packed422<0, 1, 3>;
using FmtUYVY = Packed422<1, 0, 2>;
using FmtYVYU = Packed422<0, 3, 1>;
struct FmtIUYV : FmtUYVY {
  static constexpr PlaneLayout kLayout = PlaneLayout::Fields;
};

// IYU2: U Y V per pixel.
struct FmtIYU2 : FormatBase {
  static constexpr int kReadGroup = 1, kWriteGroup = 1;
  static int Y(const RowsIn& in, int r, int x) { return in.y[r][3 * x + 1]; }
  static int U(const RowsIn& in, int c, int cx) { return in.y[c][3 * cx]; }
  static int V(const RowsIn& in, int c, int cx) { return in.y[c][3 * cx + 2]; }
  static void SetY(const RowsOut& out, int r, int x, int v) { out.y[r][3 * x + 1] = (BYTE)v; }
  static void SetU(const RowsOut& out, int c, int cx, int v) { out.y[c][3 * cx] = (BYTE)v; }
  static void SetV(const RowsOut& out, int c, int cx, int v) { out.y[c][3 * cx + 2] = (BYTE)v; }
};

// IYU1: U Y0 Y1 V Y2 Y3 per four pixels.
struct FmtIYU1 : FormatBase {
  static constexpr int kHSub = 4, kReadGroup = 4, kWriteGroup = 4;
  static int YOffset(int x) {
    static constexpr int kOffset[4] = {1, 2, 4, 5};
    return 6 * (x >> 2) + kOffset[x & 3];
  }
  static int Y(const RowsIn& in, int r, int x) { return in.y[r][YOffset(x)]; }
  static int U(const RowsIn& in, int c, int cx) { return in.y[c][6 * cx]; }
  static int V(const RowsIn& in, int c, int cx) { return in.y[c][6 * cx + 3]; }
  static void SetY(const RowsOut& out, int r, int x, int v) { out.y[r][YOffset(x)] = (BYTE)v; }
  static void SetU(const RowsOut& out, int c, int cx, int v) { out.y[c][6 * cx] = (BYTE)v; }
  static void SetV(const RowsOut& out, int c, int cx, int v) { out.y[c][6 * cx + 3] = (BYTE)v; }
};

// Y41P: U0 Y0 V0 Y1 U4 Y2 V4 Y3 Y4 Y5 Y6 Y7 per eight pixels.
struct FmtY41P : FormatBase {
  static constexpr int kHSub = 4, kReadGroup = 8, kWriteGroup = 8;
  static int YOffset(int x) {
    static constexpr int kOffset[8] = {1, 3, 5, 7, 8, 9, 10, 11};
    return 12 * (x >> 3) + kOffset[x & 7];
  }
  static int UOffset(int cx) { return 12 * (cx >> 1) + 4 * (cx & 1); }
  static int Y(const RowsIn& in, int r, int x) { return in.y[r][YOffset(x)]; }
  static int U(const RowsIn& in, int c, int cx) { return in.y[c][UOffset(cx)]; }
  static int V(const RowsIn& in, int c, int cx) { return in.y[c][UOffset(cx) + 2]; }
  static void SetY(const RowsOut& out, int r, int x, int v) { out.y[r][YOffset(x)] = (BYTE)v; }
  static void SetU(const RowsOut& out, int c, int cx, int v) { out.y[c][UOffset(cx)] = (BYTE)v; }
  static void SetV(const RowsOut& out, int c, int cx, int v) { out.y[c][UOffset(cx) + 2] = (BYTE)v; }
};
struct FmtIY41 : FmtY41P {
  static constexpr PlaneLayout kLayout = PlaneLayout::Fields;
};

// Three-plane formats; the walker puts the U and V planes in place, so I420 and YV12 share
// every row function.
template <PlaneLayout kPlaneOrder, int kSub>
struct Planar : FormatBase {
  static constexpr PlaneLayout kLayout = kPlaneOrder;
  static constexpr int kHSub = kSub, kVSub = kSub, kReadGroup = kSub, kWriteGroup = kSub;
  static int Y(const RowsIn& in, int r, int x) { return in.y[r][x]; }
  static int U(const RowsIn& in, int c, int cx) { return in.u[c][cx]; }
  static int V(const RowsIn& in, int c, int cx) { return in.v[c][cx]; }
  static void SetY(const RowsOut& out, int r, int x, int v) { out.y[r][x] = (BYTE)v; }
  static void SetU(const RowsOut& out, int c, int cx, int v) { out.u[c][cx] = (BYTE)v; }
  static void SetV(const RowsOut& out, int c, int cx, int v) { out.v[c][cx] = (BYTE)v; }
};
using FmtI420 = Planar<PlaneLayout::PlanarUV, 2>;
using FmtYV12 = Planar<PlaneLayout::PlanarVU, 2>;
using FmtYVU9 = Planar<PlaneLayout::PlanarVU, 4>;

// NV12: Y plane, then U, V byte pairs.
struct FmtNV12 : FormatBase {
  static constexpr PlaneLayout kLayout = PlaneLayout::Interleaved;
  static constexpr int kHSub = 2, kVSub = 2, kReadGroup = 2, kWriteGroup = 2;
  static constexpr int kChromaBytesPerPixel = 2;
  static int Y(const RowsIn& in, int r, int x) { return in.y[r][x]; }
  static int U(const RowsIn& in, int c, int cx) { return in.u[c][2 * cx]; }
  static int V(const RowsIn& in, int c, int cx) { return in.u[c][2 * cx + 1]; }
  static void SetY(const RowsOut& out, int r, int x, int v) { out.y[r][x] = (BYTE)v; }
  static void SetU(const RowsOut& out, int c, int cx, int v) { out.u[c][2 * cx] = (BYTE)v; }
  static void SetV(const RowsOut& out, int c, int cx, int v) { out.u[c][2 * cx + 1] = (BYTE)v; }
};

// P010 read as 8-bit: the high byte of each little-endian 16-bit sample.
struct FmtP010 : FormatBase {
  static constexpr PlaneLayout kLayout = PlaneLayout::Interleaved;
  static constexpr int kHSub = 2, kVSub = 2, kReadGroup = 2, kWriteGroup = 2;
  static constexpr int kChromaBytesPerPixel = 2;
  static int Y(const RowsIn& in, int r, int x) { return in.y[r][2 * x + 1]; }
  static int U(const RowsIn& in, int c, int cx) { return in.u[c][4 * cx + 1]; }
  static int V(const RowsIn& in, int c, int cx) { return in.u[c][4 * cx + 3]; }
};

// V210: six pixels in four little-endian words of three 10-bit fields. Read as 8-bit (the top
// eight bits of each field) in pixel pairs; written from 8-bit values scaled by 4, whole groups.
struct FmtV210 : FormatBase {
  static constexpr int kHSub = 2, kReadGroup = 2, kWriteGroup = 6, kShift = 2;
  struct Field {
    int word, shift;
  };
  // Field of luma x, of chroma cx (U; V is one field further on, see VField).
  static Field YField(int x) {
    static constexpr Field kY[6] = {{0, 10}, {1, 0}, {1, 20}, {2, 10}, {3, 0}, {3, 20}};
    const Field f = kY[x % 6];
    return {4 * (x / 6) + f.word, f.shift};
  }
  static Field UField(int cx) {
    static constexpr Field kU[3] = {{0, 0}, {1, 10}, {2, 20}};
    const Field f = kU[cx % 3];
    return {4 * (cx / 3) + f.word, f.shift};
  }
  static Field VField(int cx) {
    static constexpr Field kV[3] = {{0, 20}, {2, 0}, {3, 10}};
    const Field f = kV[cx % 3];
    return {4 * (cx / 3) + f.word, f.shift};
  }
  static int Get(const BYTE* row, Field f) { return (LoadLE32(row + 4 * f.word) >> (f.shift + 2)) & 0xFF; }
  // Bits 30-31 of every word are cleared: all 12 fields of a group get written.
  static void Put(BYTE* row, Field f, int v) {
    BYTE* p = row + 4 * f.word;
    const uint32_t w = LoadLE32(p) & ~(0x3FFu << f.shift) & 0x3FFFFFFFu;
    StoreLE32(p, w | (static_cast<uint32_t>(v) & 0x3FF) << f.shift);
  }
  static int Y(const RowsIn& in, int r, int x) { return Get(in.y[r], YField(x)); }
  static int U(const RowsIn& in, int c, int cx) { return Get(in.y[c], UField(cx)); }
  static int V(const RowsIn& in, int c, int cx) { return Get(in.y[c], VField(cx)); }
  static void SetY(const RowsOut& out, int r, int x, int v) { Put(out.y[r], YField(x), v); }
  static void SetU(const RowsOut& out, int c, int cx, int v) { Put(out.y[c], UField(cx), v); }
  static void SetV(const RowsOut& out, int c, int cx, int v) { Put(out.y[c], VField(cx), v); }
};

// RGB sources seen as 4:4:4 YUV: each pixel's own encoded Y, Uc and Vc (BT.601, Q15).
template <int kBytesPerPixel>
struct RgbSource : FormatBase {
  static constexpr int kReadGroup = 1;
  static constexpr bool kRgbSource = true;
  static int Mat(const BYTE* p, int kr, int kg, int kb) { return (kr * p[2] + kg * p[1] + kb * p[0]) >> 15; }
  static int Y(const RowsIn& in, int r, int x) {
    return LumaEncode(Mat(in.y[r] + kBytesPerPixel * x, kQ15YR, kQ15YG, kQ15YB));
  }
  static int U(const RowsIn& in, int c, int cx) {
    return ChromaEncode(Mat(in.y[c] + kBytesPerPixel * cx, kQ15UR, kQ15UG, kQ15UB));
  }
  static int V(const RowsIn& in, int c, int cx) {
    return ChromaEncode(Mat(in.y[c] + kBytesPerPixel * cx, kQ15VR, kQ15VG, kQ15VB));
  }
};
using FmtRGB24In = RgbSource<3>;
using FmtRGB32In = RgbSource<4>;

// Gray8 (and Y800) as a source: encoded luma, neutral chroma.
struct FmtGray8In : FormatBase {
  static constexpr int kReadGroup = 1;
  static int Y(const RowsIn& in, int r, int x) { return LumaEncode(in.y[r][x]); }
  static int U(const RowsIn&, int, int) { return 128; }
  static int V(const RowsIn&, int, int) { return 128; }
};

// Gray8 (and Y800) as a destination: luma expanded to full range, chroma dropped.
struct FmtGray8Out : FormatBase {
  static constexpr int kWriteGroup = 1;
  static constexpr bool kHasChroma = false;
  static void SetY(const RowsOut& out, int r, int x, int v) { out.y[r][x] = kLumaExpand[v]; }
};

// The luma plane of a planar YUV format alone, for rows whose chroma nobody reads: the Y bytes as
// they are.
struct FmtLuma8 : FormatBase {
  static constexpr int kWriteGroup = 1;
  static constexpr bool kHasChroma = false;
  static void SetY(const RowsOut& out, int r, int x, int v) { out.y[r][x] = (BYTE)v; }
};

// Each descriptor agrees with the format list: plane layout, chroma subsampling, the pixels of
// a whole written group (the format's horizontal alignment) and, for planar formats, the bytes
// a chroma row takes per luma row byte.
template <class F>
constexpr bool MatchesFormatList(VideoFormatId id) {
  const VideoFormatInfo& f = FormatInfo(id);
  const int chromaBytes = f.planes == PlaneLayout::Interleaved ? 2 : 1;
  return F::kLayout == f.planes && F::kHSub == f.chromaH && F::kVSub == f.chromaV && F::kWriteGroup == f.alignH &&
         F::kVSub == f.alignV && (!f.planar || F::kChromaBytesPerPixel == chromaBytes);
}
#define LVP_CHECK_FORMAT(F, id) static_assert(MatchesFormatList<F>(id), #F " disagrees with the format list");
LVP_CHECK_FORMAT(FmtYUY2, FMT_YUY2)
LVP_CHECK_FORMAT(FmtUYVY, FMT_UYVY)
LVP_CHECK_FORMAT(FmtYVYU, FMT_YVYU)
LVP_CHECK_FORMAT(FmtIUYV, FMT_IUYV)
LVP_CHECK_FORMAT(FmtIYU2, FMT_IYU2)
LVP_CHECK_FORMAT(FmtIYU1, FMT_IYU1)
LVP_CHECK_FORMAT(FmtY41P, FMT_Y41P)
LVP_CHECK_FORMAT(FmtIY41, FMT_IY41)
LVP_CHECK_FORMAT(FmtI420, FMT_I420)
LVP_CHECK_FORMAT(FmtI420, FMT_IYUV)
LVP_CHECK_FORMAT(FmtYV12, FMT_YV12)
LVP_CHECK_FORMAT(FmtYVU9, FMT_YVU9)
LVP_CHECK_FORMAT(FmtNV12, FMT_NV12)
LVP_CHECK_FORMAT(FmtV210, FMT_V210)
LVP_CHECK_FORMAT(FmtP010, FMT_P010)
#undef LVP_CHECK_FORMAT

// ---------------------------------------------------------------------------------------------
// Frame geometry
// ---------------------------------------------------------------------------------------------

constexpr int Gcd(int a, int b) { return b == 0 ? a : Gcd(b, a % b); }
constexpr int Lcm(int a, int b) { return a / Gcd(a, b) * b; }

template <class F>
constexpr bool IsPlanar() {
  return F::kLayout == PlaneLayout::PlanarUV || F::kLayout == PlaneLayout::PlanarVU ||
         F::kLayout == PlaneLayout::Interleaved;
}

// Where the rows of one side of a kernel are. Row r of the picture is at y + r * yStride (after
// the field mapping for PlaneLayout::Fields), chroma row c of a planar picture at u/v + c * cStride.
template <typename P>
struct Planes {
  P* y;
  P* u;
  P* v;
  ptrdiff_t yStride, cStride;
  int height;  // picture rows, for the field mapping
  bool fields;
  P* Row(int r) const {
    const int stored = fields ? ((r & 1) ? (height + 1) / 2 + r / 2 : r / 2) : r;
    return y + stored * yStride;
  }
};

// Chroma plane rows that hold the chroma of `height` picture rows.
template <class F>
inline int ChromaRowsFor(LONG height, LONG rows) {
  const int needed = (height + F::kVSub - 1) / F::kVSub;
  const int present = rows / F::kVSub;
  return needed < present ? needed : present;
}

// Locates the planes of a frame. A planar frame's chroma planes follow its rows luma rows
// (stride * rows bytes after the buffer start); with a negative stride the pointer is at the top
// row, the buffer starts height - 1 rows lower, and every plane is walked bottom-up.
template <class F, typename P>
Planes<P> LocatePlanes(P* p, LONG stride, LONG rows, LONG height) {
  Planes<P> pl{p, nullptr, nullptr, stride, 0, height, F::kLayout == PlaneLayout::Fields};
  if constexpr (IsPlanar<F>()) {
    const ptrdiff_t absStride = stride < 0 ? -(ptrdiff_t)stride : stride;
    const ptrdiff_t cStride = absStride * F::kChromaBytesPerPixel / F::kHSub;
    const int cRows = rows / F::kVSub;
    P* start = stride < 0 ? p + (ptrdiff_t)(height - 1) * stride : p;
    P* plane0 = start + absStride * rows;
    P* plane1 = F::kLayout == PlaneLayout::Interleaved ? plane0 : plane0 + cStride * cRows;
    pl.u = F::kLayout == PlaneLayout::PlanarVU ? plane1 : plane0;
    pl.v = F::kLayout == PlaneLayout::PlanarVU ? plane0 : plane1;
    pl.cStride = cStride;
    if (stride < 0) {
      const ptrdiff_t top = (ptrdiff_t)(ChromaRowsFor<F>(height, rows) - 1) * cStride;
      pl.u += top;
      pl.v += top;
      pl.cStride = -cStride;
    }
  }
  return pl;
}

// A planar side must hold at least `height` rows, or its chroma planes would overlap the picture.
template <class F>
inline bool RowsCover(LONG height, LONG rows) {
  return !IsPlanar<F>() || rows >= height;
}

// Walks a frame in groups of rows and calls fn on each. Converts whole groups only: the width and
// height are rounded down to the groups of both sides; the rest of the destination is untouched.
template <class S, class D>
HRESULT WalkFrame(RowsFn fn, const void* ctx, const BYTE* src, BYTE* dst, LONG width, LONG height,
                  LONG srcStride, LONG srcRows, LONG dstStride, LONG dstRows) {
  constexpr int kGroupW = Lcm(S::kReadGroup, D::kWriteGroup);
  constexpr int kGroupH = Lcm(S::kVSub, D::kVSub);
  if (!RowsCover<S>(height, srcRows) || !RowsCover<D>(height, dstRows)) return E_INVALIDARG;
  const int w = width - width % kGroupW, h = height - height % kGroupH;
  if (w <= 0 || h <= 0) return S_OK;
  const Planes<const BYTE> in = LocatePlanes<S>(src, srcStride, srcRows, height);
  const Planes<BYTE> out = LocatePlanes<D>(dst, dstStride, dstRows, height);
  RowsIn ri{};
  RowsOut ro{};
  for (int top = 0; top < h; top += kGroupH) {
    for (int r = 0; r < kGroupH; ++r) {
      ri.y[r] = in.Row(top + r);
      ro.y[r] = out.Row(top + r);
    }
    for (int c = 0; c < kGroupH / S::kVSub && IsPlanar<S>(); ++c) {
      const ptrdiff_t off = (ptrdiff_t)(top / S::kVSub + c) * in.cStride;
      ri.u[c] = in.u + off;
      ri.v[c] = in.v + off;
    }
    for (int c = 0; c < kGroupH / D::kVSub && IsPlanar<D>(); ++c) {
      const ptrdiff_t off = (ptrdiff_t)(top / D::kVSub + c) * out.cStride;
      ro.u[c] = out.u + off;
      ro.v[c] = out.v + off;
    }
    fn(ri, ro, w, ctx);
  }
  return S_OK;
}

}  // namespace yuv
