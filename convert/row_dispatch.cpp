#include "convert/row_dispatch.h"

#include "convert/cpu_features.h"
#include "convert/simd_isa.h"

void FillRowTableFast(lvp_kernel::RowTable* table, uint32_t cpuFeatures, int processorLevel) {
#if LVP_SIMD_X86
  // Each level fills every slot it has, so the last one the processor has wins.
  if (cpuFeatures & kCpuHasSSE2) FillRowTableSSE2(table, processorLevel);
  if ((cpuFeatures & kCpuHasSSE2) && (cpuFeatures & kCpuHasSSSE3)) FillRowTableSSSE3(table, processorLevel);
  if (cpuFeatures & kCpuHasAVX2) FillRowTableAVX2(table, processorLevel);
  if ((cpuFeatures & kCpuHasAVX2) && (cpuFeatures & kCpuHasAVX512)) FillRowTableAVX512(table, processorLevel);
#else
  (void)table, (void)cpuFeatures, (void)processorLevel;
#endif
}
