// AVX2 row bodies of the YUV row table (simd_rows_impl.h over 256-bit vectors).
#include "convert/simd_isa.h"

#if LVP_SIMD_X86
LVP_SIMD_TARGET_PUSH("avx2")
namespace yuv::simd_avx2 {

// Full-register semantics as in simd_v128.h: the in-lane unpacks and packs are followed by the
// permutes that put their halves in picture order.
struct V {
  using T = __m256i;
  static constexpr int kBytes = 32;
  static constexpr bool kByteShuffle = true;  // three-byte pixels by byte shuffles

  static T Load(const BYTE* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(BYTE* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  // A load that stays one instruction where GCC would fold it into each of two users.
  static T LoadOnce(const BYTE* p) { return _mm256_lddqu_si256(reinterpret_cast<const __m256i*>(p)); }
  static T LoadHalf(const BYTE* p) {
    return _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static void StoreHalf(BYTE* p, T v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
  }

  static T Zero() { return _mm256_setzero_si256(); }
  static T Set8(int x) { return _mm256_set1_epi8(static_cast<char>(x)); }
  static T Set16(int x) { return _mm256_set1_epi16(static_cast<short>(x)); }
  static T Set32(int x) { return _mm256_set1_epi32(x); }
  // lo and hi as the 16-bit halves of every 32-bit lane.
  static T SetPair16(int lo, int hi) {
    return _mm256_set1_epi32(static_cast<int>(static_cast<uint16_t>(lo) | static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
  }

  static T And(T a, T b) { return _mm256_and_si256(a, b); }
  static T Or(T a, T b) { return _mm256_or_si256(a, b); }
  static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  static T Add8(T a, T b) { return _mm256_add_epi8(a, b); }
  static T Sub8(T a, T b) { return _mm256_sub_epi8(a, b); }
  static T Avg8(T a, T b) { return _mm256_avg_epu8(a, b); }
  static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
  static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
  static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
  static T Adds16(T a, T b) { return _mm256_adds_epi16(a, b); }
  static T Avg16(T a, T b) { return _mm256_avg_epu16(a, b); }
  static T Max16(T a, T b) { return _mm256_max_epi16(a, b); }
  static T Min16(T a, T b) { return _mm256_min_epi16(a, b); }
  static T Mullo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
  static T MulHrs16(T a, T b) { return _mm256_mulhrs_epi16(a, b); }
  static T Madd16(T a, T b) { return _mm256_madd_epi16(a, b); }
  static T MaddUbs16(T a, T b) { return _mm256_maddubs_epi16(a, b); }
  static T SetBytes4(int b0, int b1, int b2, int b3) {
    return _mm256_set1_epi32(static_cast<int>((b0 & 0xFF) | (b1 & 0xFF) << 8 | (b2 & 0xFF) << 16 | static_cast<uint32_t>(b3 & 0xFF) << 24));
  }
  template <int n> static T Srli16(T v) { return _mm256_srli_epi16(v, n); }
  template <int n> static T Srai16(T v) { return _mm256_srai_epi16(v, n); }
  template <int n> static T Slli16(T v) { return _mm256_slli_epi16(v, n); }
  template <int n> static T Slli32(T v) { return _mm256_slli_epi32(v, n); }
  template <int n> static T Srli32(T v) { return _mm256_srli_epi32(v, n); }
  template <int n> static T Srai32(T v) { return _mm256_srai_epi32(v, n); }

  static T PackUS16(T a, T b) { return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8); }
  static T PackS32(T a, T b) { return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8); }
  static void Interleave8(T a, T b, T* lo, T* hi) {
    const T l = _mm256_unpacklo_epi8(a, b), h = _mm256_unpackhi_epi8(a, b);
    *lo = _mm256_permute2x128_si256(l, h, 0x20);
    *hi = _mm256_permute2x128_si256(l, h, 0x31);
  }
  static void Interleave16(T a, T b, T* lo, T* hi) {
    const T l = _mm256_unpacklo_epi16(a, b), h = _mm256_unpackhi_epi16(a, b);
    *lo = _mm256_permute2x128_si256(l, h, 0x20);
    *hi = _mm256_permute2x128_si256(l, h, 0x31);
  }
  // The bytes of the half vectors at u and v alternating: u0 v0 u1 v1 ...
  static T LoadZippedHalves(const BYTE* u, const BYTE* v) {
    const T uw = _mm256_cvtepu8_epi16(Load16(u)), vw = _mm256_cvtepu8_epi16(Load16(v));
    return _mm256_or_si256(uw, _mm256_slli_epi16(vw, 8));
  }
  // The bytes of a and b alternating, 2 * kBytes of them at dst: in-lane interleaves stored by
  // halves, which costs no lane permute.
  static void StoreZipped8(BYTE* dst, T a, T b) {
    const T lo = _mm256_unpacklo_epi8(a, b), hi = _mm256_unpackhi_epi8(a, b);
    Store16(dst, _mm256_castsi256_si128(lo)), Store16(dst + 16, _mm256_castsi256_si128(hi));
    Store16(dst + 32, _mm256_extracti128_si256(lo, 1)), Store16(dst + 48, _mm256_extracti128_si256(hi, 1));
  }
  static void Store16(BYTE* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  // The same within each 128-bit lane, without the permutes: for pairs of operations whose lane
  // orders cancel (an in-lane widening undone by an in-lane pack).
  static void InterleaveLanes8(T a, T b, T* lo, T* hi) {
    *lo = _mm256_unpacklo_epi8(a, b);
    *hi = _mm256_unpackhi_epi8(a, b);
  }
  static void InterleaveLanes16(T a, T b, T* lo, T* hi) {
    *lo = _mm256_unpacklo_epi16(a, b);
    *hi = _mm256_unpackhi_epi16(a, b);
  }
  // The low halves of a and b, then their high halves: undoes a pair of in-lane interleaves.
  static void LanesInOrder(T a, T b, T* lo, T* hi) {
    *lo = _mm256_permute2x128_si256(a, b, 0x20);
    *hi = _mm256_permute2x128_si256(a, b, 0x31);
  }
  static T PackLanesUS16(T a, T b) { return _mm256_packus_epi16(a, b); }
  static T PackLanesS32(T a, T b) { return _mm256_packs_epi32(a, b); }
  static T PackLanesS16(T a, T b) { return _mm256_packs_epi16(a, b); }
  // In-lane packs of four vectors of whole pixels leave the pixels' groups in lane order: group
  // g of each lane at its place g. These put the groups in picture order, for groups of 4
  // bytes (DwordsInOrder) and of 8 (QwordsInOrder, of two vectors' interleave). PlanesInOrder
  // takes the in-lane pack of U words then V words (a word: two samples) to all U, then all V.
  static T DwordsInOrder(T v) { return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)); }
  static T QwordsInOrder(T v) { return _mm256_permute4x64_epi64(v, 0xD8); }
  static T PlanesInOrder(T v) {
    const T words = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                                     11, 4, 5, 12, 13, 6, 7, 14, 15);
    return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(v, 0xD8), words);
  }
  // Groups of 4 bytes 0, 2, 4, 6 in the low lane and 1, 3, 5, 7 in the high one: the order that
  // in-lane interleaves of B, G, R, 0 (InterleaveLanesBgr0) turn into picture order.
  static T ByGroups(T v) { return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)); }
  // The kBytes / 2 bytes at p widened to 16 bits: in order, and in the order of ByGroups of the
  // pixels they belong to (each byte serves two pixels, so a pair of words for each group).
  static T WidenHalf(const BYTE* p) { return _mm256_cvtepu8_epi16(Load16(p)); }
  static T WidenHalfByGroups(const BYTE* p) {
    const T words = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 2, -1, 3, -1, 6, -1, 7,
                                     -1, 10, -1, 11, -1, 14, -1, 15, -1);
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(Load16(p)), words);
  }
  static T HighHalf(T v) { return _mm256_castsi128_si256(_mm256_extracti128_si256(v, 1)); }

  // Each 128-bit lane holds four pixels kBpp bytes apart from byte 0; each 32-bit lane of the
  // result gets bytes b0..b3 of its pixel (a negative index gives 0).
  template <int kBpp>
  static T ShufflePixels(T v, int b0, int b1, int b2, int b3) {
    alignas(32) int8_t index[kBytes];
    for (int i = 0; i < kBytes; ++i) {
      const int b = (i % 4 == 0 ? b0 : i % 4 == 1 ? b1 : i % 4 == 2 ? b2 : b3);
      index[i] = static_cast<int8_t>(b < 0 ? -1 : kBpp * (i % 16 / 4) + b);
    }
    return _mm256_shuffle_epi8(v, _mm256_load_si256(reinterpret_cast<const T*>(index)));
  }
  // 32 pixels of B, G, R, 0 (four vectors) to 96 bytes: each 128-bit half drops its fourth
  // bytes, and four halves make three stores.
  static void StoreRgb24(BYTE* dst, const T px[4]) {
    const T drop = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                    9, 10, 12, 13, 14, -1, -1, -1, -1);
    for (int pair = 0; pair < 2; ++pair) {
      const T a = _mm256_shuffle_epi8(px[2 * pair], drop), b = _mm256_shuffle_epi8(px[2 * pair + 1], drop);
      const __m128i s0 = _mm256_castsi256_si128(a), s1 = _mm256_extracti128_si256(a, 1);
      const __m128i s2 = _mm256_castsi256_si128(b), s3 = _mm256_extracti128_si256(b, 1);
      BYTE* d = dst + 48 * pair;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(s0, _mm_slli_si128(s1, 12)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_or_si128(_mm_srli_si128(s1, 4), _mm_slli_si128(s2, 8)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_or_si128(_mm_srli_si128(s2, 8), _mm_slli_si128(s3, 4)));
    }
  }
  // 32 pixels of B, G and R (a vector each, in picture order) to 96 bytes: each lane's 16 pixels
  // make 48 bytes of three byte shuffles each, stored by halves (no lane permute).
  static void StoreBgr24(BYTE* dst, T b, T g, T r) {
    T chunk[3];
    for (int k = 0; k < 3; ++k) {
      const auto at = [&](int c) { return _mm256_load_si256(reinterpret_cast<const T*>(kBgr24Indices.at[k][c])); };
      chunk[k] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, at(0)), _mm256_shuffle_epi8(g, at(1))),
                                 _mm256_shuffle_epi8(r, at(2)));
    }
    Store16(dst, _mm256_castsi256_si128(chunk[0])), Store16(dst + 16, _mm256_castsi256_si128(chunk[1]));
    Store16(dst + 32, _mm256_castsi256_si128(chunk[2])), Store16(dst + 48, _mm256_extracti128_si256(chunk[0], 1));
    Store16(dst + 64, _mm256_extracti128_si256(chunk[1], 1)), Store16(dst + 80, _mm256_extracti128_si256(chunk[2], 1));
  }
  // 96 bytes to four vectors of 8 pixels, 4 to each lane from its byte 0 on (reading 4 bytes
  // beyond, or with kToEnd none), and to 32 pixels of B, G, R, 0. Written out: GCC keeps loops
  // here, and their stores to px make the loads wait.
  template <bool kToEnd>
  static void LoadRgb24Lanes(const BYTE* src, T px[4]) {
    px[0] = Lanes(Load16(src), Load16(src + 12)), px[1] = Lanes(Load16(src + 24), Load16(src + 36));
    px[2] = Lanes(Load16(src + 48), Load16(src + 60));
    px[3] = Lanes(Load16(src + 72), kToEnd ? _mm_srli_si128(Load16(src + 80), 4) : Load16(src + 84));
  }
  template <bool kToEnd>
  static void LoadRgb24(const BYTE* src, T px[4]) {
    LoadRgb24Lanes<kToEnd>(src, px);
    px[0] = ShufflePixels<3>(px[0], 0, 1, 2, -1), px[1] = ShufflePixels<3>(px[1], 0, 1, 2, -1);
    px[2] = ShufflePixels<3>(px[2], 0, 1, 2, -1), px[3] = ShufflePixels<3>(px[3], 0, 1, 2, -1);
  }
  static __m128i Load16(const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static T Lanes(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }
};

#include "convert/simd_rows_impl.h"

}  // namespace yuv::simd_avx2
LVP_SIMD_TARGET_POP()

void FillRowTableAVX2(lvp_kernel::RowTable* table, int processorLevel) {
  yuv::simd_avx2::FillRows(table, processorLevel);
}
#endif
