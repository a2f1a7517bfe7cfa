// The SIMD row bodies, written once over a vector type V and compiled once per instruction set:
// each simd_<isa>.cpp defines V (see simd_sse2.cpp for the operations it must have) inside a
// namespace of its own and includes this file there, so no inline function is shared between
// files compiled for different processors.
//
// Every body is a RowsFn, bit-exact to the C body of its slot in the row table (row_table.h). It
// converts whole steps of V::kBytes pixels and hands the rest of the row to its tail, the slot's C body,
// which the fill list at the end binds (RunWithTail); so no body deals with remainders or names
// a C body itself. No body allocates.
//
// A file that defines LVP_SIMD_RGB_TO_420_ONLY to 1 gets only the RGB to 4:2:0 rows (its V then
// needs only the operations they use), and its FillRows binds only those.
//
// Not self-contained on purpose: include only as described above.

// Where a format keeps pixel x of a row group: bytes per pixel of the first plane, and of the
// chroma planes (per two pixels) for planar formats.
struct PackedYuv {  // YUY2, UYVY
  static constexpr int kYBytes = 2, kCBytesPer2 = 0;
};
struct Planar420 {  // I420 (and YV12: the walker puts the planes in place)
  static constexpr int kYBytes = 1, kCBytesPer2 = 1;
};
struct SemiPlanar420 {  // NV12
  static constexpr int kYBytes = 1, kCBytesPer2 = 2;
};
template <int kBpp>
struct Rgb {
  static constexpr int kYBytes = kBpp, kCBytesPer2 = 0;
};

template <class L, class Rows>
inline Rows Advanced(const Rows& rows, int x) {
  Rows moved = rows;
  for (int i = 0; i < 4; ++i) {
    if (moved.y[i]) moved.y[i] += L::kYBytes * x;
    if (L::kCBytesPer2 && moved.u[i]) moved.u[i] += L::kCBytesPer2 * x / 2;
    if (L::kCBytesPer2 && moved.v[i]) moved.v[i] += L::kCBytesPer2 * x / 2;
  }
  return moved;
}

// Runs `body` on the first `simdWidth` pixels and the C body on the rest of the row group. The
// body gets copies of the row pointers (its parameters in, out hide the caller's): a store
// through a byte pointer may alias anything, and pointers read from the caller's structs would
// be read again after every store.
template <class LIn, class LOut, class Body>
inline void RunWithTail(const RowsIn& in, const RowsOut& out, int width, int simdWidth, const void* ctx,
                        RowsFn tailC, Body body) {
  if (simdWidth > 0) body(simdWidth, RowsIn(in), RowsOut(out));
  if (simdWidth < width) tailC(Advanced<LIn>(in, simdWidth), Advanced<LOut>(out, simdWidth), width - simdWidth, ctx);
}

inline int WholeSteps(int width) { return width - width % V::kBytes; }

// Runs step(x, toEnd) on each whole step of the first n pixels. A step of RGB24 loads up to 4
// bytes beyond its last pixel but for the row's last one, which gets toEnd (a std::true_type)
// and reads none.
template <int kSrcBpp, class Step>
LVP_SIMD_INLINE void ForEachStep(int n, Step step) {
  int x = 0;
  if constexpr (kSrcBpp == 3) {
    for (; x + V::kBytes < n; x += V::kBytes) step(x, std::false_type{});
    if (x < n) step(x, std::true_type{});
  } else {
    for (; x < n; x += V::kBytes) step(x, std::false_type{});
  }
}

// ---------------------------------------------------------------------------------------------
// Byte-level helpers
// ---------------------------------------------------------------------------------------------

using T = typename V::T;

#if !LVP_SIMD_RGB_TO_420_ONLY
// (a + b) >> 1 per byte: the rounding average minus the bit it rounded up.
inline T MeanDown8(T a, T b) { return V::Sub8(V::Avg8(a, b), V::And(V::Xor(a, b), V::Set8(1))); }

// Luma and chroma bytes of two vectors of packed 4:2:2 (V::kBytes pixels): kLumaLow for YUY2.
template <bool kLumaLow>
inline void SplitPacked(const BYTE* p, T* y, T* uv) {
  const T a = V::Load(p), b = V::Load(p + V::kBytes);
  const T mask = V::Set16(0xFF);
  const T lowBytes = V::PackUS16(V::And(a, mask), V::And(b, mask));
  const T highBytes = V::PackUS16(V::template Srli16<8>(a), V::template Srli16<8>(b));
  *y = kLumaLow ? lowBytes : highBytes;
  *uv = kLumaLow ? highBytes : lowBytes;
}

// U, V bytes alternating to V::kBytes / 2 of U and of V, in the low half of each result.
inline void SplitUV(T uv, T* u, T* v) {
  *u = V::PackUS16(V::And(uv, V::Set16(0xFF)), V::Zero());
  *v = V::PackUS16(V::template Srli16<8>(uv), V::Zero());
}

// ---------------------------------------------------------------------------------------------
// YUV to YUV
// ---------------------------------------------------------------------------------------------

// The rows of a RowPrefetch ctx (none for a null ctx), copied out before a loop of stores.
inline lvp_kernel::RowPrefetch PrefetchOf(const void* ctx) {
  return ctx != nullptr ? *static_cast<const lvp_kernel::RowPrefetch*>(ctx) : lvp_kernel::RowPrefetch{};
}
// Asks for the cache lines of the packed pixels at x of the rows to prefetch; nothing when
// Prefetching is std::false_type.
template <class Prefetching>
LVP_SIMD_INLINE void PrefetchPacked(const lvp_kernel::RowPrefetch& next, int x, Prefetching) {
  if constexpr (Prefetching::value)
    for (const BYTE* row : next.rows)
      if (row != nullptr) __builtin_prefetch(row + 2 * x, 0, 3);
}
// body(std::true_type) when there are rows to prefetch, else body(std::false_type): the frame
// kernels, which name none, keep loops without the prefetch tests.
template <class Body>
LVP_SIMD_INLINE void WithPrefetch(const lvp_kernel::RowPrefetch& next, Body body) {
  if (next.rows[0] != nullptr || next.rows[1] != nullptr)
    body(std::true_type{});
  else
    body(std::false_type{});
}

