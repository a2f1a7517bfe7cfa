// YUV to RGB24, RGB32 (also ARGB32), RGB565 and RGB555, and the SSE2 bodies of the eight-pixel
// YUV-to-RGB24 formula.
#include <cstdlib>

#include "convert/kernels_yuv.h"
#include "convert/yuv_rows.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define LVP_HAVE_SSE2_BODIES 1
#endif

namespace yuv {

HRESULT GetYuvToRgb16Table(bool is565, CKernelParams* params, const void** table) {
  if (params == nullptr) return E_POINTER;
  const LONG kind = is565 ? KPK_YuvToRgb565Table : KPK_YuvToRgb555Table;
  if (params->kind != kind || params->data == nullptr) {
    const size_t entries = is565 ? FmtRGB565Out::kTableSize : FmtRGB555Out::kTableSize;
    uint16_t* built = static_cast<uint16_t*>(malloc(entries * sizeof(uint16_t)));
    if (built == nullptr) return E_OUTOFMEMORY;
    BuildYuvToRgb16Table(is565, built);
    ClearKernelParams(params);
    params->kind = kind;
    params->data = built;
  }
  *table = params->data;
  return S_OK;
}

#if LVP_HAVE_SSE2_BODIES
namespace {

// Row functions may be entered on a stack aligned to 4 bytes only (32-bit Windows callers).
#define LVP_SSE2 __attribute__((target("sse2")))
#define LVP_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))

// Eight pixels of 16-bit Y and per-pixel U, V to 24 bytes of B, G, R: EightPixelYuvToRgb.
LVP_SSE2 inline void StoreEightRgb24(__m128i y, __m128i u, __m128i v, BYTE* dst) {
  const __m128i k31 = _mm_set1_epi16(31);
  const __m128i c = _mm_mullo_epi16(_mm_sub_epi16(y, _mm_set1_epi16(16)), _mm_set1_epi16(75));
  const __m128i d = _mm_sub_epi16(u, _mm_set1_epi16(128));
  const __m128i e = _mm_sub_epi16(v, _mm_set1_epi16(128));
  const __m128i b = _mm_adds_epi16(_mm_adds_epi16(c, _mm_mullo_epi16(d, _mm_set1_epi16(129))), k31);
  const __m128i g = _mm_adds_epi16(
      _mm_subs_epi16(_mm_subs_epi16(c, _mm_mullo_epi16(d, _mm_set1_epi16(25))),
                     _mm_mullo_epi16(e, _mm_set1_epi16(52))),
      k31);
  const __m128i r = _mm_adds_epi16(_mm_adds_epi16(c, _mm_mullo_epi16(e, _mm_set1_epi16(102))), k31);
  // The unsigned saturating pack is the clamp to 0..255.
  alignas(16) BYTE bgr[32];
  _mm_store_si128(reinterpret_cast<__m128i*>(bgr), _mm_packus_epi16(_mm_srai_epi16(b, 6), _mm_srai_epi16(g, 6)));
  _mm_store_si128(reinterpret_cast<__m128i*>(bgr + 16), _mm_packus_epi16(_mm_srai_epi16(r, 6), _mm_setzero_si128()));
  for (int i = 0; i < 8; ++i) {
    dst[3 * i] = bgr[i];
    dst[3 * i + 1] = bgr[8 + i];
    dst[3 * i + 2] = bgr[16 + i];
  }
}

// Eight pixels of row r from x on, as 16-bit Y and per-pixel U, V.
template <class S>
LVP_SSE2 inline void LoadEight(const RowsIn& in, int r, int x, __m128i* y, __m128i* u, __m128i* v);

template <>
LVP_SSE2 inline void LoadEight<FmtI420>(const RowsIn& in, int r, int x, __m128i* y, __m128i* u, __m128i* v) {
  const __m128i zero = _mm_setzero_si128();
  int u4, v4;
  memcpy(&u4, in.u[r / 2] + x / 2, 4);
  memcpy(&v4, in.v[r / 2] + x / 2, 4);
  const __m128i uu = _mm_cvtsi32_si128(u4), vv = _mm_cvtsi32_si128(v4);
  *y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.y[r] + x)), zero);
  *u = _mm_unpacklo_epi8(_mm_unpacklo_epi8(uu, uu), zero);
  *v = _mm_unpacklo_epi8(_mm_unpacklo_epi8(vv, vv), zero);
}

