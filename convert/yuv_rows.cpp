#include "convert/yuv_rows.h"

#include <atomic>
#include <mutex>

#include "convert/cpu_features.h"
#include "convert/kernels_rgb.h"
#include "convert/row_dispatch.h"

namespace yuv {

void BuildYuvToRgb16Table(bool is565, uint16_t* table) {
  const int yBits = is565 ? 6 : 5;
  const int count = 1 << (yBits + 10);
  for (int i = 0; i < count; ++i) {
    // Widen each field to 8 bits by repeating its top bits.
    const int y6 = i >> 10, u5 = (i >> 5) & 31, v5 = i & 31;
    const int y = is565 ? (y6 << 2 | y6 >> 4) : (y6 << 3 | y6 >> 2);
    const int u = u5 << 3 | u5 >> 2, v = v5 << 3 | v5 >> 2;
    const int r = Clamp255((1192 * y + 1634 * v - 228224) >> 10);
    const int g = Clamp255((1192 * y - 400 * u - 833 * v + 138752) >> 10);
    const int b = Clamp255((1192 * y + 2066 * u - 283520) >> 10);
    table[i] = static_cast<uint16_t>(is565 ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
                                           : (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
  }
}

void FillYuvRowTable(YuvRowTable* table, uint32_t cpuFeatures, int processorLevel) {
#define LVP_FILL_C(slot, ...) table->slot##Row = slot##Row_C;
  LVP_YUV_ROW_SLOTS(LVP_FILL_C)
  LVP_YUV_RGB_ROW_SLOTS(LVP_FILL_C)
#undef LVP_FILL_C
#define LVP_FILL_C(slot, ...) table->slot##Row = &::slot##Row_C;
  LVP_RGB_PIXEL_ROW_SLOTS(LVP_FILL_C)
#undef LVP_FILL_C
  // At processor level 0 RGB24 output uses the scalar formula, at any other level the
  // eight-pixel one.
#define LVP_FILL_RGB24(slot, S) table->slot##Row = processorLevel == 0 ? slot##Row_C : slot##EightRow_C;
  LVP_YUV_RGB24_ROW_SLOTS(LVP_FILL_RGB24)
#undef LVP_FILL_RGB24
  // Then the SIMD bodies the processor can run, each bit-exact to the body it replaces.
  FillYuvRowTableFast(table, cpuFeatures, processorLevel);
}

const YuvRowTable& GetYuvRowTable() {
  static YuvRowTable s_table;
  static std::atomic<int> s_filledFor{-1};
  static std::mutex s_lock;
  const int generation = GetCpuFeatureGeneration();
  if (s_filledFor.load(std::memory_order_acquire) != generation) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_filledFor.load(std::memory_order_relaxed) != generation) {
      FillYuvRowTable(&s_table, GetCpuFeatureMask(), GetProcessorLevel());
      s_filledFor.store(generation, std::memory_order_release);
    }
  }
  return s_table;
}

}  // namespace yuv