// Packed 4:2:2 to I420 or NV12: luma copied, chroma of the two rows averaged down. ctx: a
// RowPrefetch or null.
template <RowsFn kTail, bool kLumaLow, bool kToNV12>
LVP_SIMD_ENTRY void PackedToPlanarRows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  const lvp_kernel::RowPrefetch next = PrefetchOf(ctx);
  RunWithTail<PackedYuv, typename std::conditional<kToNV12, SemiPlanar420, Planar420>::type>(
      in, out, width, WholeSteps(width), ctx, kTail, [&](int n, auto in, auto out) {
        WithPrefetch(next, [&](auto prefetching) {
          for (int x = 0; x < n; x += V::kBytes) {
            T y0, uv0;
            SplitPacked<kLumaLow>(in.y[0] + 2 * x, &y0, &uv0);
            V::Store(out.y[0] + x, y0);
          }
          for (int x = 0; x < n; x += V::kBytes) {
            PrefetchPacked(next, x, prefetching);
            T y0, y1, uv0, uv1;
            SplitPacked<kLumaLow>(in.y[0] + 2 * x, &y0, &uv0);
            SplitPacked<kLumaLow>(in.y[1] + 2 * x, &y1, &uv1);
            V::Store(out.y[1] + x, y1);
            const T uv = MeanDown8(uv0, uv1);
            if (kToNV12) {
              V::Store(out.u[0] + x, uv);
            } else {
              T u, v;
              SplitUV(uv, &u, &v);
              V::StoreHalf(out.u[0] + x / 2, u);
              V::StoreHalf(out.v[0] + x / 2, v);
            }
          }
        });
      });
}

// Packed 4:2:2 to a luma row alone: the Y bytes. ctx: a RowPrefetch or null.
template <RowsFn kTail, bool kLumaLow>
LVP_SIMD_ENTRY void PackedToLumaRows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  const lvp_kernel::RowPrefetch next = PrefetchOf(ctx);
  RunWithTail<PackedYuv, Planar420>(in, out, width, WholeSteps(width), ctx, kTail, [&](int n, auto in, auto out) {
    WithPrefetch(next, [&](auto prefetching) {
      for (int x = 0; x < n; x += V::kBytes) {
        PrefetchPacked(next, x, prefetching);
        T y, uv;
        SplitPacked<kLumaLow>(in.y[0] + 2 * x, &y, &uv);
        V::Store(out.y[0] + x, y);
      }
    });
  });
}

// YUY2 to UYVY and back: the bytes of every 16-bit word exchanged.
template <RowsFn kTail>
LVP_SIMD_ENTRY void SwapPackedRows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  RunWithTail<PackedYuv, PackedYuv>(in, out, width, WholeSteps(width), ctx, kTail,
                                    [&](int n, auto in, auto out) {
    for (int x = 0; x < n; x += V::kBytes) {
      for (int half = 0; half < 2; ++half) {
        const T p = V::Load(in.y[0] + 2 * x + half * V::kBytes);
        V::Store(out.y[0] + 2 * x + half * V::kBytes, V::Or(V::template Slli16<8>(p), V::template Srli16<8>(p)));
      }
    }
  });
}

// NV12 to I420: luma copied, the U, V pairs split into planes.
template <RowsFn kTail>
LVP_SIMD_ENTRY void NV12ToI420Rows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  RunWithTail<SemiPlanar420, Planar420>(in, out, width, WholeSteps(width), ctx, kTail,
                                        [&](int n, auto in, auto out) {
    for (int x = 0; x < n; x += V::kBytes) {
      V::Store(out.y[0] + x, V::Load(in.y[0] + x));
      V::Store(out.y[1] + x, V::Load(in.y[1] + x));
      T u, v;
      SplitUV(V::Load(in.u[0] + x), &u, &v);
      V::StoreHalf(out.u[0] + x / 2, u);
      V::StoreHalf(out.v[0] + x / 2, v);
    }
  });
}

// I420 to NV12, YUY2 or UYVY: chroma interleaved, and repeated on both rows for packed output.
enum class PlanarTo { NV12, YUY2, UYVY };
template <RowsFn kTail, PlanarTo kTo>
LVP_SIMD_ENTRY void PlanarToRows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  using LOut = typename std::conditional<kTo == PlanarTo::NV12, SemiPlanar420, PackedYuv>::type;
  RunWithTail<Planar420, LOut>(in, out, width, WholeSteps(width), ctx, kTail, [&](int n, auto in, auto out) {
    if constexpr (kTo == PlanarTo::NV12) {
      for (int x = 0; x < n; x += V::kBytes) {
        T uv, unused;
        V::Interleave8(V::LoadHalf(in.u[0] + x / 2), V::LoadHalf(in.v[0] + x / 2), &uv, &unused);
        V::Store(out.y[0] + x, V::Load(in.y[0] + x));
        V::Store(out.y[1] + x, V::Load(in.y[1] + x));
        V::Store(out.u[0] + x, uv);
      }
    } else {
      // Row by row, each with the chroma again: one output row at a time keeps a frame's stores
      // in one stream, which a frame bigger than the caches goes faster with.
      for (int r = 0; r < 2; ++r) {
        const BYTE* y = in.y[r];
        BYTE* d = out.y[r];
        for (int x = 0; x < n; x += V::kBytes) {
          const T uv = V::LoadZippedHalves(in.u[0] + x / 2, in.v[0] + x / 2);
          if (kTo == PlanarTo::YUY2)
            V::StoreZipped8(d + 2 * x, V::Load(y + x), uv);
          else
            V::StoreZipped8(d + 2 * x, uv, V::LoadOnce(y + x));
        }
      }
    }
  });
}

