// The process-wide row table: the one place where row bodies are chosen. The frequent YUV rows,
// the RGB rows of independent pixels and the resizer's 8-bit rows reach their bodies through
// its slots. FillRowTable puts the C reference in every slot and then lets FillRowTableFast
// (row_dispatch.h) replace slots by the SIMD bodies the processor has; each of those handles any
// width its callers pass and is bit-exact to the C body of its slot.
#pragma once
#include <cstdint>

#include "convert/kernel_common.h"
#include "convert/kernels_rgb.h"  // LVP_RGB_PIXEL_ROW_SLOTS
#include "convert/resize_rows.h"  // LVP_RESIZE_ROW_SLOTS
#include "convert/yuv_rows.h"     // LVP_YUV_ROW_SLOTS, LVP_YUV_RGB_ROW_SLOTS, LVP_YUV_RGB24_ROW_SLOTS

namespace lvp_kernel {

struct RowTable {
#define LVP_ROW_SLOT(slot, ...) RowsFn slot##Row;
  LVP_YUV_ROW_SLOTS(LVP_ROW_SLOT)
  LVP_YUV_RGB_ROW_SLOTS(LVP_ROW_SLOT)
  LVP_YUV_RGB24_ROW_SLOTS(LVP_ROW_SLOT)
  LVP_RGB_PIXEL_ROW_SLOTS(LVP_ROW_SLOT)
  LVP_RESIZE_ROW_SLOTS(LVP_ROW_SLOT)
#undef LVP_ROW_SLOT
};

// Fills a table for the given CpuFeature mask and processor level (tests build tables for
// feature sets of their choice with it).
void FillRowTable(RowTable* table, uint32_t cpuFeatures, int processorLevel);

// The process's table, filled from GetCpuFeatureMask and GetProcessorLevel on first use (and
// again after a testing override changed them).
const RowTable& GetRowTable();

}  // namespace lvp_kernel
