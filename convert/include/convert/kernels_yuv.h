// The kernels of the conversion table that read or write a YUV format. Each has the PFN_CONVERT
// signature and is named <Source>To<Destination> after format_list.h. Sources share kernels:
// IYUV uses the I420 kernels, ARGB32 the RGB32 ones and Y800 the Gray8 ones; destinations IYUV,
// ARGB32 and Y800 use the kernels of I420, RGB32 and Gray8 (same bytes). YV12 sources have their
// own kernels (the chroma planes exchanged).
//
// Kernels convert whole groups only (pixel pairs for 4:2:2, four or eight pixels for 4:1:1, six for
// V210 output, 2 x 2 blocks for 4:2:0, 4 x 4 for YVU9); destination pixels outside the last whole
// group keep their contents. Planar sides need rows >= height, else E_INVALIDARG.
#pragma once
#include "convert/kernel.h"

// The kernel lists, one X(name) per kernel, by family (and by the file that implements it).

// kernels_yuv_pack.cpp: planar copies and plane exchanges, repacking and chroma resampling.
// I420ToI420 serves I420 and IYUV in both directions and YV12 to itself (the same planes in the
// same places); I420ToYV12 exchanges the chroma planes while copying, which serves YV12 to I420
// and IYUV too. I420ToGray8 serves YV12, whose luma plane is the same.
#define LVP_YUV_PACK_KERNELS(X) \
  X(I420ToI420) X(I420ToYV12) X(I420ToNV12) X(I420ToYUY2) \
  X(I420ToUYVY) X(I420ToYVYU) X(I420ToIUYV) X(I420ToIYU2) \
  X(I420ToIYU1) X(I420ToY41P) X(I420ToIY41) X(I420ToYVU9) \
  X(YV12ToNV12) X(YV12ToYUY2) \
  X(YV12ToUYVY) X(YV12ToYVYU) X(YV12ToIUYV) X(YV12ToIYU2) \
  X(YV12ToIYU1) X(YV12ToY41P) X(YV12ToIY41) X(YV12ToYVU9) \
  X(YUY2ToUYVY) X(YUY2ToYVYU) X(YUY2ToIUYV) X(YUY2ToIYU2) \
  X(YUY2ToI420) X(YUY2ToYV12) X(YUY2ToNV12) X(YUY2ToY41P) \
  X(YUY2ToIY41) X(YUY2ToIYU1) X(YUY2ToYVU9) X(YVYUToYUY2) \
  X(YVYUToUYVY) X(YVYUToIYU2) X(YVYUToY41P) X(YVYUToYVU9) \
  X(UYVYToIUYV) X(UYVYToYUY2) X(UYVYToYVYU) X(UYVYToIYU2) \
  X(UYVYToNV12) X(UYVYToY41P) X(UYVYToYVU9) X(IYU2ToYUY2) \
  X(IYU2ToUYVY) X(IYU2ToIUYV) X(IYU2ToYVYU) X(IYU2ToYV12) \
  X(IYU2ToI420) X(IYU2ToNV12) X(IYU2ToY41P) X(IYU2ToYVU9) \
  X(IYU2ToIYU1) X(IYU2ToIY41) X(YVU9ToYVU9) X(YVU9ToYUY2) \
  X(YVU9ToUYVY) X(YVU9ToYVYU) X(YVU9ToY41P) X(YVU9ToIYU2) \
  X(Y41PToIY41) X(Y41PToYUY2) X(Y41PToYVYU) X(Y41PToUYVY) \
  X(Y41PToIYU2) X(Y41PToYVU9) X(IYU1ToIYU2) X(IYU1ToYUY2) \
  X(IY41ToYUY2) X(IY41ToY41P) X(IY41ToIYU2) X(IUYVToYUY2) \
  X(IUYVToIYU2) X(NV12ToNV12) X(NV12ToYV12) X(NV12ToI420) \
  X(NV12ToIYU2) \