// ---------------------------------------------------------------------------------------------
// YUV to RGB
// ---------------------------------------------------------------------------------------------
// Both formulas become "channel = clamp((Yterm +sat Cterm) >> 6)" in 16 bits, with a luma term
// per pixel and a chroma term per chroma sample:
//
// Scalar, (149 (Y - 16) + k (C - 128) + 63) >> 7. Every chroma coefficient is even and 63 - 2384
// is odd, so the sum is 149 Y + 1 + 2 h with an integer h, and halving it first is exact:
// result = (((149 Y + 1) >> 1) + h) >> 6, where
//   h_R = 102 V - 14217,  h_G = 8695 - 25 U - 52 V,  h_B = 129 U - 17673.
// Only B can pass 32767 (at most 34220); saturating there keeps the clamped 255.
//
// Eight-pixel, (75 (Y - 16) + k (C - 128) + 31) >> 6 with 16-bit saturating steps:
//   h_R = 102 V - 13025,  h_G = 9887 - 25 U - 52 V,  h_B = 129 U - 16481,
// and, as above, only B saturates and then at any step order gives 255.
struct ChromaTerms {
  T r, g, b;  // 16-bit, one per chroma sample
};
template <bool kEight>
inline ChromaTerms MakeChromaTerms(T u16, T v16) {
  const T gPart = V::Add16(V::Mullo16(u16, V::Set16(25)), V::Mullo16(v16, V::Set16(52)));
  ChromaTerms c;
  c.r = V::Add16(V::Mullo16(v16, V::Set16(102)), V::Set16(kEight ? -13025 : -14217));
  c.g = V::Sub16(V::Set16(kEight ? 9887 : 8695), gPart);
  c.b = V::Add16(V::Mullo16(u16, V::Set16(129)), V::Set16(kEight ? -16481 : -17673));
  return c;
}
template <bool kEight>
inline T LumaTerm(T y16) {
  return kEight ? V::Sub16(V::Mullo16(y16, V::Set16(75)), V::Set16(1200))
                : V::Avg16(V::Mullo16(y16, V::Set16(149)), V::Zero());  // (149 Y + 1) >> 1
}
inline T Channel(T yLo, T yHi, T cLo, T cHi) {
  return V::PackLanesUS16(V::template Srai16<6>(V::Adds16(yLo, cLo)), V::template Srai16<6>(V::Adds16(yHi, cHi)));
}

// The chroma terms of a vector of pixel pairs, each twice: lo for the pixels of the low halves
// of the lanes, hi for those of the high halves (as V::InterleaveLanes8 widens luma).
struct SpreadTerms {
  T rLo, rHi, gLo, gHi, bLo, bHi;
};
inline SpreadTerms Spread(const ChromaTerms& c) {
  SpreadTerms s;
  V::InterleaveLanes16(c.r, c.r, &s.rLo, &s.rHi);
  V::InterleaveLanes16(c.g, c.g, &s.gLo, &s.gHi);
  V::InterleaveLanes16(c.b, c.b, &s.bLo, &s.bHi);
  return s;
}

// V::kBytes pixels of luma (bytes) with their spread chroma terms to B, G, R (bytes), in the
// luma's order. Lane-local throughout: the in-lane widening and the in-lane pack in Channel
// cancel.
template <bool kEight>
inline void YuvToBgr(T y, const SpreadTerms& c, T* b, T* g, T* r) {
  T yLo, yHi;
  V::InterleaveLanes8(y, V::Zero(), &yLo, &yHi);
  yLo = LumaTerm<kEight>(yLo);
  yHi = LumaTerm<kEight>(yHi);
  *b = Channel(yLo, yHi, c.bLo, c.bHi);
  *g = Channel(yLo, yHi, c.gLo, c.gHi);
  *r = Channel(yLo, yHi, c.rLo, c.rHi);
}

// B, G, R bytes of V::kBytes pixels to B, G, R, 0 in four vectors by in-lane interleaves: lane l
// of px[i] gets the pixels of bytes 4i..4i+3 of lane l of the channels.
inline void InterleaveLanesBgr0(T b, T g, T r, T px[4]) {
  T bgLo, bgHi, r0Lo, r0Hi;
  V::InterleaveLanes8(b, g, &bgLo, &bgHi);
  V::InterleaveLanes8(r, V::Zero(), &r0Lo, &r0Hi);
  V::InterleaveLanes16(bgLo, r0Lo, &px[0], &px[1]);
  V::InterleaveLanes16(bgHi, r0Hi, &px[2], &px[3]);
}
// The same in picture order for bytes in the order of an in-lane pack of two vectors of 16-bit
// values (see PackedChannel): LanesInOrder puts the halves in place.
inline void InterleaveBgr0(T b, T g, T r, T px[4]) {
  T p[4];
  InterleaveLanesBgr0(b, g, r, p);
  V::LanesInOrder(p[0], p[1], &px[0], &px[1]);
  V::LanesInOrder(p[2], p[3], &px[2], &px[3]);
}

// V::kBytes pixels of B, G, R, 0 in four vectors to an RGB32 or RGB24 row.
template <int kBpp>
inline void StoreRgb(BYTE* dst, const T px[4]) {
  if (kBpp == 4) {
    // Written out: GCC turns a loop of these stores into a copy through the stack.
    V::Store(dst, px[0]), V::Store(dst + V::kBytes, px[1]);
    V::Store(dst + 2 * V::kBytes, px[2]), V::Store(dst + 3 * V::kBytes, px[3]);
  } else {
    V::StoreRgb24(dst, px);
  }
}
template <int kBpp>
inline void StoreRgb(BYTE* dst, T b, T g, T r) {
  T px[4];
  InterleaveBgr0(b, g, r, px);
  StoreRgb<kBpp>(dst, px);
}

