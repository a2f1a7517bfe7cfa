// The 128-bit vector type of simd_rows_impl.h, for the SSE2 and SSSE3 files. Included inside the
// namespace of one instruction set, like simd_rows_impl.h; LVP_SIMD_PSHUFB selects the SSSE3
// byte shuffles for RGB24.
//
// Every operation has full-register semantics: Interleave8 gives the interleaved low halves in
// lo and the high halves in hi, PackUS16 a's bytes then b's.
struct V {
  using T = __m128i;
  static constexpr int kBytes = 16;
  static constexpr bool kByteShuffle = LVP_SIMD_PSHUFB != 0;  // three-byte pixels by byte shuffles

  static T Load(const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(BYTE* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static T LoadOnce(const BYTE* p) { return Load(p); }
  static T LoadHalf(const BYTE* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  static void StoreHalf(BYTE* p, T v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

  static T Zero() { return _mm_setzero_si128(); }
  static T Set8(int x) { return _mm_set1_epi8(static_cast<char>(x)); }
  static T Set16(int x) { return _mm_set1_epi16(static_cast<short>(x)); }
  static T Set32(int x) { return _mm_set1_epi32(x); }
  // lo and hi as the 16-bit halves of every 32-bit lane.
  static T SetPair16(int lo, int hi) {
    return _mm_set1_epi32(static_cast<int>(static_cast<uint16_t>(lo) | static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
  }

  static T And(T a, T b) { return _mm_and_si128(a, b); }
  static T Or(T a, T b) { return _mm_or_si128(a, b); }
  static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  static T Add8(T a, T b) { return _mm_add_epi8(a, b); }
  static T Sub8(T a, T b) { return _mm_sub_epi8(a, b); }
  static T Avg8(T a, T b) { return _mm_avg_epu8(a, b); }
  static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
  static T Add32(T a, T b) { return _mm_add_epi32(a, b); }
  static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
  static T Adds16(T a, T b) { return _mm_adds_epi16(a, b); }
  static T Avg16(T a, T b) { return _mm_avg_epu16(a, b); }
  static T Max16(T a, T b) { return _mm_max_epi16(a, b); }
  static T Min16(T a, T b) { return _mm_min_epi16(a, b); }
  static T Mullo16(T a, T b) { return _mm_mullo_epi16(a, b); }
  // (a b + 2^14) >> 15, as pmulhrsw.
  static T MulHrs16(T a, T b) {
#if LVP_SIMD_PSHUFB
    return _mm_mulhrs_epi16(a, b);
#else
    const T lo = _mm_mullo_epi16(a, b), hi = _mm_mulhi_epi16(a, b), half = _mm_set1_epi32(1 << 14);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), half), 15),
                           _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), half), 15));
#endif
  }
  static T Madd16(T a, T b) { return _mm_madd_epi16(a, b); }
  // The four bytes b0..b3 in every 32-bit lane.
  static T SetBytes4(int b0, int b1, int b2, int b3) {
    return _mm_set1_epi32(static_cast<int>((b0 & 0xFF) | (b1 & 0xFF) << 8 | (b2 & 0xFF) << 16 | static_cast<uint32_t>(b3 & 0xFF) << 24));
  }
  template <int n> static T Srli16(T v) { return _mm_srli_epi16(v, n); }
  template <int n> static T Srai16(T v) { return _mm_srai_epi16(v, n); }
  template <int n> static T Slli16(T v) { return _mm_slli_epi16(v, n); }
  template <int n> static T Slli32(T v) { return _mm_slli_epi32(v, n); }
  template <int n> static T Srli32(T v) { return _mm_srli_epi32(v, n); }
  template <int n> static T Srai32(T v) { return _mm_srai_epi32(v, n); }

  static T PackUS16(T a, T b) { return _mm_packus_epi16(a, b); }
  static T PackS32(T a, T b) { return _mm_packs_epi32(a, b); }
  static void Interleave8(T a, T b, T* lo, T* hi) {
    *lo = _mm_unpacklo_epi8(a, b);
    *hi = _mm_unpackhi_epi8(a, b);
  }
  static void Interleave16(T a, T b, T* lo, T* hi) {
    *lo = _mm_unpacklo_epi16(a, b);
    *hi = _mm_unpackhi_epi16(a, b);
  }
  // The kBytes / 2 bytes at p, widened to 16 bits.
  static T WidenHalf(const BYTE* p) { return _mm_unpacklo_epi8(LoadHalf(p), _mm_setzero_si128()); }
  // The bytes of the half vectors at u and v alternating: u0 v0 u1 v1 ...
  static T LoadZippedHalves(const BYTE* u, const BYTE* v) { return _mm_unpacklo_epi8(LoadHalf(u), LoadHalf(v)); }
  // The bytes of a and b alternating, 2 * kBytes of them at dst.
  static void StoreZipped8(BYTE* dst, T a, T b) {
    Store(dst, _mm_unpacklo_epi8(a, b));
    Store(dst + kBytes, _mm_unpackhi_epi8(a, b));
  }
  // The lane-local forms, which 128-bit registers do not distinguish.
  static void InterleaveLanes8(T a, T b, T* lo, T* hi) { Interleave8(a, b, lo, hi); }
  static void InterleaveLanes16(T a, T b, T* lo, T* hi) { Interleave16(a, b, lo, hi); }
  static void LanesInOrder(T a, T b, T* lo, T* hi) { *lo = a, *hi = b; }
  static T PackLanesUS16(T a, T b) { return PackUS16(a, b); }
  static T PackLanesS32(T a, T b) { return PackS32(a, b); }
  static T PackLanesS16(T a, T b) { return _mm_packs_epi16(a, b); }
  // The lane-order fix-ups of simd_avx2.cpp, which one lane does not need.
  static T ByGroups(T v) { return v; }
  static T WidenHalfByGroups(const BYTE* p) { return WidenHalf(p); }
  static T DwordsInOrder(T v) { return v; }
  static T QwordsInOrder(T v) { return v; }
  static T PlanesInOrder(T v) { return v; }
  static T HighHalf(T v) { return _mm_srli_si128(v, 8); }
  // The low 8 bytes of a then of b; the high 8 bytes of a then of b.
  static T LowHalves(T a, T b) { return _mm_unpacklo_epi64(a, b); }
  static T HighHalves(T a, T b) { return _mm_unpackhi_epi64(a, b); }

