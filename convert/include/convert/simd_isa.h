// Common head of the simd_<isa>.cpp files: what their bodies use, included before each file
// switches its instruction set, and the entry attribute of a row body.
#pragma once
#include <cstring>
#include <type_traits>

#include "convert/row_table.h"

#if defined(__i386__) || defined(__x86_64__)
#define LVP_SIMD_X86 1
#include <immintrin.h>
// 32-bit Windows callers may enter with a stack aligned to 4 bytes only.
#if defined(__i386__)
#define LVP_SIMD_ENTRY __attribute__((force_align_arg_pointer))
#else
#define LVP_SIMD_ENTRY
#endif
#else
#define LVP_SIMD_X86 0
#endif

// For the large helpers of a row body, which GCC would otherwise call, passing every vector
// through memory.
#define LVP_SIMD_INLINE inline __attribute__((always_inline))

// Compiles the functions between LVP_SIMD_TARGET_PUSH("isa") and LVP_SIMD_TARGET_POP() for that
// instruction set, leaving the rest of the file at the target's baseline. GCC switches by pragma;
// Clang ignores that pragma and takes the target attribute on every function of the region.
#define LVP_SIMD_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define LVP_SIMD_TARGET_PUSH(isa) \
  LVP_SIMD_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define LVP_SIMD_TARGET_POP() LVP_SIMD_PRAGMA(clang attribute pop)
#else
#define LVP_SIMD_TARGET_PUSH(isa) LVP_SIMD_PRAGMA(GCC push_options) LVP_SIMD_PRAGMA(GCC target(isa))
#define LVP_SIMD_TARGET_POP() LVP_SIMD_PRAGMA(GCC pop_options)
#endif

// Byte shuffle indices that take 16 pixels of one channel (c: 0 B, 1 G, 2 R) to their bytes in
// 16-byte chunk k of the 48 bytes of their B, G, R pixels (-1: a byte of another channel), for
// each of the row bodies' 128-bit lanes.
struct Bgr24Indices {
  alignas(32) int8_t at[3][3][32];  // [k][c][byte]
};
constexpr Bgr24Indices MakeBgr24Indices() {
  Bgr24Indices m{};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < 32; ++j) {
        const int p = 16 * k + j % 16;
        m.at[k][c][j] = static_cast<int8_t>(p % 3 == c ? p / 3 : -1);
      }
  return m;
}
inline constexpr Bgr24Indices kBgr24Indices = MakeBgr24Indices();

// The fills of each instruction set's bodies (row_dispatch.cpp calls them).
void FillRowTableSSE2(lvp_kernel::RowTable* table, int processorLevel);
void FillRowTableSSSE3(lvp_kernel::RowTable* table, int processorLevel);
void FillRowTableAVX2(lvp_kernel::RowTable* table, int processorLevel);
void FillRowTableAVX512(lvp_kernel::RowTable* table, int processorLevel);
