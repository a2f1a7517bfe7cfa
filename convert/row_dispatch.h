// The fast row bodies of the YUV row table. FillYuvRowTableFast replaces the C bodies of the
// slots it has fast bodies for, by the best instruction set in `cpuFeatures` (CpuFeature bits);
// every replacement is bit-exact to the C body it replaces. The YUV row table calls it once per
// fill, after the C bodies are in place; tests call it with masks of their choice.
#pragma once
#include <cstdint>

#include "convert/yuv_rows.h"

void FillYuvRowTableFast(yuv::YuvRowTable* table, uint32_t cpuFeatures, int processorLevel);
