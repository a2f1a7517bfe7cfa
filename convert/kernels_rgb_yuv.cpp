// RGB24 and RGB32 (also ARGB32) to YUV with the BT.601 Q15 matrix and truncated-mean chroma;
// gray (Gray8, Y800) to and from YUV.
#include "convert/kernels_yuv.h"
#include "convert/row_table.h"

// RGB to YUV: every pixel's Y, Uc and Vc through the encode tables, chroma as the truncated mean
// of the pixels that share a sample.
LVP_ROWS_KERNEL(RGB24ToIYU2, FmtRGB24In, FmtIYU2, FmtRGB24In, FmtIYU2)
LVP_ROWS_KERNEL(RGB32ToIYU2, FmtRGB32In, FmtIYU2, FmtRGB32In, FmtIYU2)
LVP_SLOT_KERNEL(RGB24ToYUY2, FmtRGB24In, FmtYUY2, RGB24ToYUY2)
LVP_SLOT_KERNEL(RGB32ToYUY2, FmtRGB32In, FmtYUY2, RGB32ToYUY2)
LVP_SLOT_KERNEL(RGB24ToUYVY, FmtRGB24In, FmtUYVY, RGB24ToUYVY)
LVP_SLOT_KERNEL(RGB32ToUYVY, FmtRGB32In, FmtUYVY, RGB32ToUYVY)
LVP_SLOT_KERNEL(RGB24ToIUYV, FmtRGB24In, FmtIUYV, RGB24ToUYVY)
LVP_SLOT_KERNEL(RGB32ToIUYV, FmtRGB32In, FmtIUYV, RGB32ToUYVY)
LVP_ROWS_KERNEL(RGB24ToYVYU, FmtRGB24In, FmtYVYU, FmtRGB24In, FmtYVYU)
LVP_ROWS_KERNEL(RGB32ToYVYU, FmtRGB32In, FmtYVYU, FmtRGB32In, FmtYVYU)
LVP_SLOT_KERNEL(RGB24ToYV12, FmtRGB24In, FmtYV12, RGB24ToI420)
LVP_SLOT_KERNEL(RGB32ToYV12, FmtRGB32In, FmtYV12, RGB32ToI420)
LVP_SLOT_KERNEL(RGB24ToI420, FmtRGB24In, FmtI420, RGB24ToI420)
LVP_SLOT_KERNEL(RGB32ToI420, FmtRGB32In, FmtI420, RGB32ToI420)
LVP_SLOT_KERNEL(RGB24ToNV12, FmtRGB24In, FmtNV12, RGB24ToNV12)
LVP_SLOT_KERNEL(RGB32ToNV12, FmtRGB32In, FmtNV12, RGB32ToNV12)
LVP_ROWS_KERNEL(RGB24ToIYU1, FmtRGB24In, FmtIYU1, FmtRGB24In, FmtIYU1)
LVP_ROWS_KERNEL(RGB32ToIYU1, FmtRGB32In, FmtIYU1, FmtRGB32In, FmtIYU1)
LVP_ROWS_KERNEL(RGB24ToY41P, FmtRGB24In, FmtY41P, FmtRGB24In, FmtY41P)
LVP_ROWS_KERNEL(RGB32ToY41P, FmtRGB32In, FmtY41P, FmtRGB32In, FmtY41P)
LVP_ROWS_KERNEL(RGB24ToIY41, FmtRGB24In, FmtIY41, FmtRGB24In, FmtY41P)
LVP_ROWS_KERNEL(RGB32ToIY41, FmtRGB32In, FmtIY41, FmtRGB32In, FmtY41P)
LVP_ROWS_KERNEL(RGB24ToYVU9, FmtRGB24In, FmtYVU9, FmtRGB24In, FmtYVU9)
LVP_ROWS_KERNEL(RGB32ToYVU9, FmtRGB32In, FmtYVU9, FmtRGB32In, FmtYVU9)