// I420 to RGB32 (scalar formula) or RGB24 (eight-pixel formula; V::kBytes is a multiple of 8, so
// whole steps are whole groups of eight and the C tail continues the groups where they stop).
// Chroma is widened and its terms spread once for both rows. RGB32 takes luma and chroma in
// group order (V::ByGroups), so that in-lane interleaves of B, G, R and 0 give the pixels in
// picture order with no lane permute; RGB24 keeps picture order for the byte shuffles of
// V::StoreBgr24.
template <RowsFn kTail, int kBpp>
LVP_SIMD_ENTRY void PlanarToRgbRows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  constexpr bool kEight = kBpp == 3;
  RunWithTail<Planar420, Rgb<kBpp>>(in, out, width, WholeSteps(width), ctx, kTail, [&](int n, auto in, auto out) {
    for (int x = 0; x < n; x += V::kBytes) {
      const T u16 = kBpp == 4 ? V::WidenHalfByGroups(in.u[0] + x / 2) : V::WidenHalf(in.u[0] + x / 2);
      const T v16 = kBpp == 4 ? V::WidenHalfByGroups(in.v[0] + x / 2) : V::WidenHalf(in.v[0] + x / 2);
      const SpreadTerms c = Spread(MakeChromaTerms<kEight>(u16, v16));
      for (int r = 0; r < 2; ++r) {
        T b, g, rr;
        BYTE* d = out.y[r] + kBpp * x;
        if constexpr (kBpp == 4) {
          YuvToBgr<kEight>(V::ByGroups(V::Load(in.y[r] + x)), c, &b, &g, &rr);
          T px[4];
          InterleaveLanesBgr0(b, g, rr, px);
          StoreRgb<4>(d, px);
        } else {
          YuvToBgr<kEight>(V::Load(in.y[r] + x), c, &b, &g, &rr);
          V::StoreBgr24(d, b, g, rr);
        }
      }
    }
  });
}

// One chroma term (kU U + kV V + bias) of the pixel pairs of two vectors of packed 4:2:2 words
// reduced to their chroma bytes (U | V << 16 per pair): 16-bit, in the lane order that an
// in-lane interleave of the result with itself turns into one term per pixel of each vector.
inline T PairTerm(T uvA, T uvB, int kU, int kV, int bias) {
  const T k = V::SetPair16(kU, kV), offset = V::Set32(bias);
  return V::PackLanesS32(V::Add32(V::Madd16(uvA, k), offset), V::Add32(V::Madd16(uvB, k), offset));
}
// One channel of the pixels of two vectors from their luma terms and their pairs' chroma term,
// as bytes in the order of an in-lane pack (StoreRgb with three channels takes them so).
inline T PackedChannel(T yA, T yB, T pairTerm) {
  T lo, hi;
  V::InterleaveLanes16(pairTerm, pairTerm, &lo, &hi);
  return V::PackLanesUS16(V::template Srai16<6>(V::Adds16(yA, lo)), V::template Srai16<6>(V::Adds16(yB, hi)));
}

// Packed 4:2:2 to RGB32 (scalar formula) or RGB24 (eight-pixel formula) straight from the 16-bit
// words of the row: a pixel's luma is the low (YUY2) or high (UYVY) byte of its word, and the
// other bytes of a pixel pair make each chroma term one pmaddwd.
template <RowsFn kTail, bool kLumaLow, int kBpp>
LVP_SIMD_ENTRY void PackedToRgbRows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  constexpr bool kEight = kBpp == 3;
  RunWithTail<PackedYuv, Rgb<kBpp>>(in, out, width, WholeSteps(width), ctx, kTail, [&](int n, auto in, auto out) {
    const T lowBytes = V::Set16(0xFF);
    const auto luma = [&](T w) { return kLumaLow ? V::And(w, lowBytes) : V::template Srli16<8>(w); };
    const auto chroma = [&](T w) { return kLumaLow ? V::template Srli16<8>(w) : V::And(w, lowBytes); };
    for (int x = 0; x < n; x += V::kBytes) {
      const T a = V::Load(in.y[0] + 2 * x), b = V::Load(in.y[0] + 2 * x + V::kBytes);
      const T yA = LumaTerm<kEight>(luma(a)), yB = LumaTerm<kEight>(luma(b));
      const T uvA = chroma(a), uvB = chroma(b);
      const T blue = PackedChannel(yA, yB, PairTerm(uvA, uvB, 129, 0, kEight ? -16481 : -17673));
      const T green = PackedChannel(yA, yB, PairTerm(uvA, uvB, -25, -52, kEight ? 9887 : 8695));
      const T red = PackedChannel(yA, yB, PairTerm(uvA, uvB, 0, 102, kEight ? -13025 : -14217));
      StoreRgb<kBpp>(out.y[0] + kBpp * x, blue, green, red);
    }
  });
}

// YUV to RGB565 as the stage's table has it (BuildYuvToRgb16Table): each sample widened from the
// bits that index the table, the matrix with 10 fractional bits in 32 bits, clamped, packed to
// 5:6:5. The sums are pmaddwd over per-pixel (Y, V) and (U, 128) pairs: every constant term is a
// multiple of 128 (-228224, 138752, -283520), so the 128 carries it as a 16-bit coefficient.
inline T Rgb565Channel(T yvLo, T yvHi, T u128Lo, T u128Hi, int kY, int kV, int kU, int kConst) {
  const T yv = V::SetPair16(kY, kV), u128 = V::SetPair16(kU, kConst / 128);
  const T lo = V::template Srai32<10>(V::Add32(V::Madd16(yvLo, yv), V::Madd16(u128Lo, u128)));
  const T hi = V::template Srai32<10>(V::Add32(V::Madd16(yvHi, yv), V::Madd16(u128Hi, u128)));
  return V::Min16(V::Max16(V::PackLanesS32(lo, hi), V::Zero()), V::Set16(255));
}
// 16-bit Y, U, V of V::kBytes / 2 pixels to their RGB565 words, in the same order.
inline T Rgb565FromYuv(T y, T u, T v) {
  y = V::Or(V::And(y, V::Set16(0xFC)), V::template Srli16<6>(y));  // (y >> 2) widened back
  u = V::Or(V::And(u, V::Set16(0xF8)), V::template Srli16<5>(u));  // (u >> 3) widened back
  v = V::Or(V::And(v, V::Set16(0xF8)), V::template Srli16<5>(v));
  T yvLo, yvHi, u128Lo, u128Hi;
  V::InterleaveLanes16(y, v, &yvLo, &yvHi);
  V::InterleaveLanes16(u, V::Set16(128), &u128Lo, &u128Hi);
  const T r = Rgb565Channel(yvLo, yvHi, u128Lo, u128Hi, 1192, 1634, 0, -228224);
  const T g = Rgb565Channel(yvLo, yvHi, u128Lo, u128Hi, 1192, -833, -400, 138752);
  const T b = Rgb565Channel(yvLo, yvHi, u128Lo, u128Hi, 1192, 0, 2066, -283520);
  const T r5 = V::template Slli16<8>(V::And(r, V::Set16(0xF8)));
  const T g6 = V::template Slli16<3>(V::And(g, V::Set16(0xFC)));
  return V::Or(V::Or(r5, g6), V::template Srli16<3>(b));
}

