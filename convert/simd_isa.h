// Common head of the simd_<isa>.cpp files: what their bodies use, included before each file
// switches its instruction set, and the entry attribute of a row body.
#pragma once
#include <cstring>
#include <type_traits>

#include "convert/yuv_rows.h"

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

// The fills of each instruction set's bodies (row_dispatch.cpp calls them).
void FillYuvRowTableSSE2(yuv::YuvRowTable* table, int processorLevel);
void FillYuvRowTableSSSE3(yuv::YuvRowTable* table, int processorLevel);
void FillYuvRowTableAVX2(yuv::YuvRowTable* table, int processorLevel);