// kernels_yuv_rgb.cpp: YUV to RGB24, RGB32 (also ARGB32), RGB565 and RGB555. The 565/555 kernels
// keep their look-up table in the stage's parameter block (kinds 1 and 2) and fail with
// E_OUTOFMEMORY when it cannot be built, E_POINTER without a parameter block.
#define LVP_YUV_RGB_KERNELS(X) \
  X(I420ToRGB32) X(I420ToRGB24) X(I420ToRGB565) X(I420ToRGB555) \
  X(YV12ToRGB32) X(YV12ToRGB24) X(YV12ToRGB565) X(YV12ToRGB555) \
  X(YUY2ToRGB24) X(YUY2ToRGB32) X(YUY2ToRGB565) X(YUY2ToRGB555) \
  X(YVYUToRGB24) X(YVYUToRGB32) X(YVYUToRGB565) X(YVYUToRGB555) \
  X(UYVYToRGB24) X(UYVYToRGB32) X(UYVYToRGB565) X(UYVYToRGB555) \
  X(IYU2ToRGB24) X(IYU2ToRGB32) X(IYU2ToRGB565) X(IYU2ToRGB555) \
  X(YVU9ToRGB24) X(YVU9ToRGB32) X(YVU9ToRGB565) X(YVU9ToRGB555) \
  X(Y41PToRGB24) X(Y41PToRGB32) X(Y41PToRGB565) X(Y41PToRGB555) \
  X(IYU1ToRGB24) X(IYU1ToRGB32) X(IYU1ToRGB565) X(IYU1ToRGB555) \
  X(IY41ToRGB24) X(IY41ToRGB565) X(IY41ToRGB555) X(IUYVToRGB24) \
  X(IUYVToRGB32) X(IUYVToRGB565) X(IUYVToRGB555) \

// kernels_rgb_yuv.cpp: RGB24 and RGB32 (also ARGB32) to YUV, BT.601, and gray to and from YUV.
// Gray8ToPlanar420 serves the I420, IYUV, YV12 and NV12 destinations.
#define LVP_RGB_YUV_KERNELS(X) \
  X(RGB24ToIYU2) X(RGB32ToIYU2) X(RGB24ToYUY2) X(RGB32ToYUY2) \
  X(RGB24ToUYVY) X(RGB32ToUYVY) X(RGB24ToIUYV) X(RGB32ToIUYV) \
  X(RGB24ToYVYU) X(RGB32ToYVYU) X(RGB24ToYV12) X(RGB32ToYV12) \
  X(RGB24ToI420) X(RGB32ToI420) X(RGB24ToNV12) X(RGB32ToNV12) \
  X(RGB24ToIYU1) X(RGB32ToIYU1) X(RGB24ToY41P) X(RGB32ToY41P) \
  X(RGB24ToIY41) X(RGB32ToIY41) X(RGB24ToYVU9) X(RGB32ToYVU9) \

#define LVP_GRAY_YUV_KERNELS(X) \
  X(I420ToGray8) X(YUY2ToGray8) X(YVYUToGray8) \
  X(UYVYToGray8) X(IYU2ToGray8) X(YVU9ToGray8) X(Y41PToGray8) \
  X(IYU1ToGray8) X(IY41ToGray8) X(IUYVToGray8) X(Gray8ToIYU2) \
  X(Gray8ToYUY2) X(Gray8ToUYVY) X(Gray8ToYVYU) X(Gray8ToIUYV) \
  X(Gray8ToIYU1) X(Gray8ToPlanar420) X(Gray8ToYVU9) X(Gray8ToY41P) \
  X(Gray8ToIY41) \

// kernels_10bit.cpp: V210 and P010.
#define LVP_10BIT_KERNELS(X) \
  X(I420ToV210) X(YV12ToV210) X(YUY2ToV210) X(IYU2ToV210) \
  X(V210ToYUY2) X(V210ToIYU2) X(V210ToRGB24) X(V210ToRGB32) \
  X(V210ToRGB565) X(V210ToRGB555) X(V210ToGray8) X(NV12ToP010) \
  X(P010ToP010) X(P010ToYV12) X(P010ToI420) X(P010ToIYU2) \
  X(RGB24ToV210) X(RGB32ToV210) X(Gray8ToV210) \

#define LVP_YUV_KERNELS(X) \
  LVP_YUV_PACK_KERNELS(X) LVP_YUV_RGB_KERNELS(X) LVP_RGB_YUV_KERNELS(X) LVP_GRAY_YUV_KERNELS(X) \
  LVP_10BIT_KERNELS(X)

#define LVP_DECLARE_KERNEL(name)                                                               \
  HRESULT name(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG srcRows, \
               LONG dstStride, LONG dstRows, CKernelParams* params);
LVP_YUV_KERNELS(LVP_DECLARE_KERNEL)
#undef LVP_DECLARE_KERNEL

constexpr int kYuvKernelCount = 185;