template <RowsFn kTail>
LVP_SIMD_ENTRY void I420ToRgb565Rows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  RunWithTail<Planar420, Rgb<2>>(in, out, width, WholeSteps(width), ctx, kTail,
                                 [&](int n, auto in, auto out) {
    for (int x = 0; x < n; x += V::kBytes) {
      // Each chroma byte twice, then widened in-lane like the luma.
      T uu, vv, unused, uLo, uHi, vLo, vHi;
      const T u = V::LoadHalf(in.u[0] + x / 2), v = V::LoadHalf(in.v[0] + x / 2);
      V::Interleave8(u, u, &uu, &unused);
      V::Interleave8(v, v, &vv, &unused);
      V::InterleaveLanes8(uu, V::Zero(), &uLo, &uHi);
      V::InterleaveLanes8(vv, V::Zero(), &vLo, &vHi);
      for (int r = 0; r < 2; ++r) {
        T yLo, yHi, first, second;
        V::InterleaveLanes8(V::Load(in.y[r] + x), V::Zero(), &yLo, &yHi);
        V::LanesInOrder(Rgb565FromYuv(yLo, uLo, vLo), Rgb565FromYuv(yHi, uHi, vHi), &first, &second);
        V::Store(out.y[r] + 2 * x, first);
        V::Store(out.y[r] + 2 * x + V::kBytes, second);
      }
    }
  });
}

// Packed 4:2:2: each pixel pair's U | V << 16 word spread to both pixels.
template <RowsFn kTail, bool kLumaLow>
LVP_SIMD_ENTRY void PackedToRgb565Rows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  RunWithTail<PackedYuv, Rgb<2>>(in, out, width, WholeSteps(width), ctx, kTail, [&](int n, auto in, auto out) {
    const T lowBytes = V::Set16(0xFF), lowHalves = V::Set32(0xFFFF);
    const T highHalves = V::Set32(static_cast<int>(0xFFFF0000u));
    for (int x = 0; x < 2 * n; x += V::kBytes) {  // x: bytes of the row, one vector of words each
      const T w = V::Load(in.y[0] + x);
      const T y = kLumaLow ? V::And(w, lowBytes) : V::template Srli16<8>(w);
      const T uv = kLumaLow ? V::template Srli16<8>(w) : V::And(w, lowBytes);
      const T u = V::Or(V::And(uv, lowHalves), V::template Slli32<16>(uv));
      const T v = V::Or(V::template Srli32<16>(uv), V::And(uv, highHalves));
      V::Store(out.y[0] + x, Rgb565FromYuv(y, u, v));
    }
  });
}

#endif  // !LVP_SIMD_RGB_TO_420_ONLY

// ---------------------------------------------------------------------------------------------
// RGB to YUV
// ---------------------------------------------------------------------------------------------
// Per pixel, exactly as the tables: Y = 16 + ((219 i + 128) >> 8), i = (matrix Y) >> 15, in 0..255
// for every colour; chroma 128 + ((224 i + 128) >> 8) with i in -128..127. Both encodings are
// one pmulhrsw, (i k + 2^14) >> 15 with k = 219 * 128 or 224 * 128, and the offsets 16 and 128
// are added to the bytes at the end (the mean of chroma values less 128 is the mean less 128).
//
// The Q15 sums are formed in 32 bits, one pixel per lane, from each pixel's B | R << 16 and
// G | G << 16 as 16-bit halves. The chroma rows sum to zero, so U = UB (B - G) + UR (R - G) and
// likewise V: one pmaddwd each on the differences, and two for Y.
//
// Every pack is in-lane: a row's four vectors of pixels come out with the groups of pixels of
// one lane (4 bytes of luma, 2 + 2 of chroma) in lane order, and the DwordsInOrder,
// QwordsInOrder or PlanesInOrder before each store puts them in picture order.

// The integer i of each matrix row, 32-bit, one pixel per lane. Pixels come kRawBpp bytes apart
// within each 128-bit lane (RGB24 loaded as V::LoadRgb24Lanes has them, RGB32 as loaded).
//
// The chroma rows sum to zero, so U = UB (B - G) + UR (R - G) and likewise V: one pmaddwd each
// on the differences. With a byte shuffle the pixel becomes the bytes B, G, R, G; pmaddubsw
// takes them to the differences, and to 8 B + 57 G | 69 R - 52 G, whose pmaddwd by 467 | 142 is
// Y's sum exactly. Without one, B | R << 16 and G | G << 16 are masked out, and Y is two pmaddwd.
struct MatrixRows {
  T y, u, v;
};
template <int kRawBpp, class W = V>
LVP_SIMD_INLINE MatrixRows ApplyMatrix(T px) {
  static_assert(kQ15UR + kQ15UG + kQ15UB == 0 && kQ15VR + kQ15VG + kQ15VB == 0, "chroma rows sum to zero");
  T diff;  // B - G | R - G, each in -255..255
  MatrixRows i;
  if constexpr (W::kByteShuffle) {
    static_assert(467 * 8 == kQ15YB && 142 * 69 == kQ15YR && 467 * 57 - 142 * 52 == kQ15YG, "Y by bytes");
    const T bgrg = W::template ShufflePixels<kRawBpp>(px, 0, 1, 2, 1);
    diff = W::MaddUbs16(bgrg, W::SetBytes4(1, -1, 1, -1));
    const T yWords = W::MaddUbs16(bgrg, W::SetBytes4(8, 57, 69, -52));  // at most 16575 and 17595
    i.y = W::template Srai32<15>(W::Madd16(yWords, W::SetPair16(467, 142)));
  } else {
    static_assert(kRawBpp == 4, "without a byte shuffle pixels come as B, G, R, X");
    const T br = W::And(px, W::Set32(0x00FF00FF));
    const T g = W::And(W::template Srli32<8>(px), W::Set32(0xFF));
    const T gg = W::Or(g, W::template Slli32<16>(g));
    diff = W::Sub16(br, gg);
    i.y = W::template Srai32<15>(
        W::Add32(W::Madd16(br, W::SetPair16(kQ15YB, kQ15YR)), W::Madd16(gg, W::SetPair16(kQ15YG, 0))));
  }
  i.u = W::template Srai32<15>(W::Madd16(diff, W::SetPair16(kQ15UB, kQ15UR)));
  i.v = W::template Srai32<15>(W::Madd16(diff, W::SetPair16(kQ15VB, kQ15VR)));
  return i;
}

