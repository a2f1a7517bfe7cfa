// The one list of video formats. Everything per format (ids, names, subtypes, bit counts,
// geometry, black, orientation, default colour tables) is generated from it; never restate one
// of these facts elsewhere. A new format is a row here and its rows in the conversion table;
// the static_asserts of yuv_formats.h point at the sample layouts that must agree with it.
//
// ROW(id, Name, subtype, fourcc, compression, bits, family, planes, chromaH, chromaV, alignH,
//     alignV, pixelBytes, rows, resize, black, orientation, table)
//   subtype      the media subtype is MEDIASUBTYPE_<subtype> (several ids share one)
//   fourcc       LVP_FCC(a, b, c, d), or NoFourCC where the subtype is not FourCC-derived
//   compression  biCompression of media types the system builds: BiRgb, BiBitfields, or FourCC
//   bits         biBitCount of media types the system builds
//   family       Rgb, Gray / Palette (indexed, gray or colour table), ExtGray (XGRY), Luma, Yuv
//   planes       PlaneLayout: Packed, Fields (even rows, then odd rows), PlanarUV, PlanarVU
//                (Y then U, V planes, or V, U), Interleaved (Y then one plane of U, V pairs)
//   chromaH/V    pixels per chroma sample across and down; 0 0 without chroma
//   alignH/V     picture sizes are multiples of these
//   pixelBytes   bytes of one pixel (of one luma sample for planar formats); 0 where a pixel
//                is not whole bytes of its own (sub-byte, packed 12-bit, pixel groups)
//   rows         RowRule of the first plane's stride: Dword (DWORD-aligned bits), Plane
//                (pixelBytes per pixel, no padding), V210 (128-byte rows of 16-byte groups)
//   resize       ResizeRule: NoResize (no resize stage works in it), Average, Point (indices
//                and sub-byte pixels, which averaging would mix)
//   black        BlackFill the borders of a letterbox get: NoBlack (cannot be painted: index 0
//                need not be black, or pixels are not whole bytes), Zero (all bytes 0), UYV
//                (IYU2's 128 16 128), YuvPlanes (luma 16, chroma 128, scaled to the sample)
//   orientation  BottomUp (rows bottom-up when biHeight > 0), TopDown, TopDownSignFree (top-down,
//                and a height of either sign describes the same picture)
//   table        DefaultTable after the bitmap header of media types the system builds:
//                NoTable, Masks555 / Masks565 (R, G, B bit masks), GrayRamp, BlackWhite, Palette332, Palette16
#pragma once
#include <windows.h>

#include <cstdint>

#define LVP_FOURCC(a, b, c, d) \
  ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))
// A FourCC from its four characters written bare: LVP_FCC(Y, U, Y, 2).
#define LVP_FCC(a, b, c, d) LVP_FOURCC(#a[0], #b[0], #c[0], #d[0])