// Packed 4:2:2 as 16-bit words: luma in the low or the high byte, U, V alternating in the other.
template <bool kLumaLow>
LVP_SSE2 inline void LoadEightPacked(const BYTE* row, __m128i* y, __m128i* u, __m128i* v) {
  const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
  const __m128i low = _mm_and_si128(px, _mm_set1_epi16(0xFF)), high = _mm_srli_epi16(px, 8);
  const __m128i uv = kLumaLow ? high : low;
  *y = kLumaLow ? low : high;
  *u = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
  *v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
}
template <>
LVP_SSE2 inline void LoadEight<FmtYUY2>(const RowsIn& in, int r, int x, __m128i* y, __m128i* u, __m128i* v) {
  LoadEightPacked<true>(in.y[r] + 2 * x, y, u, v);
}
template <>
LVP_SSE2 inline void LoadEight<FmtUYVY>(const RowsIn& in, int r, int x, __m128i* y, __m128i* u, __m128i* v) {
  LoadEightPacked<false>(in.y[r] + 2 * x, y, u, v);
}

// The eight-pixel path over whole groups of eight, the scalar formula for the rest of the row.
template <class S>
LVP_SSE2_ENTRY void EightRowSse2(const RowsIn& in, const RowsOut& out, int width, const void*) {
  const int eight = width & ~7;
  for (int r = 0; r < S::kVSub; ++r) {
    for (int x = 0; x < eight; x += 8) {
      __m128i y, u, v;
      LoadEight<S>(in, r, x, &y, &u, &v);
      StoreEightRgb24(y, u, v, out.y[r] + 3 * x);
    }
    for (int x = eight; x < width; ++x) {
      const int c = r / S::kVSub, cx = x / S::kHSub;
      ScalarYuvToRgb(S::Y(in, r, x), S::U(in, c, cx), S::V(in, c, cx), out.y[r] + 3 * x);
    }
  }
}

}  // namespace

const RowsFn I420ToRGB24EightRow_SSE2 = &EightRowSse2<FmtI420>;
const RowsFn YUY2ToRGB24EightRow_SSE2 = &EightRowSse2<FmtYUY2>;
const RowsFn UYVYToRGB24EightRow_SSE2 = &EightRowSse2<FmtUYVY>;
#else
const RowsFn I420ToRGB24EightRow_SSE2 = nullptr;
const RowsFn YUY2ToRGB24EightRow_SSE2 = nullptr;
const RowsFn UYVYToRGB24EightRow_SSE2 = nullptr;
#endif

}  // namespace yuv

// The I420 rows serve YV12 (the walker exchanges the planes), UYVY rows IUYV and Y41P rows IY41.
LVP_SLOT_KERNEL(I420ToRGB24, FmtI420, FmtRGB24Out, I420ToRGB24)
LVP_SLOT_KERNEL(I420ToRGB32, FmtI420, FmtRGB32Out, I420ToRGB32)
LVP_SLOT16_KERNEL(I420ToRGB565, FmtI420, FmtRGB565Out, true, I420ToRGB565)
LVP_RGB16_ROWS_KERNEL(I420ToRGB555, FmtI420, FmtRGB555Out, false, FmtI420)
LVP_SLOT_KERNEL(YV12ToRGB24, FmtYV12, FmtRGB24Out, I420ToRGB24)
LVP_SLOT_KERNEL(YV12ToRGB32, FmtYV12, FmtRGB32Out, I420ToRGB32)
LVP_SLOT16_KERNEL(YV12ToRGB565, FmtYV12, FmtRGB565Out, true, I420ToRGB565)
LVP_RGB16_ROWS_KERNEL(YV12ToRGB555, FmtYV12, FmtRGB555Out, false, FmtI420)