// Luma less 16 and chroma less 128 (16-bit, in-lane pack order) of two vectors of pixels.
struct Encoded {
  T y, u, v;
};
template <int kRawBpp>
LVP_SIMD_INLINE Encoded EncodePixels(T px0, T px1) {
  const MatrixRows i0 = ApplyMatrix<kRawBpp>(px0), i1 = ApplyMatrix<kRawBpp>(px1);
  Encoded e;
  e.y = V::MulHrs16(V::PackLanesS32(i0.y, i1.y), V::Set16(219 * 128));
  e.u = V::MulHrs16(V::PackLanesS32(i0.u, i1.u), V::Set16(224 * 128));
  e.v = V::MulHrs16(V::PackLanesS32(i0.v, i1.v), V::Set16(224 * 128));
  return e;
}

// V::kBytes pixels of B, G, R, X from x on, as four vectors. RGB32 is loaded vector by vector:
// GCC turns a loop of loads into an array into a copy through the stack whose halves the vector
// loads then wait for.
template <int kBpp, bool kToEnd = false, class W = V>
inline void LoadPixels(const BYTE* row, int x, T px[4]) {
  if constexpr (kBpp == 4) {
    const BYTE* p = row + 4 * x;
    px[0] = W::Load(p), px[1] = W::Load(p + W::kBytes);
    px[2] = W::Load(p + 2 * W::kBytes), px[3] = W::Load(p + 3 * W::kBytes);
  } else {
    W::template LoadRgb24<kToEnd>(row + 3 * x, px);
  }
}

// V::kBytes pixels of a row from x on: luma bytes (in lane order), and chroma less 128 as
// 16-bit in two halves.
template <int kBpp, bool kToEnd, class W = V>
LVP_SIMD_INLINE void EncodeRow(const BYTE* row, int x, T* y, T u[2], T v[2]) {
  // RGB24 goes to the matrix's byte shuffles as loaded, four pixels to a lane.
  constexpr int kRawBpp = kBpp == 3 && V::kByteShuffle ? 3 : 4;
  T px[4];
  if constexpr (kRawBpp == 3)
    W::template LoadRgb24Lanes<kToEnd>(row + 3 * x, px);
  else
    LoadPixels<kBpp, kToEnd>(row, x, px);
  const Encoded e0 = EncodePixels<kRawBpp>(px[0], px[1]), e1 = EncodePixels<kRawBpp>(px[2], px[3]);
  *y = V::Add8(V::PackLanesUS16(e0.y, e1.y), V::Set8(16));
  u[0] = e0.u, u[1] = e1.u, v[0] = e0.v, v[1] = e1.v;
}

// Truncated means of horizontal pairs of 16-bit sums (of two rows: kShift 2; of one row: 1), as
// 16-bit, V::kBytes / 2 of them from the two halves, in-lane. The sums of four chroma values less
// 128 (-512..508) fit 16 bits, so the pack is exact and one 16-bit shift does for both halves.
template <int kShift>
inline T PairMeans(T lo, T hi) {
  const T ones = V::Set16(1);
  return V::template Srai16<kShift>(V::PackLanesS32(V::Madd16(lo, ones), V::Madd16(hi, ones)));
}

// U and V means (less 128) to their bytes alternating, in lane order of groups of 4 bytes.
inline T InterleaveChroma(T u, T v) {
  T lo, hi;
  V::InterleaveLanes16(u, v, &lo, &hi);
  return V::Xor(V::PackLanesS16(lo, hi), V::Set8(0x80));
}

// Luma and chroma bytes of V::kBytes pixels to YUY2 (kLumaLow) or UYVY: their groups of 4 have the
// same lane order, so do the interleaved groups of 8.
template <bool kLumaLow, class W = V>
inline void StorePacked422(BYTE* dst, T y, T uv) {
  T lo, hi;
  if (kLumaLow)
    W::InterleaveLanes8(y, uv, &lo, &hi);
  else
    W::InterleaveLanes8(uv, y, &lo, &hi);
  W::Store(dst, W::QwordsInOrder(lo));
  W::Store(dst + W::kBytes, W::QwordsInOrder(hi));
}

enum class RgbTo { I420, NV12, YUY2, UYVY };

template <RowsFn kTail, int kBpp, RgbTo kTo>
LVP_SIMD_ENTRY void RgbToYuvRows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  constexpr bool k420 = kTo == RgbTo::I420 || kTo == RgbTo::NV12;
  using LOut = typename std::conditional<kTo == RgbTo::I420, Planar420,
                                         typename std::conditional<kTo == RgbTo::NV12, SemiPlanar420, PackedYuv>::type>::type;
  RunWithTail<Rgb<kBpp>, LOut>(in, out, width, WholeSteps(width), ctx, kTail, [&](int n, auto in, auto out) {
    ForEachStep<kBpp>(n, [&](int x, auto toEnd) {
      T y, u[2], v[2];  // chroma 16-bit, per pixel
      EncodeRow<kBpp, decltype(toEnd)::value>(in.y[0], x, &y, u, v);
      if constexpr (!k420) {
        StorePacked422<kTo == RgbTo::YUY2>(out.y[0] + 2 * x, y, InterleaveChroma(PairMeans<1>(u[0], u[1]), PairMeans<1>(v[0], v[1])));
        return;
      }
      T y1, u1[2], v1[2];
      EncodeRow<kBpp, decltype(toEnd)::value>(in.y[1], x, &y1, u1, v1);
      V::Store(out.y[0] + x, V::DwordsInOrder(y));
      V::Store(out.y[1] + x, V::DwordsInOrder(y1));
      const T uMean = PairMeans<2>(V::Add16(u[0], u1[0]), V::Add16(u[1], u1[1]));
      const T vMean = PairMeans<2>(V::Add16(v[0], v1[0]), V::Add16(v[1], v1[1]));
      if (kTo == RgbTo::NV12) {
        V::Store(out.u[0] + x, V::DwordsInOrder(InterleaveChroma(uMean, vMean)));
      } else {
        const T planes = V::PlanesInOrder(V::Xor(V::PackLanesS16(uMean, vMean), V::Set8(0x80)));
        V::StoreHalf(out.u[0] + x / 2, planes);
        V::StoreHalf(out.v[0] + x / 2, V::HighHalf(planes));
      }
    });
  });
}