// YUV to gray: the luma expanded to full range.
LVP_ROWS_KERNEL(I420ToGray8, FmtI420, FmtGray8Out, FmtI420, FmtGray8Out)
LVP_ROWS_KERNEL(YVU9ToGray8, FmtYVU9, FmtGray8Out, FmtYVU9, FmtGray8Out)
LVP_ROWS_KERNEL(YUY2ToGray8, FmtYUY2, FmtGray8Out, FmtYUY2, FmtGray8Out)
LVP_ROWS_KERNEL(YVYUToGray8, FmtYVYU, FmtGray8Out, FmtYVYU, FmtGray8Out)
LVP_ROWS_KERNEL(UYVYToGray8, FmtUYVY, FmtGray8Out, FmtUYVY, FmtGray8Out)
LVP_ROWS_KERNEL(IUYVToGray8, FmtIUYV, FmtGray8Out, FmtUYVY, FmtGray8Out)
LVP_ROWS_KERNEL(IYU2ToGray8, FmtIYU2, FmtGray8Out, FmtIYU2, FmtGray8Out)
LVP_ROWS_KERNEL(Y41PToGray8, FmtY41P, FmtGray8Out, FmtY41P, FmtGray8Out)
LVP_ROWS_KERNEL(IY41ToGray8, FmtIY41, FmtGray8Out, FmtY41P, FmtGray8Out)
LVP_ROWS_KERNEL(IYU1ToGray8, FmtIYU1, FmtGray8Out, FmtIYU1, FmtGray8Out)

// Gray to YUV: encoded luma, neutral chroma.
LVP_ROWS_KERNEL(Gray8ToIYU2, FmtGray8In, FmtIYU2, FmtGray8In, FmtIYU2)
LVP_ROWS_KERNEL(Gray8ToYUY2, FmtGray8In, FmtYUY2, FmtGray8In, FmtYUY2)
LVP_ROWS_KERNEL(Gray8ToUYVY, FmtGray8In, FmtUYVY, FmtGray8In, FmtUYVY)
LVP_ROWS_KERNEL(Gray8ToYVYU, FmtGray8In, FmtYVYU, FmtGray8In, FmtYVYU)
LVP_ROWS_KERNEL(Gray8ToIUYV, FmtGray8In, FmtIUYV, FmtGray8In, FmtUYVY)
LVP_ROWS_KERNEL(Gray8ToIYU1, FmtGray8In, FmtIYU1, FmtGray8In, FmtIYU1)
LVP_ROWS_KERNEL(Gray8ToYVU9, FmtGray8In, FmtYVU9, FmtGray8In, FmtYVU9)
LVP_ROWS_KERNEL(Gray8ToY41P, FmtGray8In, FmtY41P, FmtGray8In, FmtY41P)
LVP_ROWS_KERNEL(Gray8ToIY41, FmtGray8In, FmtIY41, FmtGray8In, FmtY41P)

// Gray to any 4:2:0 layout (I420, IYUV, YV12, NV12): encoded luma in whole row pairs, and the
// whole chroma area after the luma plane set to 128, which is neutral in every one of them.
HRESULT Gray8ToPlanar420(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG,
                         LONG dstStride, LONG dstRows, CKernelParams*) {
  if (!yuv::RowsCover<yuv::FmtNV12>(height, dstRows)) return E_INVALIDARG;
  const int w = width & ~1, h = height & ~1;
  if (w <= 0 || h <= 0) return S_OK;
  for (int r = 0; r < h; ++r) {
    const BYTE* in = lvp_kernel::RowAt(src, srcStride, r);
    BYTE* out = lvp_kernel::RowAt(dst, dstStride, r);
    for (int x = 0; x < w; ++x) out[x] = (BYTE)LumaEncode(in[x]);
  }
  const size_t absStride = yuv::AbsStride(dstStride);
  BYTE* start = dstStride < 0 ? lvp_kernel::RowAt(dst, dstStride, height - 1) : dst;
  memset(start + absStride * dstRows, 128, absStride * (dstRows / 2));
  return S_OK;
}
