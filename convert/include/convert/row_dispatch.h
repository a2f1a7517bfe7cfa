// The fast row bodies of the row table. FillRowTableFast replaces the C bodies of the slots it
// has fast bodies for, by the best instruction set in `cpuFeatures` (CpuFeature bits); every
// replacement is bit-exact to the C body it replaces. FillRowTable calls it once per fill,
// after the C bodies are in place; tests call it with masks of their choice.
#pragma once
#include <cstdint>

#include "convert/row_table.h"

void FillRowTableFast(lvp_kernel::RowTable* table, uint32_t cpuFeatures, int processorLevel);