// clang-format off
#define LVP_FORMAT_LIST(ROW)                                                                                                                                    \
  ROW(0,  RGB32,    RGB32,  NoFourCC,            BiRgb,       32, Rgb,     Packed,      0, 0, 1, 1, 4, Dword, Average,  Zero,      BottomUp,        NoTable)    \
  ROW(1,  ARGB32,   ARGB32, NoFourCC,            BiRgb,       32, Rgb,     Packed,      0, 0, 1, 1, 4, Dword, Average,  Zero,      BottomUp,        NoTable)    \
  ROW(2,  RGB24,    RGB24,  NoFourCC,            BiRgb,       24, Rgb,     Packed,      0, 0, 1, 1, 3, Dword, Average,  Zero,      BottomUp,        NoTable)    \
  ROW(3,  RGB555,   RGB555, NoFourCC,            BiBitfields, 16, Rgb,     Packed,      0, 0, 1, 1, 2, Dword, Average,  Zero,      BottomUp,        Masks555)   \
  ROW(4,  RGB565,   RGB565, NoFourCC,            BiBitfields, 16, Rgb,     Packed,      0, 0, 1, 1, 2, Dword, Average,  Zero,      BottomUp,        Masks565)   \
  ROW(5,  Gray8,    RGB8,   NoFourCC,            BiRgb,        8, Gray,    Packed,      0, 0, 1, 1, 1, Dword, Average,  Zero,      BottomUp,        GrayRamp)   \
  ROW(6,  Palette8, RGB8,   NoFourCC,            BiRgb,        8, Palette, Packed,      0, 0, 1, 1, 1, Dword, Point,    NoBlack,   BottomUp,        Palette332) \
  ROW(7,  Gray4,    RGB4,   NoFourCC,            BiRgb,        4, Gray,    Packed,      0, 0, 1, 1, 0, Dword, Point,    NoBlack,   BottomUp,        GrayRamp)   \
  ROW(8,  Palette4, RGB4,   NoFourCC,            BiRgb,        4, Palette, Packed,      0, 0, 1, 1, 0, Dword, Point,    NoBlack,   BottomUp,        Palette16)  \
  ROW(9,  Gray1,    RGB1,   NoFourCC,            BiRgb,        1, Gray,    Packed,      0, 0, 1, 1, 0, Dword, Point,    NoBlack,   BottomUp,        BlackWhite) \
  ROW(10, Palette1, RGB1,   NoFourCC,            BiRgb,        1, Palette, Packed,      0, 0, 1, 1, 0, Dword, Point,    NoBlack,   BottomUp,        BlackWhite) \
  ROW(11, XGRY12,   XGRY,   LVP_FCC(X, G, R, Y), FourCC,      12, ExtGray, Packed,      0, 0, 1, 1, 0, Dword, Average,  NoBlack,   TopDown,         NoTable)    \
  ROW(12, XGRY16,   XGRY,   LVP_FCC(X, G, R, Y), FourCC,      16, ExtGray, Packed,      0, 0, 1, 1, 2, Dword, Average,  Zero,      TopDown,         NoTable)    \
  ROW(13, YUY2,     YUY2,   LVP_FCC(Y, U, Y, 2), FourCC,      16, Yuv,     Packed,      2, 1, 2, 1, 0, Dword, NoResize, NoBlack,   TopDownSignFree, NoTable)    \
  ROW(14, UYVY,     UYVY,   LVP_FCC(U, Y, V, Y), FourCC,      16, Yuv,     Packed,      2, 1, 2, 1, 0, Dword, NoResize, NoBlack,   TopDownSignFree, NoTable)    \
  ROW(15, YV12,     YV12,   LVP_FCC(Y, V, 1, 2), FourCC,      12, Yuv,     PlanarVU,    2, 2, 2, 2, 1, Plane, Average,  YuvPlanes, TopDownSignFree, NoTable)    \
  ROW(16, YVYU,     YVYU,   LVP_FCC(Y, V, Y, U), FourCC,      16, Yuv,     Packed,      2, 1, 2, 1, 0, Dword, NoResize, NoBlack,   TopDown,         NoTable)    \
  ROW(17, IYU2,     IYU2,   LVP_FCC(I, Y, U, 2), FourCC,      24, Yuv,     Packed,      1, 1, 1, 1, 3, Dword, Average,  UYV,       TopDown,         NoTable)    \
  ROW(18, IYU1,     IYU1,   LVP_FCC(I, Y, U, 1), FourCC,      12, Yuv,     Packed,      4, 1, 4, 1, 0, Dword, NoResize, NoBlack,   TopDown,         NoTable)    \
  ROW(19, Y41P,     Y41P,   LVP_FCC(Y, 4, 1, P), FourCC,      12, Yuv,     Packed,      4, 1, 8, 1, 0, Dword, NoResize, NoBlack,   TopDown,         NoTable)    \
  ROW(20, YVU9,     YVU9,   LVP_FCC(Y, V, U, 9), FourCC,       9, Yuv,     PlanarVU,    4, 4, 4, 4, 1, Plane, NoResize, NoBlack,   TopDown,         NoTable)    \
  ROW(21, IY41,     IY41,   LVP_FCC(I, Y, 4, 1), FourCC,      12, Yuv,     Fields,      4, 1, 8, 1, 0, Dword, NoResize, NoBlack,   TopDown,         NoTable)    \
  ROW(22, IUYV,     IUYV,   LVP_FCC(I, U, Y, V), FourCC,      16, Yuv,     Fields,      2, 1, 2, 1, 0, Dword, NoResize, NoBlack,   TopDown,         NoTable)    \
  ROW(23, I420,     I420,   LVP_FCC(I, 4, 2, 0), FourCC,      12, Yuv,     PlanarUV,    2, 2, 2, 2, 1, Plane, Average,  YuvPlanes, TopDownSignFree, NoTable)    \
  ROW(24, IYUV,     IYUV,   LVP_FCC(I, Y, U, V), FourCC,      12, Yuv,     PlanarUV,    2, 2, 2, 2, 1, Plane, Average,  YuvPlanes, TopDown,         NoTable)    \
  ROW(25, V210,     V210,   LVP_FCC(V, 2, 1, 0), FourCC,      22, Yuv,     Packed,      2, 1, 6, 1, 0, V210,  NoResize, NoBlack,   TopDown,         NoTable)    \
  ROW(26, NV12,     NV12,   LVP_FCC(N, V, 1, 2), FourCC,      12, Yuv,     Interleaved, 2, 2, 2, 2, 1, Plane, Average,  YuvPlanes, TopDownSignFree, NoTable)    \
  ROW(27, Y800,     Y800,   LVP_FCC(Y, 8, 0, 0), BiRgb,        8, Luma,    Packed,      0, 0, 1, 1, 1, Dword, NoResize, Zero,      TopDown,         Palette332) \
  ROW(28, P010,     P010,   LVP_FCC(P, 0, 1, 0), FourCC,      24, Yuv,     Interleaved, 2, 2, 2, 2, 2, Plane, Average,  YuvPlanes, TopDown,         NoTable)
