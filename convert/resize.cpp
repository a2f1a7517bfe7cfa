// Image resize. Everything that depends on the geometry is decided when the context is made:
// the pixel access form, the row functions, and per output column and row the source
// positions of the stepping rule. A frame then runs table lookups only.
//
//   source rows --(scale horizontally, once per source row)--> line cache (2 rows)
//   line cache --(copy, or average two lines)--> destination rows
//
// Point sampling writes scaled rows straight into the destination and repeats a destination
// row with a copy when the next row samples the same source row.
#include "convert/resize.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "convert/format_list.h"
#include "convert/kernel_common.h"
#include "convert/resize_rows.h"
#include "convert/row_table.h"

using lvp_kernel::RowAt;
using lvp_kernel::RowsFn;
using lvp_kernel::RowsIn;
using lvp_kernel::RowsOut;

namespace {

// How a row's pixels are read, averaged and written.
enum class PixelForm { Bit1, Nibble4, Byte1, Byte3, Byte4, Word16, Rgb555, Rgb565, Packed12 };

// Row functions take the one row form (kernel_common.h): a scaling row reads in.y[0] through
// the taps in ctx (ResizeTaps; one per output pixel, or per output byte for the 8-bit rows of
// the row table) and writes out.y[0]; a line row averages in.y[0] and in.y[1] into out.y[0].

inline uint32_t LoadLe16(const BYTE* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
inline void StoreLe16(BYTE* p, uint32_t v) {
  p[0] = (BYTE)v;
  p[1] = (BYTE)(v >> 8);
}

// Floor average of the bytes of two words, byte by byte, without carries between them.
inline uint32_t AverageBytes4(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1); }

// Each form: Load(row, tap) -> value, Average(a, b) -> value, Store(row, k, value) and whether
// Average(x, x) can differ from x (the 5-bit forms repack). Forms whose lines are averaged
// value by value also give the tap unit (bytes per pixel, or 1 where taps are pixel indices);
// byte forms average lines byte by byte.
struct FormByte1 {
  static constexpr bool kRepacks = false;
  static uint32_t Load(const BYTE* s, int32_t t) { return s[t]; }
  static uint32_t Average(uint32_t a, uint32_t b) { return (a + b) >> 1; }
  static void Store(BYTE* d, LONG k, uint32_t v) { d[k] = (BYTE)v; }
};

struct FormByte3 {
  static constexpr bool kRepacks = false;
  static uint32_t Load(const BYTE* s, int32_t t) {
    return (uint32_t)s[t] | ((uint32_t)s[t + 1] << 8) | ((uint32_t)s[t + 2] << 16);
  }
  static uint32_t Average(uint32_t a, uint32_t b) { return AverageBytes4(a, b); }
  static void Store(BYTE* d, LONG k, uint32_t v) {
    BYTE* p = d + (size_t)k * 3;
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
    p[2] = (BYTE)(v >> 16);
  }
};

// A pixel that is one native little-endian word (the targets are little-endian).
template <class T>
struct FormWord {
  static constexpr int32_t kUnit = sizeof(T);
  static constexpr bool kRepacks = false;
  static uint32_t Load(const BYTE* s, int32_t t) {
    T v;
    memcpy(&v, s + t, sizeof(T));
    return v;
  }
  static void Store(BYTE* d, LONG k, uint32_t v) {
    const T w = (T)v;
    memcpy(d + (size_t)k * sizeof(T), &w, sizeof(T));
  }
};

struct FormByte4 : FormWord<uint32_t> {
  static uint32_t Average(uint32_t a, uint32_t b) { return AverageBytes4(a, b); }
};

struct FormWord16 : FormWord<uint16_t> {
  static uint32_t Average(uint32_t a, uint32_t b) { return (a + b) >> 1; }
};

// RGB555 / RGB565: every 5-bit component (the upper five bits of 565 green) is widened to
// eight bits, averaged and packed back from its upper five bits, which is the floor average
// of the 5-bit values. Done on all three fields at once: kKeep clears the bits that are not
// part of a 5-bit field, kHalf also the lowest bit of each field so nothing crosses over.
template <uint32_t kKeep, uint32_t kHalf>
struct FormRgb5 : FormWord16 {
  static constexpr bool kRepacks = true;
  static uint32_t Average(uint32_t a, uint32_t b) { return (a & b & kKeep) + (((a ^ b) & kHalf) >> 1); }
};
using FormRgb555 = FormRgb5<0x7FFF, 0x7BDE>;
using FormRgb565 = FormRgb5<0xFFDF, 0xF79E>;

// XGRY12: two 12-bit samples in three bytes; taps are pixel indices. Sample x is the
// little-endian word at byte (3x) / 2, shifted down 4 bits for odd x, so a row's last odd
// sample is read from its two bytes only.
struct FormPacked12 {
  static constexpr int32_t kUnit = 1;
  static constexpr bool kRepacks = false;
  static uint32_t Load(const BYTE* s, int32_t t) {
    return (LoadLe16(s + (((size_t)t * 3) >> 1)) >> ((t & 1) << 2)) & 0xFFF;
  }
  static uint32_t Average(uint32_t a, uint32_t b) { return (a + b) >> 1; }
};

// Writes value(k) for k in [0, width) in the form's layout.
template <class F, class ValueFn>
inline void EmitRow(BYTE* d, LONG width, ValueFn value) {
  for (LONG k = 0; k < width; ++k) F::Store(d, k, value(k));
}

// Packed pairs go out three bytes at a time; an odd last sample is a 12-bit word.
template <class F, class ValueFn>
inline void EmitRowPacked12(BYTE* d, LONG width, ValueFn value) {
  LONG k = 0;
  for (; k + 1 < width; k += 2, d += 3) {
    const uint32_t v0 = value(k), v1 = value(k + 1);
    d[0] = (BYTE)v0;
    d[1] = (BYTE)((v0 >> 8) | (v1 << 4));
    d[2] = (BYTE)(v1 >> 4);
  }
  if (k < width) StoreLe16(d, value(k));
}

template <class F, class ValueFn>
inline void Emit(BYTE* d, LONG width, ValueFn value) {
  if constexpr (std::is_same<F, FormPacked12>::value)
    EmitRowPacked12<F>(d, width, value);
  else
    EmitRow<F>(d, width, value);
}

// Output k is source pixel tapA[k].
template <class F>
void PointRow(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  const BYTE* s = in.y[0];
  const int32_t* tapA = static_cast<const ResizeTaps*>(ctx)->a;
  Emit<F>(out.y[0], width, [=](LONG k) { return F::Load(s, tapA[k]); });
}

// Output k is the average of source pixels tapA[k] and tapB[k] (equal where the phase says
// no averaging); the last output is its pixel as it is.
template <class F>
void AverageRow(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  const BYTE* s = in.y[0];
  BYTE* d = out.y[0];
  const ResizeTaps& taps = *static_cast<const ResizeTaps*>(ctx);
  const int32_t *tapA = taps.a, *tapB = taps.b;
  Emit<F>(d, width, [=](LONG k) { return F::Average(F::Load(s, tapA[k]), F::Load(s, tapB[k])); });
  if constexpr (F::kRepacks) F::Store(d, width - 1, F::Load(s, tapA[width - 1]));
}

// 1 bit per pixel, most significant bit first; bits past the width are cleared.
void PointRowBit1(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  const BYTE* s = in.y[0];
  BYTE* d = out.y[0];
  const int32_t* tapA = static_cast<const ResizeTaps*>(ctx)->a;
  for (LONG x0 = 0; x0 < width; x0 += 8) {
    const LONG n = width - x0 < 8 ? width - x0 : 8;
    uint32_t out = 0;
    for (LONG j = 0; j < n; ++j) {
      const int32_t t = tapA[x0 + j];
      out |= ((s[t >> 3] >> (7 - (t & 7))) & 1u) << (7 - j);
    }
    d[x0 >> 3] = (BYTE)out;
  }
}

// 4 bits per pixel, left pixel in the high nibble; an odd width keeps the last low nibble.
void PointRowNibble4(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  const BYTE* s = in.y[0];
  BYTE* d = out.y[0];
  const int32_t* tapA = static_cast<const ResizeTaps*>(ctx)->a;
  auto nibble = [s](int32_t t) -> uint32_t { return (s[t >> 1] >> ((~t & 1) << 2)) & 0xFu; };
  LONG k = 0;
  for (; k + 1 < width; k += 2) d[k >> 1] = (BYTE)((nibble(tapA[k]) << 4) | nibble(tapA[k + 1]));
  if (k < width) d[k >> 1] = (BYTE)((nibble(tapA[k]) << 4) | (d[k >> 1] & 0x0F));
}

// Vertical averaging of two scaled lines into a destination row, value by value.
template <class F>
void AverageLines(const RowsIn& in, const RowsOut& out, int width, const void*) {
  const BYTE *a = in.y[0], *b = in.y[1];
  Emit<F>(out.y[0], width, [=](LONG k) {
    const int32_t t = k * F::kUnit;
    return F::Average(F::Load(a, t), F::Load(b, t));
  });
}

// Fills the SIMD groups of a row of byte taps: groups of 8 outputs whose A and B taps all lie
// in one 16-byte window inside the source row. Byte taps of wider pixels step back at every
// pixel, so a group's window is found from its smallest and largest tap. Returns the even
// count of leading groups that fit.
LONG BuildGroups(int32_t* groupBase, BYTE* groupMask, const int32_t* a, const int32_t* b, LONG width, size_t cbSrcRow) {
  LONG n = 0;
  for (; n < width / 8; ++n) {
    int32_t base = a[8 * n], last = b[8 * n];
    for (int j = 1; j < 8; ++j) {
      base = a[8 * n + j] < base ? a[8 * n + j] : base;
      last = b[8 * n + j] > last ? b[8 * n + j] : last;
    }
    if ((size_t)base + 16 > cbSrcRow || last - base > 15) break;
    groupBase[n] = base;
    for (int j = 0; j < 8; ++j) {
      groupMask[16 * n + j] = (BYTE)(a[8 * n + j] - base);
      groupMask[16 * n + 8 + j] = (BYTE)(b[8 * n + j] - base);
    }
  }
  return n & ~1;
}

struct FormInfo {
  PixelForm form;
  int32_t unit;  // tap unit: bytes per pixel, or 1 for pixel-index taps
  RowsFn pfnPoint;
  RowsFn pfnAverage;  // null: the form is served by point sampling only
  RowsFn pfnAverageLines;  // null: lines of 8-bit components, averaged byte by byte
};

const FormInfo kForms[] = {
    {PixelForm::Bit1, 1, PointRowBit1, nullptr, nullptr},
    {PixelForm::Nibble4, 1, PointRowNibble4, nullptr, nullptr},
    {PixelForm::Byte1, 1, PointRow<FormByte1>, AverageRow<FormByte1>, nullptr},
    {PixelForm::Byte3, 3, PointRow<FormByte3>, AverageRow<FormByte3>, nullptr},
    {PixelForm::Byte4, 4, PointRow<FormByte4>, AverageRow<FormByte4>, nullptr},
    {PixelForm::Word16, 2, PointRow<FormWord16>, AverageRow<FormWord16>, AverageLines<FormWord16>},
    {PixelForm::Rgb555, 2, PointRow<FormRgb555>, AverageRow<FormRgb555>, AverageLines<FormRgb555>},
    {PixelForm::Rgb565, 2, PointRow<FormRgb565>, AverageRow<FormRgb565>, AverageLines<FormRgb565>},
    {PixelForm::Packed12, 1, PointRow<FormPacked12>, AverageRow<FormPacked12>, AverageLines<FormPacked12>},
};

// The form for a bit count and pixel type, or null when the pair is not one we know.
const FormInfo* FindForm(LONG bitsPerPixel, LONG pixelType) {
  if (pixelType < 0 || pixelType >= kVideoFormatCount) return nullptr;
  const bool rgb5 = pixelType == FMT_RGB555 || pixelType == FMT_RGB565;
  if (rgb5 && bitsPerPixel != 16) return nullptr;
  if ((pixelType == FMT_XGRY12) != (bitsPerPixel == 12)) return nullptr;
  PixelForm form;
  switch (bitsPerPixel) {
    case 1: form = PixelForm::Bit1; break;
    case 4: form = PixelForm::Nibble4; break;
    case 8: form = PixelForm::Byte1; break;
    case 12: form = PixelForm::Packed12; break;
    case 16:
      form = pixelType == FMT_RGB555   ? PixelForm::Rgb555
             : pixelType == FMT_RGB565 ? PixelForm::Rgb565
                                       : PixelForm::Word16;
      break;
    case 24: form = PixelForm::Byte3; break;
    case 32: form = PixelForm::Byte4; break;
    default: return nullptr;
  }
  return &kForms[(int)form];
}

// Turns the byte offsets of `width` pixels of `unit` bytes into one tap per byte, in place.
void ExpandToByteTaps(int32_t* taps, LONG width, int32_t unit) {
  for (LONG k = width - 1; k >= 0; --k) {
    const int32_t first = taps[k];
    for (int32_t j = unit - 1; j >= 0; --j) taps[k * unit + j] = first + j;
  }
}

// Bytes that the pixels of a row of `width` take.
int64_t RowBytes(int64_t width, LONG bitsPerPixel) { return (width * bitsPerPixel + 7) / 8; }


// The stepping rule: output k of nOut reads input floor(k * nIn / nOut) with phase
// (k * nIn) mod nOut, kept by an accumulator.
template <class Fn>
void StepOver(LONG nOut, LONG nIn, Fn fn) {
  const LONG whole = nIn / nOut, rest = nIn % nOut;
  LONG index = 0, phase = 0;
  for (LONG k = 0; k < nOut; ++k) {
    fn(k, index, phase);
    index += whole;
    phase += rest;
    if (phase >= nOut) {
      phase -= nOut;
      ++index;
    }
  }
}

}  // namespace

