// The resizer's rows of 8-bit components, which reach their bodies through the row table
// (row_table.h) like the conversion rows: a scaling row reads source row in.y[0] through the
// context's taps (ctx: ResizeTaps) and writes out.y[0]; a line row writes the floor average of
// two scaled lines, in.y[0] and in.y[1], to out.y[0]. Bytes are the units: an RGB24 or RGB32
// pixel is three or four outputs, each with a tap of its own.
#pragma once
#include <windows.h>

#include <cstdint>

#include "convert/kernel_common.h"

// Per output: the source tap and the tap to average with (= tap A for none). Groups of 8
// outputs whose taps lie in one 16-byte window of the source let a byte shuffle do a group
// at a time; nGroups is an even count of such leading groups (0 for the C bodies' contexts).
struct ResizeTaps {
  const int32_t* a;
  const int32_t* b;
  const int32_t* groupBase;  // per group: byte offset of its window
  const BYTE* groupMask;     // per group: 8 shuffle indices for tap A, then 8 for tap B
  LONG nGroups;
  // The taps of the outputs from k on, for the body that finishes a row at output k.
  ResizeTaps From(LONG k) const { return {a + k, b + k, groupBase, groupMask, 0}; }
};

// The row table's slots for the resizer: X(slot).
#define LVP_RESIZE_ROW_SLOTS(X) X(ResizePoint8) X(ResizeAverage8) X(AverageLines8)

// The C bodies: output k is source byte a[k]; the floor average of bytes a[k] and b[k]; the floor
// average of the lines' bytes (width: bytes).
void ResizePoint8Row_C(const lvp_kernel::RowsIn& in, const lvp_kernel::RowsOut& out, int width, const void* taps);
void ResizeAverage8Row_C(const lvp_kernel::RowsIn& in, const lvp_kernel::RowsOut& out, int width, const void* taps);
void AverageLines8Row_C(const lvp_kernel::RowsIn& in, const lvp_kernel::RowsOut& out, int width, const void*);
