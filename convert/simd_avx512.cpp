// AVX-512 (F and BW) row bodies of the YUV row table: the RGB to 4:2:0 rows of simd_rows_impl.h
// over 512-bit vectors, four 128-bit lanes. Only those rows: they are bound by their
// instructions' count, which the wider vectors halve; the other slots keep their AVX2 bodies.
#include "convert/simd_isa.h"

#if LVP_SIMD_X86
// GCC 12's AVX-512 intrinsics start many results from an undefined vector, which
// -Wuninitialized reports in every caller.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
LVP_SIMD_TARGET_PUSH("avx2,avx512f,avx512bw")
namespace yuv::simd_avx512 {

// The operations the RGB to 4:2:0 rows use, with the in-lane semantics of simd_avx2.cpp's V:
// packs and interleaves stay in their 128-bit lanes, and the ...InOrder permutes put the groups
// that in-lane packs leave in lane order (lane l: groups l, 4 + l, 8 + l, 12 + l) in picture
// order.
struct V {
  using T = __m512i;
  static constexpr int kBytes = 64;
  static constexpr bool kByteShuffle = true;

  static T Load(const BYTE* p) { return _mm512_loadu_si512(p); }
  static void Store(BYTE* p, T v) { _mm512_storeu_si512(p, v); }
  static void StoreHalf(BYTE* p, T v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_castsi512_si256(v));
  }

  static T Set8(int x) { return _mm512_set1_epi8(static_cast<char>(x)); }
  static T Set16(int x) { return _mm512_set1_epi16(static_cast<short>(x)); }
  static T Set32(int x) { return _mm512_set1_epi32(x); }
  static T SetPair16(int lo, int hi) {
    return _mm512_set1_epi32(static_cast<int>(static_cast<uint16_t>(lo) | static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
  }
  static T SetBytes4(int b0, int b1, int b2, int b3) {
    return _mm512_set1_epi32(static_cast<int>((b0 & 0xFF) | (b1 & 0xFF) << 8 | (b2 & 0xFF) << 16 | static_cast<uint32_t>(b3 & 0xFF) << 24));
  }

  static T Xor(T a, T b) { return _mm512_xor_si512(a, b); }
  static T Add8(T a, T b) { return _mm512_add_epi8(a, b); }
  static T Add16(T a, T b) { return _mm512_add_epi16(a, b); }
  static T MulHrs16(T a, T b) { return _mm512_mulhrs_epi16(a, b); }
  static T Madd16(T a, T b) { return _mm512_madd_epi16(a, b); }
  static T MaddUbs16(T a, T b) { return _mm512_maddubs_epi16(a, b); }
  template <int n> static T Srai16(T v) { return _mm512_srai_epi16(v, n); }
  template <int n> static T Srai32(T v) { return _mm512_srai_epi32(v, n); }

  static void InterleaveLanes16(T a, T b, T* lo, T* hi) {
    *lo = _mm512_unpacklo_epi16(a, b);
    *hi = _mm512_unpackhi_epi16(a, b);
  }
  static T PackLanesUS16(T a, T b) { return _mm512_packus_epi16(a, b); }
  static T PackLanesS32(T a, T b) { return _mm512_packs_epi32(a, b); }
  static T PackLanesS16(T a, T b) { return _mm512_packs_epi16(a, b); }
  // Group k (4 bytes) comes from lane k % 4, place k / 4.
  static T DwordsInOrder(T v) {
    return _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15), v);
  }
  // Each lane: 8 U words (a word: two samples, of groups l, 4 + l, 8 + l, 12 + l), then 8 V words.
  static T PlanesInOrder(T v) {
    return _mm512_permutexvar_epi16(_mm512_setr_epi32(0x00080000, 0x00180010, 0x00090001, 0x00190011, 0x000A0002,
                                                      0x001A0012, 0x000B0003, 0x001B0013, 0x000C0004, 0x001C0014,
                                                      0x000D0005, 0x001D0015, 0x000E0006, 0x001E0016, 0x000F0007,
                                                      0x001F0017),
                                    v);
  }
  static T HighHalf(T v) { return _mm512_castsi256_si512(_mm512_extracti64x4_epi64(v, 1)); }

  // Each 128-bit lane holds four pixels kBpp bytes apart from byte 0; each 32-bit lane of the
  // result gets bytes b0..b3 of its pixel (a negative index gives 0).
  template <int kBpp>
  static T ShufflePixels(T v, int b0, int b1, int b2, int b3) {
    alignas(64) int8_t index[kBytes];
    for (int i = 0; i < kBytes; ++i) {
      const int b = (i % 4 == 0 ? b0 : i % 4 == 1 ? b1 : i % 4 == 2 ? b2 : b3);
      index[i] = static_cast<int8_t>(b < 0 ? -1 : kBpp * (i % 16 / 4) + b);
    }
    return _mm512_shuffle_epi8(v, _mm512_load_si512(index));
  }
  // 192 bytes to four vectors of 16 pixels, 4 to each lane from its byte 0 on (reading 4 bytes
  // beyond, or with kToEnd none).
  template <bool kToEnd>
  static void LoadRgb24Lanes(const BYTE* src, T px[4]) {
    px[0] = Lanes(src), px[1] = Lanes(src + 48), px[2] = Lanes(src + 96);
    const __m128i last = kToEnd ? _mm_srli_si128(Load16(src + 176), 4) : Load16(src + 180);
    px[3] = _mm512_inserti32x4(Lanes3(src + 144), last, 3);
  }
  static __m128i Load16(const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  // Lanes of the 16 bytes at p, p + 12, p + 24 (and p + 36).
  static T Lanes3(const BYTE* p) {
    const T a = _mm512_castsi128_si512(Load16(p));
    return _mm512_inserti32x4(_mm512_inserti32x4(a, Load16(p + 12), 1), Load16(p + 24), 2);
  }
  static T Lanes(const BYTE* p) { return _mm512_inserti32x4(Lanes3(p), Load16(p + 36), 3); }
};

#define LVP_SIMD_RGB_TO_420_ONLY 1
#include "convert/simd_rows_impl.h"
#undef LVP_SIMD_RGB_TO_420_ONLY

}  // namespace yuv::simd_avx512
LVP_SIMD_TARGET_POP()

void FillRowTableAVX512(lvp_kernel::RowTable* table, int processorLevel) {
  yuv::simd_avx512::FillRows(table, processorLevel);
}
#endif