struct ResizeContext {
  LONG m_nSrcWidth, m_nSrcHeight, m_nDstWidth, m_nDstHeight;
  LONG m_nSrcStride, m_nDstStride;
  size_t m_cbSrcRow, m_cbDstRow;  // pixel bytes of one row
  bool m_bCopy;                   // equal sizes: rows are copied
  bool m_bVertAverage;            // rows go through the line cache and may be averaged
  RowsFn m_pfnScaleRow;           // null: the row is copied as it is
  LONG m_nScaleWidth;             // outputs of a scaled row: pixels, or bytes for byte taps
  RowsFn m_pfnAverageLines;
  LONG m_nLineWidth;              // units of an averaged line: pixels, or bytes for byte lines
  ResizeTaps m_taps;
  int32_t* m_pRowA;    // per output row: source row
  int32_t* m_pRowB;    // per output row: row to average with, -1 for none
  BYTE* m_pLine[2];    // horizontally scaled source rows
  LONG m_nLineRow[2];  // which source row each line holds in this frame, -1 for none
  void* m_pBlock;      // the one allocation that holds the tables and lines
};

namespace {

// The row pointers handed to the scaling row, made once per frame: only y[0] changes per row.
struct RowCursor {
  RowsIn in{};
  RowsOut out{};
};

void ScaleRow(const ResizeContext* c, RowCursor* rows, const BYTE* src, BYTE* dst) {
  if (c->m_pfnScaleRow) {
    rows->in.y[0] = src;
    rows->out.y[0] = dst;
    c->m_pfnScaleRow(rows->in, rows->out, c->m_nScaleWidth, &c->m_taps);
  } else {
    memcpy(dst, src, c->m_cbDstRow);
  }
}

// The rows of an image that hold source row firstRow on: source row r is at `rows` + (r -
// firstRow) strides, so a strip of a frame reads like the frame.
struct SourceRows {
  const BYTE* rows;
  LONG firstRow;
  const BYTE* Row(const ResizeContext* c, LONG r) const { return RowAt(rows, c->m_nSrcStride, r - firstRow); }
};

// The scaled line of source row `row`, scaling it into the line not holding `keep`.
const BYTE* LineFor(ResizeContext* c, RowCursor* rows, SourceRows src, LONG row, LONG keep) {
  for (int i = 0; i < 2; ++i)
    if (c->m_nLineRow[i] == row) return c->m_pLine[i];
  // Rows are visited in order, so the line with the lower row is the one no longer needed.
  int victim = c->m_nLineRow[0] <= c->m_nLineRow[1] ? 0 : 1;
  if (c->m_nLineRow[victim] == keep) victim ^= 1;
  ScaleRow(c, rows, src.Row(c, row), c->m_pLine[victim]);
  c->m_nLineRow[victim] = row;
  return c->m_pLine[victim];
}

// Output rows [y0, y1) of an unscaled image are its rows; rows that follow each other without a
// gap on both sides go as one block.
void CopyRows(const ResizeContext* c, SourceRows src, BYTE* dst, LONG y0, LONG y1) {
  const size_t cb = c->m_cbDstRow;
  if (c->m_nSrcStride == (LONG)cb && c->m_nDstStride == (LONG)cb) {
    memcpy(RowAt(dst, c->m_nDstStride, y0), src.Row(c, y0), cb * (size_t)(y1 - y0));
    return;
  }
  for (LONG y = y0; y < y1; ++y) memcpy(RowAt(dst, c->m_nDstStride, y), src.Row(c, y), cb);
}

// Each destination row is its source row scaled; a repeated source row is a row copy.
void ResizeRowsPoint(const ResizeContext* c, SourceRows src, BYTE* dst, LONG y0, LONG y1) {
  RowCursor rows;
  LONG previous = -1;
  for (LONG y = y0; y < y1; ++y) {
    BYTE* d = RowAt(dst, c->m_nDstStride, y);
    const LONG row = c->m_pRowA[y];
    if (row == previous)
      memcpy(d, d - c->m_nDstStride, c->m_cbDstRow);
    else
      ScaleRow(c, &rows, src.Row(c, row), d);
    previous = row;
  }
}

// Each destination row is a scaled line, or the average of two where the phase says so.
void ResizeRowsAverage(ResizeContext* c, SourceRows src, BYTE* dst, LONG y0, LONG y1) {
  RowCursor rows, lines;
  c->m_nLineRow[0] = c->m_nLineRow[1] = -1;
  for (LONG y = y0; y < y1; ++y) {
    BYTE* d = RowAt(dst, c->m_nDstStride, y);
    const LONG rowA = c->m_pRowA[y], rowB = c->m_pRowB[y];
    const BYTE* a = LineFor(c, &rows, src, rowA, rowB);
    if (rowB < 0) {
      memcpy(d, a, c->m_cbDstRow);
    } else {
      lines.in.y[0] = a;
      lines.in.y[1] = LineFor(c, &rows, src, rowB, rowA);
      lines.out.y[0] = d;
      c->m_pfnAverageLines(lines.in, lines.out, c->m_nLineWidth, nullptr);
    }
  }
}

void ResizeRows(ResizeContext* c, SourceRows src, BYTE* dst, LONG y0, LONG y1) {
  if (c->m_bCopy)
    CopyRows(c, src, dst, y0, y1);
  else if (c->m_bVertAverage)
    ResizeRowsAverage(c, src, dst, y0, y1);
  else
    ResizeRowsPoint(c, src, dst, y0, y1);
}

// The last source row that output row y reads.
LONG LastSourceRow(const ResizeContext* c, LONG y) {
  if (c->m_bCopy) return y;
  return c->m_pRowB[y] > c->m_pRowA[y] ? c->m_pRowB[y] : c->m_pRowA[y];
}

// Fills the column taps. Enlarging: output k averages pixel i with pixel i + 1 (clamped)
// once its phase reaches half the output width, except the last output.
void BuildColumnTaps(int32_t* tapA, int32_t* tapB, LONG W, LONG w, bool enlarge, int32_t unit) {
  StepOver(W, w, [&](LONG k, LONG i, LONG phase) {
    tapA[k] = i * unit;
    const bool average = enlarge && k < W - 1 && phase >= W / 2;
    tapB[k] = (average ? (i + 1 < w ? i + 1 : w - 1) : i) * unit;
  });
}

// Fills the row taps; the same half-phase rule as the columns when enlarging.
void BuildRowTaps(ResizeContext* c, bool enlarge) {
  const LONG H = c->m_nDstHeight, h = c->m_nSrcHeight;
  StepOver(H, h, [&](LONG k, LONG i, LONG phase) {
    c->m_pRowA[k] = i;
    const bool average = enlarge && h > 1 && k < H - 1 && phase >= H / 2;
    c->m_pRowB[k] = average ? (i + 1 < h ? i + 1 : h - 1) : -1;
  });
}

bool IsKnownMode(LONG mode) {
  return mode == RESIZE_MODE_POINT || mode == RESIZE_MODE_AVERAGE || mode == RESIZE_MODE_AVERAGE_ALIAS ||
         mode == RESIZE_MODE_POINT_ALIAS;
}

}  // namespace