#if !LVP_SIMD_RGB_TO_420_ONLY
// ---------------------------------------------------------------------------------------------
// RGB to RGB
// ---------------------------------------------------------------------------------------------
// Whole steps of V::kBytes pixels, the C row for the rest.

// B, G, R, 0 (the fourth byte of each widened pixel is 0) to RGB32, and RGB32 to RGB24.
template <RowsFn kTail>
LVP_SIMD_ENTRY void RGB24ToRGB32Rows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  RunWithTail<Rgb<3>, Rgb<4>>(in, out, width, WholeSteps(width), ctx, kTail, [&](int n, auto in, auto out) {
    const BYTE* s = in.y[0];
    BYTE* d = out.y[0];
    ForEachStep<3>(n, [&](int x, auto toEnd) {
      T px[4];
      LoadPixels<3, decltype(toEnd)::value>(s, x, px);
      StoreRgb<4>(d + 4 * x, px);
    });
  });
}
template <RowsFn kTail>
LVP_SIMD_ENTRY void RGB32ToRGB24Rows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  RunWithTail<Rgb<4>, Rgb<3>>(in, out, width, WholeSteps(width), ctx, kTail, [&](int n, auto in, auto out) {
    const BYTE* s = in.y[0];
    BYTE* d = out.y[0];
    for (int x = 0; x < n; x += V::kBytes) {
      T px[4];
      LoadPixels<4>(s, x, px);
      V::StoreRgb24(d + 3 * x, px);
    }
  });
}

// (R >> 3) << 11 | (G >> 2) << 5 | B >> 3 of each pixel, assembled in the high half of its 32-bit
// lane and shifted down with its sign, so that a signed pack keeps all 16 bits.
inline T Rgb565Lanes(T p) {
  const T b = V::And(V::template Slli32<13>(p), V::Set32(0x1F << 16));
  const T g = V::And(V::template Slli32<11>(p), V::Set32(0x7E0 << 16));
  const T r = V::And(V::template Slli32<8>(p), V::Set32(static_cast<int>(0xF800u << 16)));
  return V::template Srai32<16>(V::Or(V::Or(b, g), r));
}
inline T Rgb565Words(T px0, T px1) { return V::PackS32(Rgb565Lanes(px0), Rgb565Lanes(px1)); }
template <RowsFn kTail, int kSrcBpp>
LVP_SIMD_ENTRY void RgbToRgb565Rows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  RunWithTail<Rgb<kSrcBpp>, Rgb<2>>(in, out, width, WholeSteps(width), ctx, kTail,
                                    [&](int n, auto in, auto out) {
    const BYTE* s = in.y[0];
    BYTE* d = out.y[0];
    ForEachStep<kSrcBpp>(n, [&](int x, auto toEnd) {
      T px[4];
      LoadPixels<kSrcBpp, decltype(toEnd)::value>(s, x, px);
      V::Store(d + 2 * x, Rgb565Words(px[0], px[1]));
      V::Store(d + 2 * x + V::kBytes, Rgb565Words(px[2], px[3]));
    });
  });
}

// ---------------------------------------------------------------------------------------------
// Resize rows of 8-bit components (resize_rows.h)
// ---------------------------------------------------------------------------------------------

// A scaling row takes the context's groups of 8 outputs, each read from one 16-byte window of
// the source row whose taps a byte shuffle picks (for averaging: A taps in the low half, B taps
// in the high half), two groups to a vector; the C body does the rest with the taps moved on.
// Only 16-byte vectors with a byte shuffle have these bodies.
template <RowsFn kTail, bool kAverage, class W = V>
LVP_SIMD_ENTRY void ResizeWindowRows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  const ResizeTaps& taps = *static_cast<const ResizeTaps*>(ctx);
  const BYTE* s = in.y[0];
  BYTE* d = out.y[0];
  LONG g = 0;
  if constexpr (W::kBytes == 16 && W::kByteShuffle) {
    for (; g < taps.nGroups; g += 2) {
      const T x0 = W::Load(s + taps.groupBase[g]), x1 = W::Load(s + taps.groupBase[g + 1]);
      if constexpr (kAverage) {
        const T r0 = W::Shuffle8(x0, W::Load(taps.groupMask + 16 * g));
        const T r1 = W::Shuffle8(x1, W::Load(taps.groupMask + 16 * (g + 1)));
        W::Store(d + 8 * g, MeanDown8(W::LowHalves(r0, r1), W::HighHalves(r0, r1)));
      } else {
        const T r0 = W::Shuffle8(x0, W::LoadHalf(taps.groupMask + 16 * g));
        const T r1 = W::Shuffle8(x1, W::LoadHalf(taps.groupMask + 16 * (g + 1)));
        W::Store(d + 8 * g, W::LowHalves(r0, r1));
      }
    }
  }
  if (8 * g < width) {
    const ResizeTaps rest = taps.From(8 * g);
    RowsOut restOut = out;
    restOut.y[0] = d + 8 * g;
    kTail(in, restOut, width - 8 * g, &rest);
  }
}

// The floor average of two scaled lines, byte by byte (width counts bytes).
template <RowsFn kTail>
LVP_SIMD_ENTRY void AverageLinesRows(const RowsIn& in, const RowsOut& out, int width, const void* ctx) {
  RunWithTail<Rgb<1>, Rgb<1>>(in, out, width, WholeSteps(width), ctx, kTail, [&](int n, auto in, auto out) {
    const BYTE *a = in.y[0], *b = in.y[1];
    BYTE* d = out.y[0];
    for (int x = 0; x < n; x += V::kBytes) V::Store(d + x, MeanDown8(V::Load(a + x), V::Load(b + x)));
  });
}

