// The pixel kernel contract shared by the conversion table, the kernels and the chain.
#pragma once
#include <windows.h>
#include "convert/format_list.h"

// What a stage's parameter block holds; the stage owns it and frees it with ClearKernelParams.
enum KernelParamKind : LONG {
  KPK_None = 0,
  KPK_YuvToRgb565Table = 1,  // built by the YUV-to-RGB565 kernels on first use (malloc)
  KPK_YuvToRgb555Table = 2,  // built by the YUV-to-RGB555 kernels on first use (malloc)
  KPK_Palette = 3,           // RGBQUAD[256] (malloc)
  KPK_GrayInfo = 4,          // XgryInfoPair (malloc), each block 262 288 bytes (malloc)
};

struct CKernelParams {
  LONG kind = KPK_None;
  void* data = nullptr;
};

// Kind 4: copies of the input and output extended grayscale format blocks (output may be null).
struct XgryInfoPair {
  BYTE* input;
  BYTE* output;
};

// Frees what the block owns and resets it to kind 0.
void ClearKernelParams(CKernelParams* params);

// kernel(source, destination, width, height, source stride, source rows, destination stride,
//        destination rows, parameter block). Row r of an image is at pointer + r * stride;
// strides may be negative. Rows locate the chroma planes of planar formats.
typedef HRESULT (*PFN_CONVERT)(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride,
                               LONG srcRows, LONG dstStride, LONG dstRows, CKernelParams* params);
