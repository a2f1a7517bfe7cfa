// Kernels between RGB, palette and grayscale formats, the extended grayscale formats, and the
// row copy of identity conversions. Each has the PFN_CONVERT contract of convert/kernel.h.
// 32-bit outputs are written the same way for RGB32 and ARGB32, so one kernel serves both, and
// an RGB32 kernel reads ARGB32 (the fourth byte is ignored). Gray8 kernels serve Y800 too.
#pragma once
#include <cstdint>
#include <type_traits>

#include "convert/kernel.h"
#include "convert/kernel_common.h"

using ConvertKernel = std::remove_pointer_t<PFN_CONVERT>;

// Identity conversions of packed formats: copies height rows of the shorter stride, or the
// whole block at once when both strides are equal. The width is not used.
ConvertKernel CopyRows;

// RGB sources (convert/kernels_rgb.cpp).
ConvertKernel RGB32ToRGB24, RGB32ToRGB565, RGB32ToRGB555, RGB32ToPalette8, RGB32ToGray8, RGB32ToPalette4,
    RGB32ToGray4, RGB32ToGray1;
ConvertKernel RGB24ToRGB32, RGB24ToRGB565, RGB24ToRGB555, RGB24ToPalette8, RGB24ToGray8, RGB24ToPalette4,
    RGB24ToGray4, RGB24ToGray1;
ConvertKernel RGB565ToRGB24, RGB565ToRGB32, RGB565ToRGB555, RGB565ToPalette8, RGB565ToGray8;
ConvertKernel RGB555ToRGB24, RGB555ToRGB32, RGB555ToRGB565, RGB555ToPalette8, RGB555ToGray8;

// Palette and gray sources (convert/kernels_gray.cpp). Palette sources use the stage's colour
// table (parameter kind 3) and read indices as gray levels without one.
ConvertKernel Palette8ToRGB24, Palette8ToRGB32, Palette8ToRGB565, Palette8ToRGB555, Palette8ToGray8;
ConvertKernel Gray8ToRGB24, Gray8ToRGB32, Gray8ToRGB565, Gray8ToRGB555, Gray8ToGray4, Gray8ToGray1;
ConvertKernel Palette4ToRGB24, Palette4ToRGB32, Palette4ToRGB565, Palette4ToRGB555, Palette4ToGray8,
    Palette4ToGray4;
ConvertKernel Gray4ToGray8, Gray4ToRGB24, Gray4ToRGB32, Gray4ToRGB565, Gray4ToRGB555, Gray4ToGray1;
ConvertKernel Palette1ToRGB24, Palette1ToRGB32, Palette1ToPalette4, Palette1ToPalette8;
ConvertKernel Gray1ToGray8, Gray1ToGray4, Gray1ToRGB24, Gray1ToRGB32;

// Extended grayscale sources; they read the significant-bit window and the look-up table of the
// input format block (parameter kind 4) when its header carries them.
ConvertKernel XGRY16ToGray8, XGRY16ToRGB24, XGRY16ToRGB32, XGRY16ToXGRY12;
ConvertKernel XGRY12ToGray8, XGRY12ToRGB24, XGRY12ToRGB32, XGRY12ToXGRY16;

// RGB to RGB rows of independent pixels, which the kernels of the same names reach through the
// row table (row_table.h): X(slot, source bytes per pixel, destination bytes). Their C bodies
// convert one row, in.y[0] to out.y[0].
#define LVP_RGB_PIXEL_ROW_SLOTS(X) \
  X(RGB24ToRGB32, 3, 4) X(RGB32ToRGB24, 4, 3) X(RGB32ToRGB565, 4, 2) X(RGB24ToRGB565, 3, 2)
#define LVP_DECLARE_ROW_C(slot, ...) \
  void slot##Row_C(const lvp_kernel::RowsIn& in, const lvp_kernel::RowsOut& out, int width, const void*);
LVP_RGB_PIXEL_ROW_SLOTS(LVP_DECLARE_ROW_C)
#undef LVP_DECLARE_ROW_C