#if LVP_SIMD_PSHUFB
  // Byte i of the result is byte index[i] of v (0 where index[i] has its top bit set).
  static T Shuffle8(T v, T index) { return _mm_shuffle_epi8(v, index); }
  // Unsigned bytes of a times signed bytes of b, pairs summed (with saturation) to 16 bits.
  static T MaddUbs16(T a, T b) { return _mm_maddubs_epi16(a, b); }
  // Each 128-bit lane holds four pixels kBpp bytes apart from byte 0; each 32-bit lane of the
  // result gets bytes b0..b3 of its pixel (a negative index gives 0).
  template <int kBpp>
  static T ShufflePixels(T v, int b0, int b1, int b2, int b3) {
    alignas(32) int8_t index[kBytes];
    for (int i = 0; i < kBytes; ++i) {
      const int b = (i % 4 == 0 ? b0 : i % 4 == 1 ? b1 : i % 4 == 2 ? b2 : b3);
      index[i] = static_cast<int8_t>(b < 0 ? -1 : kBpp * (i % 16 / 4) + b);
    }
    return _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const T*>(index)));
  }
  // 16 pixels of B, G, R, 0 (four vectors) to 48 bytes, and back (reading 4 bytes beyond).
  static void StoreRgb24(BYTE* dst, const T px[4]) {
    const T drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const T s0 = _mm_shuffle_epi8(px[0], drop), s1 = _mm_shuffle_epi8(px[1], drop);
    const T s2 = _mm_shuffle_epi8(px[2], drop), s3 = _mm_shuffle_epi8(px[3], drop);
    Store(dst, _mm_or_si128(s0, _mm_slli_si128(s1, 12)));
    Store(dst + 16, _mm_or_si128(_mm_srli_si128(s1, 4), _mm_slli_si128(s2, 8)));
    Store(dst + 32, _mm_or_si128(_mm_srli_si128(s2, 8), _mm_slli_si128(s3, 4)));
  }
  // 16 pixels of B, G and R (a vector each) to 48 bytes: each 16 bytes of output are three byte
  // shuffles, one from each channel.
  static void StoreBgr24(BYTE* dst, T b, T g, T r) {
    for (int k = 0; k < 3; ++k) Store(dst + 16 * k, Bgr24Chunk(b, g, r, k));
  }
  static T Bgr24Chunk(T b, T g, T r, int k) {
    const auto at = [&](int c) { return _mm_load_si128(reinterpret_cast<const T*>(kBgr24Indices.at[k][c])); };
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, at(0)), _mm_shuffle_epi8(g, at(1))), _mm_shuffle_epi8(r, at(2)));
  }
  // 48 bytes to four vectors of 4 pixels from byte 0 on (reading 4 bytes beyond, or with kToEnd
  // none), and to 16 pixels of B, G, R, 0.
  template <bool kToEnd>
  static void LoadRgb24Lanes(const BYTE* src, T px[4]) {
    px[0] = Load(src), px[1] = Load(src + 12), px[2] = Load(src + 24);
    px[3] = kToEnd ? _mm_srli_si128(Load(src + 32), 4) : Load(src + 36);
  }
  template <bool kToEnd>
  static void LoadRgb24(const BYTE* src, T px[4]) {
    LoadRgb24Lanes<kToEnd>(src, px);
    px[0] = ShufflePixels<3>(px[0], 0, 1, 2, -1), px[1] = ShufflePixels<3>(px[1], 0, 1, 2, -1);
    px[2] = ShufflePixels<3>(px[2], 0, 1, 2, -1), px[3] = ShufflePixels<3>(px[3], 0, 1, 2, -1);
  }
#else
  // Without a byte shuffle the three-byte pixels go through a small buffer one by one.
  static void StoreRgb24(BYTE* dst, const T px[4]) {
    alignas(16) BYTE bgr0[64];
    for (int i = 0; i < 4; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(bgr0 + 16 * i), px[i]);
    for (int i = 0; i < 16; ++i) memcpy(dst + 3 * i, bgr0 + 4 * i, 3);
  }
  static void StoreBgr24(BYTE* dst, T b, T g, T r) {
    T bg[2], r0[2], px[4];
    Interleave8(b, g, &bg[0], &bg[1]);
    Interleave8(r, Zero(), &r0[0], &r0[1]);
    Interleave16(bg[0], r0[0], &px[0], &px[1]);
    Interleave16(bg[1], r0[1], &px[2], &px[3]);
    StoreRgb24(dst, px);
  }
  template <bool>
  static void LoadRgb24(const BYTE* src, T px[4]) {
    alignas(16) BYTE bgr0[64] = {};
    for (int i = 0; i < 16; ++i) memcpy(bgr0 + 4 * i, src + 3 * i, 3);
    for (int i = 0; i < 4; ++i) px[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(bgr0 + 16 * i));
  }
#endif
};
