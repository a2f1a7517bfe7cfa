#include "convert/row_table.h"

#include <atomic>
#include <mutex>

#include "convert/cpu_features.h"
#include "convert/row_dispatch.h"

namespace lvp_kernel {

void FillRowTable(RowTable* table, uint32_t cpuFeatures, int processorLevel) {
#define LVP_FILL_C(slot, ...) table->slot##Row = yuv::slot##Row_C;
  LVP_YUV_ROW_SLOTS(LVP_FILL_C)
  LVP_YUV_RGB_ROW_SLOTS(LVP_FILL_C)
#undef LVP_FILL_C
  // At processor level 0 RGB24 output uses the scalar formula, at any other level the
  // eight-pixel one.
#define LVP_FILL_RGB24(slot, S) table->slot##Row = processorLevel == 0 ? yuv::slot##Row_C : yuv::slot##EightRow_C;
  LVP_YUV_RGB24_ROW_SLOTS(LVP_FILL_RGB24)
#undef LVP_FILL_RGB24
#define LVP_FILL_C(slot, ...) table->slot##Row = &::slot##Row_C;
  LVP_RGB_PIXEL_ROW_SLOTS(LVP_FILL_C)
  LVP_RESIZE_ROW_SLOTS(LVP_FILL_C)
#undef LVP_FILL_C
  // Then the SIMD bodies the processor can run, each bit-exact to the body it replaces.
  FillRowTableFast(table, cpuFeatures, processorLevel);
}

const RowTable& GetRowTable() {
  static RowTable s_table;
  static std::atomic<int> s_filledFor{-1};
  static std::mutex s_lock;
  const int generation = GetCpuFeatureGeneration();
  if (s_filledFor.load(std::memory_order_acquire) != generation) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_filledFor.load(std::memory_order_relaxed) != generation) {
      FillRowTable(&s_table, GetCpuFeatureMask(), GetProcessorLevel());
      s_filledFor.store(generation, std::memory_order_release);
    }
  }
  return s_table;
}

}  // namespace lvp_kernel
