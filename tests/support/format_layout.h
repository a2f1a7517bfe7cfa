// Buffer geometry of test images, derived from the format list: the minimum stride of a row and
// the bytes a frame occupies (luma rows plus, for planar formats, their chroma planes).
#pragma once
#include <windows.h>

#include <cstddef>

#include "convert/format_list.h"

namespace lvp_test {

// The stride of a row of `width` pixels without padding (DWORD-aligned where the format is).
LONG MinimumStride(VideoFormatId id, LONG width);

// Bytes of a frame of `rows` buffer rows whose first plane has rows |stride| bytes apart; the
// 4:2:0-style formats (YVU9 too) add their chroma planes after the luma plane.
size_t FrameBytes(VideoFormatId id, LONG stride, LONG rows);

}  // namespace lvp_test
