// SSSE3 row bodies: the SSE2 ones with byte shuffles for three-byte RGB pixels.
#include "convert/simd_isa.h"

#if LVP_SIMD_X86
LVP_SIMD_TARGET_PUSH("ssse3")
namespace yuv::simd_ssse3 {
#define LVP_SIMD_PSHUFB 1
#include "convert/simd_v128.h"
#include "convert/simd_rows_impl.h"
#undef LVP_SIMD_PSHUFB
}  // namespace yuv::simd_ssse3
LVP_SIMD_TARGET_POP()

void FillRowTableSSSE3(lvp_kernel::RowTable* table, int processorLevel) {
  yuv::simd_ssse3::FillRows(table, processorLevel);
}
#endif