LONG CreateResizeContext(ResizeContext** ppContext, LONG dstWidth, LONG dstHeight, LONG bitsPerPixel, LONG srcWidth,
                         LONG srcHeight, LONG srcStride, LONG dstStride, LONG pixelType, LONG mode) {
  if (!ppContext) return RESIZE_E_POINTER;
  if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 || !IsKnownMode(mode))
    return RESIZE_E_INVALIDARG;
  const FormInfo* form = FindForm(bitsPerPixel, pixelType);
  const bool average = mode == RESIZE_MODE_AVERAGE || mode == RESIZE_MODE_AVERAGE_ALIAS;
  if (!form || (average && !form->pfnAverage)) return RESIZE_E_INVALIDARG;
  const int64_t cbSrcRow = RowBytes(srcWidth, bitsPerPixel), cbDstRow = RowBytes(dstWidth, bitsPerPixel);
  // A stride must hold a row; this also keeps every tap and row size within 31 bits.
  if (cbSrcRow > (srcStride < 0 ? -(int64_t)srcStride : srcStride) ||
      cbDstRow > (dstStride < 0 ? -(int64_t)dstStride : dstStride))
    return RESIZE_E_INVALIDARG;

  const bool copy = srcWidth == dstWidth && srcHeight == dstHeight;
  // The axes' directions: equal width counts as enlarging when the height grows, equal
  // height when the width grows; every other case with a smaller axis reduces both.
  const bool horzEnlarge = average && (dstWidth > srcWidth || (dstWidth == srcWidth && dstHeight > srcHeight));
  const bool vertEnlarge = average && (dstHeight > srcHeight || (dstHeight == srcHeight && dstWidth > srcWidth));
  // An unchanged width is a row copy where a row is whole pixels and enlarging does not
  // repack them (the 5-bit forms); sub-byte and packed rows keep their rules for the bits
  // past the width.
  const bool wholePixels = form->form == PixelForm::Byte1 || form->form == PixelForm::Byte3 ||
                           form->form == PixelForm::Byte4 || form->form == PixelForm::Word16 ||
                           (!horzEnlarge && (form->form == PixelForm::Rgb555 || form->form == PixelForm::Rgb565));
  const bool horzCopy = srcWidth == dstWidth && wholePixels;
  const lvp_kernel::RowTable& rows = lvp_kernel::GetRowTable();
  // Pixels of 8-bit components are averaged byte by byte, so the 8-bit SIMD rows serve them
  // all with one tap per byte.
  const bool byteComponents =
      form->form == PixelForm::Byte1 || form->form == PixelForm::Byte3 || form->form == PixelForm::Byte4;
  // The window groups are worth building only for the fast bodies of the 8-bit rows.
  const bool rows8Simd = byteComponents && !horzCopy && rows.ResizePoint8Row != &ResizePoint8Row_C &&
                         rows.ResizeAverage8Row != &ResizeAverage8Row_C;
  const LONG nTaps = rows8Simd ? (LONG)cbDstRow : dstWidth;
  const LONG nGroups = rows8Simd ? nTaps / 8 : 0;

  // Sized in 64 bits: on a 32-bit target the tables of a huge geometry must fail, not wrap.
  uint64_t cbBlock = 0;
  if (!copy)
    cbBlock = sizeof(int32_t) * (2 * ((uint64_t)nTaps + (uint64_t)dstHeight) + (uint64_t)nGroups) +
              16 * (uint64_t)nGroups + (vertEnlarge ? 2 * (uint64_t)cbDstRow : 0);
  if (cbBlock > (uint64_t)PTRDIFF_MAX) return RESIZE_E_OUTOFMEMORY;
  ResizeContext* c = (ResizeContext*)calloc(1, sizeof(ResizeContext));
  void* block = cbBlock ? malloc((size_t)cbBlock) : nullptr;
  if (!c || (cbBlock && !block)) {
    free(block);
    free(c);
    return RESIZE_E_OUTOFMEMORY;
  }
  c->m_nSrcWidth = srcWidth;
  c->m_nSrcHeight = srcHeight;
  c->m_nDstWidth = dstWidth;
  c->m_nDstHeight = dstHeight;
  c->m_nSrcStride = srcStride;
  c->m_nDstStride = dstStride;
  c->m_cbSrcRow = (size_t)cbSrcRow;
  c->m_cbDstRow = (size_t)cbDstRow;
  c->m_bCopy = copy;
  c->m_pBlock = block;
  if (!copy) {
    int32_t* tapA = (int32_t*)block;
    int32_t* tapB = tapA + nTaps;
    c->m_pRowA = tapB + nTaps;
    c->m_pRowB = c->m_pRowA + dstHeight;
    int32_t* groupBase = c->m_pRowB + dstHeight;
    BYTE* groupMask = (BYTE*)(groupBase + nGroups);
    if (vertEnlarge) {
      c->m_pLine[0] = groupMask + 16 * (size_t)nGroups;
      c->m_pLine[1] = c->m_pLine[0] + cbDstRow;
    }
    BuildColumnTaps(tapA, tapB, dstWidth, srcWidth, horzEnlarge, form->unit);
    if (rows8Simd && form->unit > 1) {
      ExpandToByteTaps(tapA, dstWidth, form->unit);
      ExpandToByteTaps(tapB, dstWidth, form->unit);
    }
    BuildRowTaps(c, vertEnlarge);
    c->m_taps = {tapA, tapB, groupBase, groupMask,
                 rows8Simd ? BuildGroups(groupBase, groupMask, tapA, tapB, nTaps, (size_t)cbSrcRow) : 0};
    c->m_nScaleWidth = nTaps;
    c->m_bVertAverage = vertEnlarge;
    // The fast bodies are chosen here, once per geometry, and are bit-exact to the C rows.
    if (!horzCopy)
      c->m_pfnScaleRow = rows8Simd ? (horzEnlarge ? rows.ResizeAverage8Row : rows.ResizePoint8Row)
                                   : (horzEnlarge ? form->pfnAverage : form->pfnPoint);
    c->m_pfnAverageLines = form->pfnAverageLines != nullptr ? form->pfnAverageLines : rows.AverageLines8Row;
    c->m_nLineWidth = form->pfnAverageLines != nullptr ? dstWidth : (LONG)cbDstRow;
  }
  *ppContext = c;
  return RESIZE_OK;
}