#endif  // !LVP_SIMD_RGB_TO_420_ONLY

// ---------------------------------------------------------------------------------------------
// The fill list
// ---------------------------------------------------------------------------------------------

// The bodies of this instruction set by slot: BIND(slot, when, body, parameters...). Each body
// gets the C body of its slot as its tail, here and nowhere else. when:
//   Always
//   EightPixel   at processor levels other than 0, where RGB24 output follows the eight-pixel
//                formula (the tail is the slot's eight-pixel model); level 0 keeps the scalar
//                formula, which has no SIMD body
//   ByteShuffle  three-byte pixels, which without a byte shuffle would go through a buffer
//                pixel by pixel, no faster than the C rows
//   Windows16    16-byte vectors with a byte shuffle (the resizer's window groups)
// The RGB to 4:2:0 rows, all that a file with LVP_SIMD_RGB_TO_420_ONLY has.
#define LVP_SIMD_RGB_TO_420_ROWS(BIND)                          \
  BIND(RGB32ToI420, Always, RgbToYuvRows, 4, RgbTo::I420)       \
  BIND(RGB32ToNV12, Always, RgbToYuvRows, 4, RgbTo::NV12)       \
  BIND(RGB24ToI420, Always, RgbToYuvRows, 3, RgbTo::I420)       \
  BIND(RGB24ToNV12, Always, RgbToYuvRows, 3, RgbTo::NV12)
#define LVP_SIMD_ROWS(BIND)                                     \
  BIND(YUY2ToI420, Always, PackedToPlanarRows, true, false)     \
  BIND(YUY2ToNV12, Always, PackedToPlanarRows, true, true)      \
  BIND(YUY2ToY, Always, PackedToLumaRows, true)                 \
  BIND(UYVYToNV12, Always, PackedToPlanarRows, false, true)     \
  BIND(YUY2ToUYVY, Always, SwapPackedRows)                      \
  BIND(UYVYToYUY2, Always, SwapPackedRows)                      \
  BIND(NV12ToI420, Always, NV12ToI420Rows)                      \
  BIND(I420ToNV12, Always, PlanarToRows, PlanarTo::NV12)        \
  BIND(I420ToYUY2, Always, PlanarToRows, PlanarTo::YUY2)        \
  BIND(I420ToUYVY, Always, PlanarToRows, PlanarTo::UYVY)        \
  BIND(I420ToRGB32, Always, PlanarToRgbRows, 4)                 \
  BIND(YUY2ToRGB32, Always, PackedToRgbRows, true, 4)           \
  BIND(UYVYToRGB32, Always, PackedToRgbRows, false, 4)          \
  BIND(I420ToRGB565, Always, I420ToRgb565Rows)                  \
  BIND(YUY2ToRGB565, Always, PackedToRgb565Rows, true)          \
  BIND(UYVYToRGB565, Always, PackedToRgb565Rows, false)         \
  BIND(I420ToRGB24, EightPixel, PlanarToRgbRows, 3)             \
  BIND(YUY2ToRGB24, EightPixel, PackedToRgbRows, true, 3)       \
  BIND(UYVYToRGB24, EightPixel, PackedToRgbRows, false, 3)      \
  BIND(RGB32ToRGB565, Always, RgbToRgb565Rows, 4)               \
  BIND(RGB24ToRGB32, ByteShuffle, RGB24ToRGB32Rows)             \
  BIND(RGB32ToRGB24, ByteShuffle, RGB32ToRGB24Rows)             \
  BIND(RGB24ToRGB565, ByteShuffle, RgbToRgb565Rows, 3)          \
  BIND(RGB32ToYUY2, Always, RgbToYuvRows, 4, RgbTo::YUY2)       \
  BIND(RGB32ToUYVY, Always, RgbToYuvRows, 4, RgbTo::UYVY)       \
  BIND(RGB24ToYUY2, Always, RgbToYuvRows, 3, RgbTo::YUY2)       \
  BIND(RGB24ToUYVY, Always, RgbToYuvRows, 3, RgbTo::UYVY)       \
  LVP_SIMD_RGB_TO_420_ROWS(BIND)                                \
  BIND(ResizePoint8, Windows16, ResizeWindowRows, false)        \
  BIND(ResizeAverage8, Windows16, ResizeWindowRows, true)       \
  BIND(AverageLines8, Always, AverageLinesRows)

inline void FillRows(lvp_kernel::RowTable* t, int processorLevel) {
  [[maybe_unused]] const bool eightPixel = processorLevel != 0;
  [[maybe_unused]] const bool byteShuffle = V::kByteShuffle;
  [[maybe_unused]] const bool windows16 = V::kBytes == 16 && V::kByteShuffle;
#define LVP_WHEN_Always true
#define LVP_WHEN_EightPixel eightPixel
#define LVP_WHEN_ByteShuffle byteShuffle
#define LVP_WHEN_Windows16 windows16
#define LVP_TAIL_Always(slot) slot##Row_C
#define LVP_TAIL_EightPixel(slot) slot##EightRow_C
#define LVP_TAIL_ByteShuffle(slot) slot##Row_C
#define LVP_TAIL_Windows16(slot) slot##Row_C
#define LVP_BIND(slot, when, body, ...) \
  if (LVP_WHEN_##when) t->slot##Row = &body<LVP_TAIL_##when(slot), ##__VA_ARGS__>;
#if LVP_SIMD_RGB_TO_420_ONLY
  LVP_SIMD_RGB_TO_420_ROWS(LVP_BIND)
#else
  LVP_SIMD_ROWS(LVP_BIND)
#endif
#undef LVP_BIND
#undef LVP_TAIL_Windows16
#undef LVP_TAIL_ByteShuffle
#undef LVP_TAIL_EightPixel
#undef LVP_TAIL_Always
#undef LVP_WHEN_Windows16
#undef LVP_WHEN_ByteShuffle
#undef LVP_WHEN_EightPixel
#undef LVP_WHEN_Always
}
#undef LVP_SIMD_ROWS
#undef LVP_SIMD_RGB_TO_420_ROWS