// clang-format on

constexpr int kVideoFormatCount = 0
#define LVP_FORMAT_ONE(id, ...) +1
    LVP_FORMAT_LIST(LVP_FORMAT_ONE);
#undef LVP_FORMAT_ONE

// The internal video format number. The values are fixed: the conversion table and range
// tests (for example ids 6 to 10, the palette formats) are written in them.
enum VideoFormatId : int {
#define LVP_FORMAT_ENUM(id, name, ...) FMT_##name = id,
  LVP_FORMAT_LIST(LVP_FORMAT_ENUM)
#undef LVP_FORMAT_ENUM
  FMT_None = kVideoFormatCount,
};

enum class FormatFamily { Rgb, Gray, Palette, ExtGray, Luma, Yuv };
enum class PlaneLayout { Packed, Fields, PlanarUV, PlanarVU, Interleaved };
enum class RowRule { Dword, Plane, V210 };
enum class ResizeRule { NoResize, Average, Point };
enum class BlackFill { NoBlack, Zero, UYV, YuvPlanes };
enum class Orientation { BottomUp, TopDown, TopDownSignFree };
enum class DefaultTable { NoTable, Masks555, Masks565, GrayRamp, BlackWhite, Palette332, Palette16 };

// One row of the format list.
struct VideoFormatInfo {
  VideoFormatId id;
  const char* name;    // "RGB32", "XGRY12", ...
  DWORD fourcc;        // 0 where the subtype is not FourCC-derived
  WORD bitCount;       // biBitCount of media types the system builds
  DWORD compression;   // biCompression of media types the system builds
  FormatFamily family;
  PlaneLayout planes;
  LONG chromaH, chromaV;  // pixels per chroma sample; 0 without chroma
  LONG alignH, alignV;    // picture sizes are multiples of these
  LONG pixelBytes;        // 0 where a pixel is not whole bytes of its own
  RowRule rows;
  ResizeRule resize;
  BlackFill black;
  Orientation orientation;
  DefaultTable table;
  bool planar;     // the luma plane is followed by chroma planes
  bool resizable;  // a resize stage may work in this format
};

// The fourcc and compression columns as values (the tokens are pasted, not expanded, first).
#define LVP_FOURCC_NoFourCC 0u
#define LVP_FOURCC_LVP_FCC(a, b, c, d) LVP_FCC(a, b, c, d)
#define LVP_COMPRESSION_BiRgb(fourcc) 0u /* BI_RGB */
#define LVP_COMPRESSION_BiBitfields(fourcc) 3u /* BI_BITFIELDS */
#define LVP_COMPRESSION_FourCC(fourcc) (fourcc)
#define LVP_FORMAT_INFO(id, name, sub, fourcc, comp, bits, family, planes, ch, cv, ah, av, px, rows, resize, black, \
                        orient, table)                                                                               \
  {FMT_##name, #name, LVP_FOURCC_##fourcc, bits, LVP_COMPRESSION_##comp(LVP_FOURCC_##fourcc), FormatFamily::family,                \
   PlaneLayout::planes, ch, cv, ah, av, px, RowRule::rows, ResizeRule::resize, BlackFill::black,                    \
   Orientation::orient, DefaultTable::table, PlaneLayout::planes != PlaneLayout::Packed && PlaneLayout::planes != PlaneLayout::Fields, \
   ResizeRule::resize != ResizeRule::NoResize},
inline constexpr VideoFormatInfo kVideoFormats[kVideoFormatCount] = {LVP_FORMAT_LIST(LVP_FORMAT_INFO)};
#undef LVP_FORMAT_INFO

// Lookups index the list by id.
constexpr bool FormatIdsAreRowIndices() {
  for (int i = 0; i < kVideoFormatCount; ++i)
    if (kVideoFormats[i].id != i) return false;
  return true;
}
static_assert(FormatIdsAreRowIndices(), "format ids run 0, 1, 2, ... in list order");

// The row of a known id, for compile-time checks and code that has checked the id.
constexpr const VideoFormatInfo& FormatInfo(VideoFormatId id) { return kVideoFormats[id]; }