void ResizePoint8Row_C(const RowsIn& in, const RowsOut& out, int width, const void* taps) {
  PointRow<FormByte1>(in, out, width, taps);
}
void ResizeAverage8Row_C(const RowsIn& in, const RowsOut& out, int width, const void* taps) {
  AverageRow<FormByte1>(in, out, width, taps);
}
void AverageLines8Row_C(const RowsIn& in, const RowsOut& out, int width, const void*) {
  const BYTE *a = in.y[0], *b = in.y[1];
  BYTE* d = out.y[0];
  for (int i = 0; i < width; ++i) d[i] = (BYTE)((a[i] + b[i]) >> 1);
}

LONG ResizeImage(const BYTE* pSrc, BYTE* pDst, ResizeContext* pContext) {
  if (!pSrc || !pDst || !pContext) return RESIZE_E_POINTER;
  ResizeRows(pContext, {pSrc, 0}, pDst, 0, pContext->m_nDstHeight);
  return RESIZE_OK;
}

LONG ResizeFirstSourceRow(const ResizeContext* pContext, LONG y) {
  if (y >= pContext->m_nDstHeight) return pContext->m_nSrcHeight;
  return pContext->m_bCopy ? y : pContext->m_pRowA[y];
}

LONG ResizeImageRows(const BYTE* pSrc, LONG firstRow, LONG endRow, BYTE* pDst, ResizeContext* pContext,
                     LONG* pNextRow) {
  if (!pSrc || !pDst || !pContext || !pNextRow) return RESIZE_E_POINTER;
  const LONG y0 = *pNextRow;
  if (y0 < 0 || firstRow < 0 || (y0 < pContext->m_nDstHeight && ResizeFirstSourceRow(pContext, y0) < firstRow))
    return RESIZE_E_INVALIDARG;
  LONG y1 = y0;
  while (y1 < pContext->m_nDstHeight && LastSourceRow(pContext, y1) < endRow) ++y1;
  if (y1 > y0) ResizeRows(pContext, {pSrc, firstRow}, pDst, y0, y1);
  *pNextRow = y1;
  return RESIZE_OK;
}

void ResizeMarkSourceRows(const ResizeContext* pContext, BYTE* marks, LONG step, BYTE mark) {
  for (LONG y = 0; y < pContext->m_nDstHeight; ++y) {
    if (pContext->m_bCopy) {
      marks[step * y] |= mark;
      continue;
    }
    marks[step * pContext->m_pRowA[y]] |= mark;
    if (pContext->m_pRowB[y] >= 0) marks[step * pContext->m_pRowB[y]] |= mark;
  }
}

LONG FreeResizeContext(ResizeContext* pContext) {
  if (!pContext) return RESIZE_E_POINTER;
  free(pContext->m_pBlock);
  free(pContext);
  return RESIZE_OK;
}
