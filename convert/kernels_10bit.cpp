// V210 (10-bit packed 4:2:2) and P010 (10-bit 4:2:0 in 16-bit samples).
#include <algorithm>

#include "convert/kernels_yuv.h"
#include "convert/row_table.h"

// To V210: 8-bit values scaled by 4 (RGB chroma keeps the sum of its pixel pair, times 2), whole
// groups of six pixels.
LVP_ROWS_KERNEL(I420ToV210, FmtI420, FmtV210, FmtI420, FmtV210)
LVP_ROWS_KERNEL(YV12ToV210, FmtYV12, FmtV210, FmtI420, FmtV210)
LVP_ROWS_KERNEL(YUY2ToV210, FmtYUY2, FmtV210, FmtYUY2, FmtV210)
LVP_ROWS_KERNEL(IYU2ToV210, FmtIYU2, FmtV210, FmtIYU2, FmtV210)
LVP_ROWS_KERNEL(RGB24ToV210, FmtRGB24In, FmtV210, FmtRGB24In, FmtV210)
LVP_ROWS_KERNEL(RGB32ToV210, FmtRGB32In, FmtV210, FmtRGB32In, FmtV210)
LVP_ROWS_KERNEL(Gray8ToV210, FmtGray8In, FmtV210, FmtGray8In, FmtV210)

// From V210: the top 8 bits of every field, in pixel pairs (a partial last group is converted).
LVP_ROWS_KERNEL(V210ToYUY2, FmtV210, FmtYUY2, FmtV210, FmtYUY2)
LVP_ROWS_KERNEL(V210ToIYU2, FmtV210, FmtIYU2, FmtV210, FmtIYU2)
LVP_ROWS_KERNEL(V210ToGray8, FmtV210, FmtGray8Out, FmtV210, FmtGray8Out)
LVP_SLOT_KERNEL(V210ToRGB24, FmtV210, FmtRGB24Out, V210ToRGB24)
LVP_ROWS_KERNEL(V210ToRGB32, FmtV210, FmtRGB32Out, FmtV210, FmtRGB32Out)
LVP_ROWS_KERNEL(V210ToRGB565, FmtV210, FmtRGB565Out, FmtV210, FmtRGB565Out)
LVP_ROWS_KERNEL(V210ToRGB555, FmtV210, FmtRGB555Out, FmtV210, FmtRGB555Out)

// From P010: the high byte of every sample.
LVP_COPY_KERNEL(P010ToP010, FmtP010, FmtP010)
LVP_ROWS_KERNEL(P010ToYV12, FmtP010, FmtYV12, FmtP010, FmtI420)
LVP_ROWS_KERNEL(P010ToI420, FmtP010, FmtI420, FmtP010, FmtI420)
LVP_ROWS_KERNEL(P010ToIYU2, FmtP010, FmtIYU2, FmtP010, FmtIYU2)

namespace {

// 8-bit samples to P010 words: the 10-bit value (v << 2) | (v >> 6) in bits 15-6.
void WidenSamples(const BYTE* in, BYTE* out, int count) {
  for (int i = 0; i < count; ++i) {
    out[2 * i] = (BYTE)(in[i] & 0xC0);
    out[2 * i + 1] = in[i];
  }
}

}  // namespace

// NV12 to P010: every row of the picture and the chroma rows that cover it (half the rows,
// rounded up, as far as both chroma planes reach). Row lengths are bounded by both strides.
HRESULT NV12ToP010(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG srcRows,
                   LONG dstStride, LONG dstRows, CKernelParams*) {
  using yuv::FmtNV12;
  using yuv::FmtP010;
  if (!yuv::RowsCover<FmtNV12>(height, srcRows) || !yuv::RowsCover<FmtP010>(height, dstRows))
    return E_INVALIDARG;
  if (width <= 0 || height <= 0) return S_OK;
  const yuv::Planes<const BYTE> in = yuv::LocatePlanes<FmtNV12>(src, srcStride, srcRows, height);
  const yuv::Planes<BYTE> out = yuv::LocatePlanes<FmtP010>(dst, dstStride, dstRows, height);
  const int fit = (int)std::min(yuv::AbsStride(in.yStride), yuv::AbsStride(out.yStride) / 2);
  const int lumaCount = std::min<int>(width, fit);
  const int chromaCount = std::min<int>(2 * ((width + 1) / 2), fit);
  for (int r = 0; r < height; ++r) WidenSamples(in.Row(r), out.Row(r), lumaCount);
  const int chromaRows = std::min(yuv::ChromaRowsFor<FmtNV12>(height, srcRows),
                                  yuv::ChromaRowsFor<FmtP010>(height, dstRows));
  for (int c = 0; c < chromaRows; ++c)
    WidenSamples(in.u + c * in.cStride, out.u + c * out.cStride, chromaCount);
  return S_OK;
}