LVP_SLOT_KERNEL(YUY2ToRGB24, FmtYUY2, FmtRGB24Out, YUY2ToRGB24)
LVP_SLOT_KERNEL(YUY2ToRGB32, FmtYUY2, FmtRGB32Out, YUY2ToRGB32)
LVP_SLOT16_KERNEL(YUY2ToRGB565, FmtYUY2, FmtRGB565Out, true, YUY2ToRGB565)
LVP_RGB16_ROWS_KERNEL(YUY2ToRGB555, FmtYUY2, FmtRGB555Out, false, FmtYUY2)
LVP_SLOT_KERNEL(UYVYToRGB24, FmtUYVY, FmtRGB24Out, UYVYToRGB24)
LVP_SLOT_KERNEL(UYVYToRGB32, FmtUYVY, FmtRGB32Out, UYVYToRGB32)
LVP_SLOT16_KERNEL(UYVYToRGB565, FmtUYVY, FmtRGB565Out, true, UYVYToRGB565)
LVP_RGB16_ROWS_KERNEL(UYVYToRGB555, FmtUYVY, FmtRGB555Out, false, FmtUYVY)
LVP_SLOT_KERNEL(IUYVToRGB24, FmtIUYV, FmtRGB24Out, UYVYToRGB24)
LVP_SLOT_KERNEL(IUYVToRGB32, FmtIUYV, FmtRGB32Out, UYVYToRGB32)
LVP_SLOT16_KERNEL(IUYVToRGB565, FmtIUYV, FmtRGB565Out, true, UYVYToRGB565)
LVP_RGB16_ROWS_KERNEL(IUYVToRGB555, FmtIUYV, FmtRGB555Out, false, FmtUYVY)
LVP_SLOT_KERNEL(YVYUToRGB24, FmtYVYU, FmtRGB24Out, YVYUToRGB24)
LVP_RGB_KERNEL(YVYUToRGB32, FmtYVYU, FmtRGB32Out, FmtYVYU)
LVP_RGB16_ROWS_KERNEL(YVYUToRGB565, FmtYVYU, FmtRGB565Out, true, FmtYVYU)
LVP_RGB16_ROWS_KERNEL(YVYUToRGB555, FmtYVYU, FmtRGB555Out, false, FmtYVYU)

LVP_SLOT_KERNEL(IYU2ToRGB24, FmtIYU2, FmtRGB24Out, IYU2ToRGB24)
LVP_RGB_KERNEL(IYU2ToRGB32, FmtIYU2, FmtRGB32Out, FmtIYU2)
LVP_RGB16_ROWS_KERNEL(IYU2ToRGB565, FmtIYU2, FmtRGB565Out, true, FmtIYU2)
LVP_RGB16_ROWS_KERNEL(IYU2ToRGB555, FmtIYU2, FmtRGB555Out, false, FmtIYU2)
LVP_SLOT_KERNEL(YVU9ToRGB24, FmtYVU9, FmtRGB24Out, YVU9ToRGB24)
LVP_RGB_KERNEL(YVU9ToRGB32, FmtYVU9, FmtRGB32Out, FmtYVU9)
LVP_RGB16_ROWS_KERNEL(YVU9ToRGB565, FmtYVU9, FmtRGB565Out, true, FmtYVU9)
LVP_RGB16_ROWS_KERNEL(YVU9ToRGB555, FmtYVU9, FmtRGB555Out, false, FmtYVU9)
LVP_SLOT_KERNEL(Y41PToRGB24, FmtY41P, FmtRGB24Out, Y41PToRGB24)
LVP_RGB_KERNEL(Y41PToRGB32, FmtY41P, FmtRGB32Out, FmtY41P)
LVP_RGB16_ROWS_KERNEL(Y41PToRGB565, FmtY41P, FmtRGB565Out, true, FmtY41P)
LVP_RGB16_ROWS_KERNEL(Y41PToRGB555, FmtY41P, FmtRGB555Out, false, FmtY41P)
LVP_SLOT_KERNEL(IY41ToRGB24, FmtIY41, FmtRGB24Out, Y41PToRGB24)
LVP_RGB16_ROWS_KERNEL(IY41ToRGB565, FmtIY41, FmtRGB565Out, true, FmtY41P)
LVP_RGB16_ROWS_KERNEL(IY41ToRGB555, FmtIY41, FmtRGB555Out, false, FmtY41P)
LVP_SLOT_KERNEL(IYU1ToRGB24, FmtIYU1, FmtRGB24Out, IYU1ToRGB24)
LVP_RGB_KERNEL(IYU1ToRGB32, FmtIYU1, FmtRGB32Out, FmtIYU1)
LVP_RGB16_ROWS_KERNEL(IYU1ToRGB565, FmtIYU1, FmtRGB565Out, true, FmtIYU1)
LVP_RGB16_ROWS_KERNEL(IYU1ToRGB555, FmtIYU1, FmtRGB555Out, false, FmtIYU1)
