// SSE2 row bodies of the YUV row table (simd_rows_impl.h over 128-bit vectors). The file is
// compiled for the target's baseline; only these functions use SSE2, and row_dispatch.cpp
// installs them when the processor has it (32-bit Windows processors need not).
#include "convert/simd_isa.h"

#if LVP_SIMD_X86
LVP_SIMD_TARGET_PUSH("sse2")
namespace yuv::simd_sse2 {
#define LVP_SIMD_PSHUFB 0
#include "convert/simd_v128.h"
#include "convert/simd_rows_impl.h"
#undef LVP_SIMD_PSHUFB
}  // namespace yuv::simd_sse2
LVP_SIMD_TARGET_POP()

void FillRowTableSSE2(lvp_kernel::RowTable* table, int processorLevel) {
  yuv::simd_sse2::FillRows(table, processorLevel);
}
#endif
