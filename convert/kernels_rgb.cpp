// RGB to RGB, RGB to palettes and gray, and the row copy of identity conversions.
#include "convert/kernels_rgb.h"

#include <cstring>

#include "convert/kernel_common.h"
#include "convert/row_table.h"

using namespace lvp_kernel;

LVP_KERNEL_DEFINITION(CopyRows) {
  if (height <= 0) return S_OK;
  const long long srcBytes = srcStride < 0 ? -static_cast<long long>(srcStride) : srcStride;
  const long long dstBytes = dstStride < 0 ? -static_cast<long long>(dstStride) : dstStride;
  if (srcStride == dstStride) {
    // Equal strides: the frame is one block, starting at its lowest row in memory.
    const LONG first = srcStride < 0 ? height - 1 : 0;
    CopyBlock(RowAt(dst, dstStride, first), RowAt(src, srcStride, first), static_cast<size_t>(srcBytes * height));
    return S_OK;
  }
  const size_t rowBytes = static_cast<size_t>(srcBytes < dstBytes ? srcBytes : dstBytes);
  for (LONG y = 0; y < height; ++y) memcpy(RowAt(dst, dstStride, y), RowAt(src, srcStride, y), rowBytes);
  return S_OK;
}

// The C bodies of the row slots: copy B, G, R and set the fourth byte to 0; drop the fourth
// byte; pack to RGB565.
#define LVP_PIXEL_ROW_C(slot, reader, writer)                                         \
  void slot##Row_C(const RowsIn& in, const RowsOut& out, int width, const void*) { \
    ConvertPixelRow(reader, writer, in.y[0], out.y[0], width, nullptr);              \
  }
LVP_PIXEL_ROW_C(RGB24ToRGB32, ReadRgb24{}, WriteRgb32{0})
LVP_PIXEL_ROW_C(RGB32ToRGB24, ReadRgb32{}, WriteRgb24{})
LVP_PIXEL_ROW_C(RGB32ToRGB565, ReadRgb32{}, WriteRgb565{})
LVP_PIXEL_ROW_C(RGB24ToRGB565, ReadRgb24{}, WriteRgb565{})
#undef LVP_PIXEL_ROW_C

// Kernels over a row slot of the process's row table (the C row, or a SIMD body of it).
#define LVP_ROW_KERNEL(name, srcBytesPerPixel, dstBytesPerPixel)                                             \
  LVP_KERNEL_DEFINITION(name) {                                                                              \
    WalkPixelRows(GetRowTable().name##Row, src, srcStride, srcBytesPerPixel, dst, dstStride, dstBytesPerPixel, \
                  width, height);                                                                            \
    return S_OK;                                                                                             \
  }
LVP_RGB_PIXEL_ROW_SLOTS(LVP_ROW_KERNEL)
#undef LVP_ROW_KERNEL

LVP_PIXEL_KERNEL(RGB32ToRGB555, ReadRgb32{}, WriteRgb555{})
LVP_PIXEL_KERNEL(RGB32ToPalette8, ReadRgb32{}, WritePalette8{})
LVP_PIXEL_KERNEL(RGB32ToGray8, ReadRgb32{}, WriteGray8{})
LVP_PIXEL_KERNEL(RGB32ToPalette4, ReadRgb32{}, WritePalette4{})
LVP_PIXEL_KERNEL(RGB32ToGray4, ReadRgb32{}, WriteGray4{})
LVP_PIXEL_KERNEL(RGB32ToGray1, ReadRgb32{}, WriteGray1{})

LVP_PIXEL_KERNEL(RGB24ToRGB555, ReadRgb24{}, WriteRgb555{})
LVP_PIXEL_KERNEL(RGB24ToPalette8, ReadRgb24{}, WritePalette8{})
LVP_PIXEL_KERNEL(RGB24ToGray8, ReadRgb24{}, WriteGray8{})
LVP_PIXEL_KERNEL(RGB24ToPalette4, ReadRgb24{}, WritePalette4{})
LVP_PIXEL_KERNEL(RGB24ToGray4, ReadRgb24{}, WriteGray4{})
LVP_PIXEL_KERNEL(RGB24ToGray1, ReadRgb24{}, WriteGray1{})

// 16-bit RGB repacks through the expanded components, which drops or zero-fills the low bits.
LVP_PIXEL_KERNEL(RGB565ToRGB24, ReadRgb565{}, WriteRgb24{})
LVP_PIXEL_KERNEL(RGB565ToRGB32, ReadRgb565{}, WriteRgb32{255})
LVP_PIXEL_KERNEL(RGB565ToRGB555, ReadRgb565{}, WriteRgb555{})
LVP_PIXEL_KERNEL(RGB565ToPalette8, ReadRgb565{}, WritePalette8{})
LVP_PIXEL_KERNEL(RGB565ToGray8, ReadRgb565{}, WriteGray8{})

LVP_PIXEL_KERNEL(RGB555ToRGB24, ReadRgb555{}, WriteRgb24{})
LVP_PIXEL_KERNEL(RGB555ToRGB32, ReadRgb555{}, WriteRgb32{255})
LVP_PIXEL_KERNEL(RGB555ToRGB565, ReadRgb555{}, WriteRgb565{})
LVP_PIXEL_KERNEL(RGB555ToPalette8, ReadRgb555{}, WritePalette8{})
LVP_PIXEL_KERNEL(RGB555ToGray8, ReadRgb555{}, WriteGray8{})
