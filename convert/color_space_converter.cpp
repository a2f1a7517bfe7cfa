// The conversion chain. A chain is planned once from the conversion table and run per frame:
//
//   source ─┬─ [resize (A)] ─ convert A→M ─ [resize (M)] ─ [convert M→B] ─ [resize (B)] ─┬─ destination
//           │      pos 0                        pos 1                         pos 2      │
//           └──────── at most one resize; letterboxing adds a placement stage or ────────┘
//                     lets a packed resize stage scale straight into the rectangle
//
// Stages that are not last write into their own work buffer; the last writes into the
// caller's destination. Work buffers and resize contexts are sized on the first frame and
// reused, so a steady stream of frames allocates nothing.
//
// A conversion that feeds a resize runs in strips: it converts a strip of rows into a work
// buffer of a few rows, the resize scales the output rows that strip completes, and the next
// strip starts at the first row still needed (rows a reduction skips altogether are never
// converted). At 4K the intermediate frame would not fit the caches; a strip does.
#include "convert/color_space_converter.h"

#include <vfwmsgs.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "convert/conversion_table.h"
#include "convert/kernels_yuv.h"
#include "convert/row_table.h"
#include "convert/yuv_formats.h"
#include "convert/video_format.h"
#include "diag/trace.h"

namespace {

constexpr int kNoPosition = -1;
constexpr int kCannotResize = -2;

// Where the resize of a one-row plan goes: before the conversion when its source can be
// scaled, else after it.
int DirectResizePosition(VideoFormatId src, VideoFormatId dst) {
  if (IsResizable(src)) return 0;
  if (IsResizable(dst)) return 1;
  return kCannotResize;
}

// The same for the second row of a two-row plan: between the conversions or after both.
int SecondStepResizePosition(VideoFormatId mid, VideoFormatId dst) {
  if (IsResizable(mid)) return 1;
  if (IsResizable(dst)) return 2;
  return kCannotResize;
}

// Black as the bytes of one pixel of a packed format, or of one luma and one chroma sample of
// a planar one; 0 bytes where the format's black cannot be painted.
struct PixelFill {
  LONG bytes;
  BYTE pattern[4];
};

PixelFill BlackOf(VideoFormatId id) {
  const VideoFormatInfo& f = FormatInfo(id);
  switch (f.black) {
    case BlackFill::Zero:
      return {f.pixelBytes, {0, 0, 0, 0}};
    case BlackFill::UYV:
      return {3, {128, 16, 128}};
    case BlackFill::YuvPlanes:
      // The 8-bit value in the sample's top byte: P010's 16-bit black is 4096 (16 << 8).
      return f.pixelBytes == 2 ? PixelFill{2, {0, 16}} : PixelFill{1, {16}};
    case BlackFill::NoBlack:
      break;
  }
  return {0, {0}};
}

// Neutral chroma (128) in a planar format's sample size.
PixelFill NeutralChromaOf(VideoFormatId id) {
  return FormatInfo(id).pixelBytes == 2 ? PixelFill{2, {0, 128}} : PixelFill{1, {128}};
}

// Letterboxing paints and places in every format whose black is whole bytes, RGB24, RGB555,
// RGB565, Y800 and XGRY16 among them, not only in the 4-byte, 1-byte, 2-byte-word and IYU2
// pixels of a first reading. A format it cannot paint is refused when the chain is built
// (E_NOTIMPL from CenterOutputInRectangle), not on every frame.
bool CanFillAndPlace(VideoFormatId id) { return GetVideoFormatInfo(id) != nullptr && BlackOf(id).bytes != 0; }

// The planar border and placement code works in 2 x 2 chroma blocks.
constexpr bool PaintedPlanesAre420() {
  for (const VideoFormatInfo& f : kVideoFormats) {
    if (f.black == BlackFill::YuvPlanes && (!f.planar || f.chromaH != 2 || f.chromaV != 2)) return false;
  }
  return true;
}
static_assert(PaintedPlanesAre420(), "planar black is painted in 4:2:0 chroma blocks");

// Writes `pixels` copies of a pixel. Black is one repeated byte in most formats, a memset;
// other patterns are written once and then doubled from what is already there.
void FillPixels(BYTE* p, const BYTE* pPattern, LONG bytesPerPixel, LONG pixels) {
  if (pixels <= 0) return;
  const size_t total = static_cast<size_t>(pixels) * bytesPerPixel;
  bool uniform = true;
  for (LONG i = 1; i < bytesPerPixel; ++i) uniform = uniform && pPattern[i] == pPattern[0];
  if (uniform) {
    memset(p, pPattern[0], total);
    return;
  }
  memcpy(p, pPattern, bytesPerPixel);
  for (size_t done = bytesPerPixel; done < total;) {
    const size_t n = done < total - done ? done : total - done;
    memcpy(p + done, p, n);
    done += n;
  }
}

// Paints the frame outside the place rectangle at (left, top) with a repeated pixel.
void FillPlane(BYTE* pStart, const BYTE* pPattern, LONG bytesPerPixel, LONG left, LONG top, LONG placeWidth,
               LONG placeHeight, LONG frameWidth, LONG frameHeight, LONG stride) {
  auto fill = [&](BYTE* p, LONG pixels) { FillPixels(p, pPattern, bytesPerPixel, pixels); };
  for (LONG y = 0; y < top; ++y) fill(pStart + y * stride, frameWidth);
  if (placeWidth < frameWidth) {
    const LONG right = frameWidth - left - placeWidth;
    for (LONG y = top; y < top + placeHeight; ++y) {
      BYTE* row = pStart + y * stride;
      fill(row, left);
      fill(row + (left + placeWidth) * bytesPerPixel, right);
    }
  }
  for (LONG y = top + placeHeight; y < frameHeight; ++y) fill(pStart + y * stride, frameWidth);
}

void CopyRect(const BYTE* pSrc, LONG srcStride, BYTE* pDst, LONG dstStride, LONG rowBytes, LONG rows) {
  for (LONG y = 0; y < rows; ++y) memcpy(pDst + y * dstStride, pSrc + y * srcStride, rowBytes);
}

// The chroma planes of a planar image: where they start and how they are laid out.
struct ChromaLayout {
  BYTE* pFirst;
  BYTE* pSecond;  // null for the interleaved formats
  LONG stride;
};

ChromaLayout ChromaOf(BYTE* pImage, VideoFormatId id, LONG stride, LONG rows) {
  const VideoFormatInfo& f = FormatInfo(id);
  BYTE* first = pImage + stride * rows;
  // U, V pairs: as many bytes per row as the luma plane.
  if (f.planes == PlaneLayout::Interleaved) return {first, nullptr, stride};
  const LONG cStride = stride / f.chromaH;
  return {first, first + (rows / f.chromaV) * cStride, cStride};
}

bool ValidPlacement(LONG placeWidth, LONG placeHeight, LONG frameWidth, LONG frameHeight) {
  return placeWidth > 0 && placeHeight > 0 && placeWidth <= frameWidth && placeHeight <= frameHeight;
}

}  // namespace

// --- stages -------------------------------------------------------------------------------

CTransform::~CTransform() {
  ClearKernelParams(&m_params);
  delete m_pResizeEngine;
}

CColorSpaceConverter::~CColorSpaceConverter() {
  for (CTransform*& pStage : m_pTransforms) {
    delete pStage;
    pStage = nullptr;
  }
}

HRESULT CColorSpaceConverter::AddTransform(CTransform** ppTransform) {
  if (ppTransform == nullptr) return E_POINTER;
  *ppTransform = nullptr;
  if (m_nTransformCount >= MAX_OPERATION_COUNT) {
    TracePrint("\nCColorSpaceConverter::AddTransform: m_nTransformCount(%d) >= MAX_OPERATION_COUNT. Return NULL2",
               m_nTransformCount);
    return XRMM_E_TOO_MANY_CONVERSIONS;
  }
  CTransform* pStage = new (std::nothrow) CTransform;
  if (pStage == nullptr) {
    TracePrint("\nCColorSpaceConverter::AddTransform: MY_NEW(CTransform) returned NULL", m_nTransformCount);
    return E_OUTOFMEMORY;
  }
  m_pTransforms[m_nTransformCount++] = pStage;
  *ppTransform = pStage;
  return S_OK;
}

void CColorSpaceConverter::RemoveIdentityStage() {
  if (m_nTransformCount < 2) return;
  for (LONG i = 0; i < m_nTransformCount; ++i) {
    CTransform* pStage = m_pTransforms[i];
    if (pStage->m_nKind != TRANSFORM_CONVERT || pStage->m_format != pStage->m_dstFormat) continue;
    delete pStage;
    for (LONG j = i + 1; j < m_nTransformCount; ++j) m_pTransforms[j - 1] = m_pTransforms[j];
    m_pTransforms[--m_nTransformCount] = nullptr;
    return;
  }
}

HRESULT CColorSpaceConverter::GetTransformInfo(LONG index, TransformInfo* pInfo) const {
  if (pInfo == nullptr) return E_POINTER;
  if (index < 0 || index >= m_nTransformCount) return E_INVALIDARG;
  const CTransform& s = *m_pTransforms[index];
  *pInfo = {static_cast<TransformKind>(s.m_nKind), s.m_format, s.m_dstFormat, s.m_nTargetWidth,
            s.m_nTargetHeight, s.m_nPlaceWidth, s.m_nPlaceHeight};
  return S_OK;
}

// --- planning -----------------------------------------------------------------------------

int CColorSpaceConverter::PlanConversion(VideoFormatId source, VideoFormatId destination, BOOL bResize,
                                         int* pFirstRow, int* pSecondRow, int* pResizePosition) {
  int first = FindConversionRow(source, destination);
  if (first >= 0) {
    const int position = bResize ? DirectResizePosition(source, destination) : kNoPosition;
    if (position != kCannotResize) {
      *pFirstRow = first;
      *pSecondRow = -1;
      *pResizePosition = position;
      return 0;
    }
  }
  // A direct row that cannot take the resize does not end the search: try every
  // intermediate, first in table order wins, the source itself never counts.
  bool visited[kVideoFormatCount] = {};
  if (GetVideoFormatInfo(source) != nullptr) visited[source] = true;
  for (int row = 0; row < kConversionRowCount; ++row) {
    const ConversionRow& r = g_conversionTable[row];
    if (r.src != source || visited[r.dst]) continue;
    const int second = FindConversionRow(r.dst, destination);
    if (second >= 0) {
      const int position = bResize ? SecondStepResizePosition(r.dst, destination) : kNoPosition;
      if (position != kCannotResize) {
        *pFirstRow = row;
        *pSecondRow = second;
        *pResizePosition = position;
        return 0;
      }
    }
    visited[r.dst] = true;
  }
  return 1;
}

HRESULT CColorSpaceConverter::ListOutputFormats(VideoFormatId source, VideoFormatId* pList, LONG* pCount) {
  if (pList == nullptr || pCount == nullptr) return E_POINTER;
  if (*pCount < kVideoFormatCount || GetVideoFormatInfo(source) == nullptr) return E_INVALIDARG;
  bool listed[kVideoFormatCount] = {};
  LONG count = 0;
  auto appendDestinationsOf = [&](VideoFormatId from) {
    for (const ConversionRow& r : g_conversionTable) {
      if (r.src != from || listed[r.dst]) continue;
      listed[r.dst] = true;
      pList[count++] = r.dst;
    }
    // The two extended gray formats offer each other right after themselves.
    if (source == FMT_XGRY12 || source == FMT_XGRY16) {
      const VideoFormatId other = source == FMT_XGRY12 ? FMT_XGRY16 : FMT_XGRY12;
      for (LONG i = 2; i < count; ++i) {
        if (pList[i] != other) continue;
        pList[i] = pList[1];
        pList[1] = other;
        break;
      }
    }
  };
  appendDestinationsOf(source);
  bool visited[kVideoFormatCount] = {};
  visited[source] = true;
  for (const ConversionRow& r : g_conversionTable) {
    if (r.src != source || visited[r.dst]) continue;
    appendDestinationsOf(r.dst);
    visited[r.dst] = true;
  }
  for (LONG i = count; i < *pCount; ++i) pList[i] = FMT_None;
  *pCount = count;
  return S_OK;
}

// --- building -----------------------------------------------------------------------------

HRESULT CColorSpaceConverter::AddConversionStage(int row) {
  const ConversionRow& r = g_conversionTable[row];
  if (r.kernel == nullptr) return E_POINTER;
  CTransform* pStage;
  HRESULT hr = AddTransform(&pStage);
  if (FAILED(hr)) return hr;
  pStage->m_nKind = TRANSFORM_CONVERT;
  pStage->m_pfnKernel = r.kernel;
  pStage->m_format = r.src;
  pStage->m_dstFormat = r.dst;
  return GetFormatAlignment(r.dst, &pStage->m_nAlignH, &pStage->m_nAlignV);
}

HRESULT CColorSpaceConverter::AddResizeStage(VideoFormatId format) {
  CTransform* pStage;
  HRESULT hr = AddTransform(&pStage);
  if (FAILED(hr)) return hr;
  pStage->m_nKind = TRANSFORM_RESIZE;
  pStage->m_format = format;
  pStage->m_pResizeEngine = new (std::nothrow) CResizeEngine;
  if (pStage->m_pResizeEngine == nullptr) return E_OUTOFMEMORY;
  CResizeEngine& engine = *pStage->m_pResizeEngine;
  const VideoFormatInfo& info = FormatInfo(format);
  engine.SetFormat(format);
  // Palette and sub-byte formats are point-sampled: an average of two indices means nothing.
  engine.SetMode(info.resize == ResizeRule::Point ? RESIZE_MODE_POINT : RESIZE_MODE_AVERAGE);
  // 16-bit planes (P010) are scaled as 16-bit samples; other formats by their bit count.
  engine.SetBitsPerPixel(info.planar && info.pixelBytes == 2 ? 16 : info.bitCount);
  return S_OK;
}

HRESULT CColorSpaceConverter::BuildChain(int firstRow, int secondRow, int resizePosition) {
  if (firstRow < 0 || firstRow >= kConversionRowCount || secondRow >= kConversionRowCount) return E_INVALIDARG;
  const ConversionRow& first = g_conversionTable[firstRow];
  HRESULT hr = S_OK;
  if (resizePosition == 0) hr = AddResizeStage(first.src);
  if (SUCCEEDED(hr)) hr = AddConversionStage(firstRow);
  if (SUCCEEDED(hr) && resizePosition == 1) hr = AddResizeStage(first.dst);
  if (SUCCEEDED(hr) && secondRow >= 0) {
    hr = AddConversionStage(secondRow);
    if (SUCCEEDED(hr) && resizePosition == 2) hr = AddResizeStage(g_conversionTable[secondRow].dst);
  }
  if (FAILED(hr)) return hr;
  RemoveIdentityStage();
  return S_OK;
}

namespace {

// The format of the image a stage hands on.
VideoFormatId OutputFormatOf(const CTransform& stage) {
  return stage.m_nKind == TRANSFORM_CONVERT ? stage.m_dstFormat : stage.m_format;
}

}  // namespace

HRESULT CColorSpaceConverter::CenterOutputInRectangle(LONG width, LONG height) {
  if (width <= 0 || height <= 0) return E_INVALIDARG;
  if (m_nTransformCount == 0) return E_UNEXPECTED;
  // Every stage is searched for the resize, not only the first two: a resize behind two
  // conversions (UYVY -> YUY2 -> YV12, resize) must scale into the rectangle too, or a
  // placement appended at the end would crop the full-size picture instead of centring it.
  LONG resizeIndex = -1;
  for (LONG i = 0; i < m_nTransformCount && resizeIndex < 0; ++i) {
    if (m_pTransforms[i]->m_nKind == TRANSFORM_RESIZE) resizeIndex = i;
  }
  if (resizeIndex >= 0 && !IsPlanar(m_pTransforms[resizeIndex]->m_format) &&
      CanFillAndPlace(m_pTransforms[resizeIndex]->m_format)) {
    CTransform* pResize = m_pTransforms[resizeIndex];
    pResize->m_nPlaceWidth = width;
    pResize->m_nPlaceHeight = height;
    return S_OK;
  }
  // Otherwise the resize scales to the picture size and a placement stage centres the picture.
  // Where the resize works in a format whose black cannot be painted (palette and sub-byte
  // formats, packed 12-bit gray), the placement goes after the first later stage that hands on
  // one that can be: Palette8 -> RGB32 becomes resize (Palette8), convert, place (RGB32).
  LONG insertAt = resizeIndex >= 0 ? resizeIndex + 1 : m_nTransformCount;
  while (insertAt <= m_nTransformCount && !CanFillAndPlace(OutputFormatOf(*m_pTransforms[insertAt - 1]))) ++insertAt;
  if (insertAt > m_nTransformCount) return E_NOTIMPL;
  const VideoFormatId format = OutputFormatOf(*m_pTransforms[insertAt - 1]);

  CTransform* pPlace;
  HRESULT hr = AddTransform(&pPlace);
  if (FAILED(hr)) return hr;
  for (LONG i = m_nTransformCount - 1; i > insertAt; --i) m_pTransforms[i] = m_pTransforms[i - 1];
  m_pTransforms[insertAt] = pPlace;
  pPlace->m_nKind = TRANSFORM_PLACE;
  pPlace->m_format = format;
  if (resizeIndex >= 0) {
    m_pTransforms[resizeIndex]->m_nTargetWidth = width;
    m_pTransforms[resizeIndex]->m_nTargetHeight = height;
  }
  RemoveIdentityStage();
  pPlace->m_nPlaceWidth = width;
  pPlace->m_nPlaceHeight = height;
  return S_OK;
}

CTransform* CColorSpaceConverter::FirstConversionStage() const {
  for (LONG i = 0; i < m_nTransformCount && i < 2; ++i) {
    if (m_pTransforms[i]->m_nKind == TRANSFORM_CONVERT) return m_pTransforms[i];
  }
  return nullptr;
}

HRESULT CColorSpaceConverter::SetPalette(const RGBQUAD* pEntries, LONG count) {
  CTransform* pStage = FirstConversionStage();
  if (pStage == nullptr) return E_UNEXPECTED;
  if (count < 0 || count > 256) return E_INVALIDARG;
  if (pEntries == nullptr && count > 0) return E_POINTER;
  ClearKernelParams(&pStage->m_params);
  RGBQUAD* pTable = static_cast<RGBQUAD*>(calloc(256, sizeof(RGBQUAD)));
  if (pTable == nullptr) return E_OUTOFMEMORY;
  if (count > 0) memcpy(pTable, pEntries, count * sizeof(RGBQUAD));
  pStage->m_params.kind = KPK_Palette;
  pStage->m_params.data = pTable;
  return S_OK;
}

namespace {

// A zero-filled copy of an extended gray format block; headers too short to carry the bit
// window get the defaults (low bit 0, high bit "not yet computed").
BYTE* CopyGrayBlock(const BYTE* pBlock, DWORD cbBlock) {
  BYTE* pCopy = static_cast<BYTE*>(calloc(1, sizeof(XGRYVIDEOINFO)));
  if (pCopy == nullptr) return nullptr;
  memcpy(pCopy, pBlock, cbBlock < sizeof(XGRYVIDEOINFO) ? cbBlock : sizeof(XGRYVIDEOINFO));
  XGRYVIDEOINFO* pInfo = reinterpret_cast<XGRYVIDEOINFO*>(pCopy);
  if (pInfo->bmiHeader.biSize < kXgryBitRangeMinHeader) {
    pInfo->lowBit = 0;
    pInfo->highBit = -1;
  }
  return pCopy;
}

}  // namespace

HRESULT CColorSpaceConverter::SetGrayInfo(const BYTE* pInput, DWORD cbInput, const BYTE* pOutput, DWORD cbOutput) {
  CTransform* pStage = FirstConversionStage();
  if (pStage == nullptr) return E_UNEXPECTED;
  if (pInput == nullptr) return E_INVALIDARG;
  ClearKernelParams(&pStage->m_params);
  XgryInfoPair* pPair = static_cast<XgryInfoPair*>(calloc(1, sizeof(XgryInfoPair)));
  if (pPair == nullptr) return E_OUTOFMEMORY;
  pStage->m_params.kind = KPK_GrayInfo;
  pStage->m_params.data = pPair;
  pPair->input = CopyGrayBlock(pInput, cbInput);
  if (pOutput != nullptr) pPair->output = CopyGrayBlock(pOutput, cbOutput);
  if (pPair->input == nullptr || (pOutput != nullptr && pPair->output == nullptr)) {
    ClearKernelParams(&pStage->m_params);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void GetCenteredOrigin(VideoFormatId format, LONG placeWidth, LONG placeHeight, LONG frameWidth, LONG frameHeight,
                       LONG* pLeft, LONG* pTop) {
  *pLeft = (frameWidth - placeWidth) >> 1;
  *pTop = (frameHeight - placeHeight) >> 1;
  if (IsPlanar(format)) {
    *pLeft &= ~1;
    *pTop &= ~1;
  }
}

// --- running ------------------------------------------------------------------------------

HRESULT FillBorders(BYTE* pFrame, VideoFormatId format, LONG placeWidth, LONG placeHeight, LONG frameWidth,
                    LONG frameHeight, LONG stride, LONG rows, BYTE** ppRect) {
  if (!ValidPlacement(placeWidth, placeHeight, frameWidth, frameHeight)) return E_INVALIDARG;
  LONG left, top;
  GetCenteredOrigin(format, placeWidth, placeHeight, frameWidth, frameHeight, &left, &top);
  const PixelFill black = BlackOf(format);
  if (black.bytes == 0) return E_NOTIMPL;
  FillPlane(pFrame, black.pattern, black.bytes, left, top, placeWidth, placeHeight, frameWidth, frameHeight, stride);
  if (ppRect != nullptr) *ppRect = pFrame + top * stride + left * black.bytes;
  if (!IsPlanar(format)) return S_OK;

  // Chroma of 2 x 2 blocks: half the rows and margins; an odd picture edge keeps its column.
  const PixelFill gray = NeutralChromaOf(format);
  const ChromaLayout chroma = ChromaOf(pFrame, format, stride, rows);
  const LONG cTop = top / 2, cPlaceH = (placeHeight + 1) / 2, cFrameH = (frameHeight + 1) / 2;
  if (chroma.pSecond == nullptr) {
    // One plane of U, V pairs: the luma's widths and margins counted in chroma values.
    FillPlane(chroma.pFirst, gray.pattern, gray.bytes, left, cTop, (placeWidth + 1) & ~1, cPlaceH,
              (frameWidth + 1) & ~1, cFrameH, chroma.stride);
  } else {
    const LONG cLeft = left / 2, cPlaceW = (placeWidth + 1) / 2, cFrameW = (frameWidth + 1) / 2;
    FillPlane(chroma.pFirst, gray.pattern, gray.bytes, cLeft, cTop, cPlaceW, cPlaceH, cFrameW, cFrameH,
              chroma.stride);
    FillPlane(chroma.pSecond, gray.pattern, gray.bytes, cLeft, cTop, cPlaceW, cPlaceH, cFrameW, cFrameH,
              chroma.stride);
  }
  return S_OK;
}

HRESULT PlaceImage(const BYTE* pSrc, VideoFormatId format, LONG placeWidth, LONG placeHeight, LONG srcStride,
                   LONG srcRows, BYTE* pFrame, LONG frameWidth, LONG frameHeight, LONG frameStride, LONG frameRows) {
  if (!ValidPlacement(placeWidth, placeHeight, frameWidth, frameHeight)) return E_INVALIDARG;
  LONG left, top;
  GetCenteredOrigin(format, placeWidth, placeHeight, frameWidth, frameHeight, &left, &top);
  // Every format whose black can be painted is whole bytes per pixel (per luma sample).
  const LONG bytes = BlackOf(format).bytes;
  if (bytes == 0) return E_NOTIMPL;
  CopyRect(pSrc, srcStride, pFrame + top * frameStride + left * bytes, frameStride, placeWidth * bytes, placeHeight);
  if (!IsPlanar(format)) return S_OK;
  const LONG sample = bytes;
  const ChromaLayout from = ChromaOf(const_cast<BYTE*>(pSrc), format, srcStride, srcRows);
  const ChromaLayout to = ChromaOf(pFrame, format, frameStride, frameRows);
  const LONG cRows = placeHeight / 2, cTop = top / 2;
  if (to.pSecond == nullptr) {
    CopyRect(from.pFirst, from.stride, to.pFirst + cTop * to.stride + left * sample, to.stride,
             (placeWidth & ~1) * sample, cRows);
  } else {
    const LONG cLeft = left / 2, cBytes = placeWidth / 2;
    CopyRect(from.pFirst, from.stride, to.pFirst + cTop * to.stride + cLeft, to.stride, cBytes, cRows);
    CopyRect(from.pSecond, from.stride, to.pSecond + cTop * to.stride + cLeft, to.stride, cBytes, cRows);
  }
  return S_OK;
}

namespace {

// A work buffer's image, or the final destination for the last stage.
HRESULT StageOutput(CTransform* pStage, bool bLast, VideoFormatId format, LONG width, LONG height,
                    const ChainImage& destination, ChainImage* pOut) {
  if (bLast) {
    *pOut = destination;
    return S_OK;
  }
  HRESULT hr = pStage->m_buffer.Reserve(format, width, height);
  if (FAILED(hr)) return hr;
  *pOut = {pStage->m_buffer.Data(), width, height, pStage->m_buffer.Stride(), pStage->m_buffer.Rows()};
  return S_OK;
}

// Resize targets keep the stage format's alignment; nothing is ever scaled to zero.
LONG AlignTarget(LONG size, LONG alignment) {
  if (alignment == 2) {
    size &= ~1;
  } else if (alignment > 2) {
    size -= size % alignment;
  }
  return size <= 0 ? alignment : size;
}

LONG Min(LONG a, LONG b) { return a < b ? a : b; }

}  // namespace

namespace {

// The sizes one stage works with, from the image it gets (current) and the final frame.
struct StageGeometry {
  LONG width, height;            // conversion: the pixels the kernel converts
  LONG outWidth, outHeight;      // the image the stage hands on
  LONG placeWidth, placeHeight;  // the picture placed in it, 0 without placement
};

StageGeometry SizeStage(const CTransform& stage, bool bLast, LONG curWidth, LONG curHeight, LONG dstWidth,
                        LONG dstHeight) {
  StageGeometry g = {curWidth, curHeight, curWidth, curHeight, 0, 0};
  switch (stage.m_nKind) {
    case TRANSFORM_CONVERT:
      // The last stage never writes more than the destination frame holds; kernels convert whole
      // pixel groups only, and later stages see what was written.
      if (bLast) {
        g.width = Min(curWidth, dstWidth);
        g.height = Min(curHeight, dstHeight);
      }
      g.outWidth = g.width - g.width % stage.m_nAlignH;
      g.outHeight = g.height - g.height % stage.m_nAlignV;
      break;
    case TRANSFORM_RESIZE: {
      LONG alignH, alignV;
      GetFormatAlignment(stage.m_format, &alignH, &alignV);
      LONG targetW = stage.m_nTargetWidth ? stage.m_nTargetWidth : dstWidth;
      LONG targetH = stage.m_nTargetHeight ? stage.m_nTargetHeight : dstHeight;
      if (bLast) {
        targetW = Min(targetW, dstWidth);
        targetH = Min(targetH, dstHeight);
      }
      g.width = g.outWidth = AlignTarget(targetW, alignH);
      g.height = g.outHeight = AlignTarget(targetH, alignV);
      if (stage.m_nPlaceWidth > 0 && stage.m_nPlaceHeight > 0) {
        g.placeWidth = Min(stage.m_nPlaceWidth, g.outWidth);
        g.placeHeight = Min(stage.m_nPlaceHeight, g.outHeight);
      }
      break;
    }
    case TRANSFORM_PLACE:
      // The picture is what the earlier stages produced, never more.
      g.width = g.outWidth = dstWidth;
      g.height = g.outHeight = dstHeight;
      g.placeWidth = Min(Min(stage.m_nPlaceWidth, curWidth), dstWidth);
      g.placeHeight = Min(Min(stage.m_nPlaceHeight, curHeight), dstHeight);
      if (IsPlanar(stage.m_format)) {
        g.placeWidth &= ~1;
        g.placeHeight &= ~1;
      }
      break;
    default:
      break;
  }
  return g;
}

}  // namespace

HRESULT CColorSpaceConverter::DescribeTransforms(LONG srcWidth, LONG srcHeight, LONG dstWidth, LONG dstHeight,
                                                 TransformInfo* pInfos, LONG count) const {
  if (pInfos == nullptr) return E_POINTER;
  if (count < m_nTransformCount) return E_INVALIDARG;
  LONG width = srcWidth, height = srcHeight;
  for (LONG i = 0; i < m_nTransformCount; ++i) {
    const CTransform& stage = *m_pTransforms[i];
    GetTransformInfo(i, &pInfos[i]);
    const StageGeometry g = SizeStage(stage, i == m_nTransformCount - 1, width, height, dstWidth, dstHeight);
    TransformInfo& info = pInfos[i];
    info.outWidth = width = g.outWidth;
    info.outHeight = height = g.outHeight;
    info.pictureWidth = g.placeWidth;
    info.pictureHeight = g.placeHeight;
    if (g.placeWidth > 0 && g.placeHeight > 0) {
      GetCenteredOrigin(stage.m_format, g.placeWidth, g.placeHeight, g.outWidth, g.outHeight, &info.pictureLeft,
                        &info.pictureTop);
    }
  }
  return S_OK;
}

namespace {

LONG Lcm(LONG a, LONG b) {
  LONG x = a, y = b;
  while (y != 0) {
    const LONG t = x % y;
    x = y;
    y = t;
  }
  return a / x * b;
}

}  // namespace

HRESULT CColorSpaceConverter::CheckFrameSizes(LONG srcWidth, LONG srcHeight, LONG dstWidth, LONG dstHeight) const {
  LONG width = srcWidth, height = srcHeight;
  for (LONG i = 0; i < m_nTransformCount; ++i) {
    const CTransform& stage = *m_pTransforms[i];
    const StageGeometry g = SizeStage(stage, i == m_nTransformCount - 1, width, height, dstWidth, dstHeight);
    if (stage.m_nKind == TRANSFORM_CONVERT) {
      LONG srcAlignH, srcAlignV;
      GetFormatAlignment(stage.m_format, &srcAlignH, &srcAlignV);
      const LONG groupW = Lcm(srcAlignH, stage.m_nAlignH), groupH = Lcm(srcAlignV, stage.m_nAlignV);
      if (g.width < groupW || g.height < groupH) return VFW_E_TYPE_NOT_ACCEPTED;
    }
    const bool placed = stage.m_nPlaceWidth > 0 && stage.m_nPlaceHeight > 0;
    if (g.outWidth <= 0 || g.outHeight <= 0 || (placed && (g.placeWidth <= 0 || g.placeHeight <= 0))) {
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    width = g.outWidth;
    height = g.outHeight;
  }
  return S_OK;
}

HRESULT CColorSpaceConverter::RunConversion(CTransform* pStage, bool bLast, ChainImage* pCurrent,
                                            const ChainImage& destination) {
  const StageGeometry g =
      SizeStage(*pStage, bLast, pCurrent->width, pCurrent->height, destination.width, destination.height);
  ChainImage out;
  HRESULT hr = StageOutput(pStage, bLast, pStage->m_dstFormat, pCurrent->width, pCurrent->height, destination,
                           &out);
  if (FAILED(hr)) return hr;
  hr = pStage->m_pfnKernel(pCurrent->pData, out.pData, g.width, g.height, pCurrent->stride, pCurrent->rows,
                           out.stride, out.rows, &pStage->m_params);
  if (FAILED(hr)) return hr;
  *pCurrent = {out.pData, g.outWidth, g.outHeight, out.stride, out.rows};
  return S_OK;
}

namespace {

// What a resize stage writes: its output image, and where in it the scaled picture goes (the
// rectangle, with the margins painted, when the stage letterboxes).
struct ResizeTarget {
  ChainImage out;
  BYTE* pWrite;
};

HRESULT PrepareResize(CTransform* pStage, bool bLast, const ChainImage& source, const ChainImage& destination,
                      ResizeTarget* pTarget) {
  const StageGeometry g = SizeStage(*pStage, bLast, source.width, source.height, destination.width, destination.height);
  ChainImage& out = pTarget->out;
  HRESULT hr = StageOutput(pStage, bLast, pStage->m_format, g.outWidth, g.outHeight, destination, &out);
  if (FAILED(hr)) return hr;
  const bool bPlace = g.placeWidth > 0;
  const LONG writeW = bPlace ? g.placeWidth : g.outWidth;
  const LONG writeH = bPlace ? g.placeHeight : g.outHeight;
  CResizeEngine& engine = *pStage->m_pResizeEngine;
  engine.SetSource(source.width, source.height, source.stride, source.rows);
  engine.SetOutput(writeW, writeH, out.stride, out.rows);
  pTarget->pWrite = out.pData;
  if (bPlace) {
    hr = FillBorders(out.pData, pStage->m_format, writeW, writeH, g.outWidth, g.outHeight, out.stride, out.rows,
                     &pTarget->pWrite);
    if (FAILED(hr)) return hr;
  }
  out.width = g.outWidth;
  out.height = g.outHeight;
  return S_OK;
}

// Strip heights: a strip of the intermediate image of about this many bytes, with the source rows
// it is made from, stays in a core's own cache.
constexpr LONG kStripBytes = 192 * 1024;
constexpr LONG kStripRowStep = 8;

LONG StripRowsFor(VideoFormatId format, LONG width, LONG requested) {
  LONG rows = requested;
  if (rows == CColorSpaceConverter::kAutoStripRows) {
    const LONG rowBytes = static_cast<LONG>((static_cast<int64_t>(width) * FormatInfo(format).bitCount + 7) / 8);
    rows = rowBytes > 0 ? kStripBytes / rowBytes : kStripRowStep;
  }
  rows = (rows + kStripRowStep - 1) / kStripRowStep * kStripRowStep;
  return rows < kStripRowStep ? kStripRowStep : rows;
}

}  // namespace

namespace {

// The rows of pair `top` that ConvertReadRows converts: bit 0 the upper, bit 1 the lower.
int RowsToConvert(const BYTE* marks, LONG top) {
  if ((marks[top] & CResizeEngine::kChromaRead) != 0) return 3;
  return ((marks[top] & CResizeEngine::kLumaRead) != 0 ? 1 : 0) |
         ((marks[top + 1] & CResizeEngine::kLumaRead) != 0 ? 2 : 0);
}

// YUY2 to 4:2:0 planes of a strip, only the rows the resize reads: a pair whose chroma is read is
// converted whole; of one whose chroma is not read, each row whose luma is read gets its Y bytes
// alone. The bytes the resize reads are the kernel's; the rows not converted keep what they held.
// Each pair's rows prefetch the source rows of the pair converted two after it: the rows skipped
// break the runs the hardware prefetcher follows, and at 4K the source comes from memory.
template <class D>
void ConvertReadRows(const BYTE* pRows, LONG srcStride, BYTE* pStrip, LONG stripStride, LONG stripRows, LONG width,
                     LONG count, const BYTE* marks) {
  const int w = width - width % yuv::Lcm(yuv::FmtYUY2::kReadGroup, D::kWriteGroup);
  if (w <= 0) return;
  const lvp_kernel::RowTable& table = lvp_kernel::GetRowTable();
  const yuv::Planes<BYTE> out = yuv::LocatePlanes<D>(pStrip, stripStride, stripRows, count);
  auto nextFrom = [&](LONG top) {
    while (top + 1 < count && RowsToConvert(marks, top) == 0) top += 2;
    return top;
  };
  for (LONG top = nextFrom(0); top + 1 < count;) {
    const int rows = RowsToConvert(marks, top);
    const LONG next = nextFrom(top + 2);
    const LONG later = next + 1 < count ? nextFrom(next + 2) : count;
    const int laterRows = later + 1 < count ? RowsToConvert(marks, later) : 0;
    lvp_kernel::RowPrefetch prefetch{};
    for (int r = 0; r < 2; ++r)
      if ((laterRows & (1 << r)) != 0) prefetch.rows[r] = pRows + static_cast<ptrdiff_t>(later + r) * srcStride;
    lvp_kernel::RowsIn in{};
    lvp_kernel::RowsOut ro{};
    in.y[0] = pRows + static_cast<ptrdiff_t>(top) * srcStride;
    in.y[1] = in.y[0] + srcStride;
    ro.y[0] = out.Row(top);
    ro.y[1] = out.Row(top + 1);
    if ((marks[top] & CResizeEngine::kChromaRead) != 0) {
      ro.u[0] = out.u + (top / 2) * out.cStride;
      ro.v[0] = out.v + (top / 2) * out.cStride;
      table.YUY2ToI420Row(in, ro, w, &prefetch);
    } else {
      // The Y bytes alone of each row whose luma is read.
      for (int r = 0; r < 2; ++r) {
        if ((rows & (1 << r)) == 0) continue;
        table.YUY2ToYRow(lvp_kernel::InRow(in.y[r]), lvp_kernel::OutRow(ro.y[r]), w, &prefetch);
      }
    }
    top = next;
  }
}

}  // namespace

HRESULT CColorSpaceConverter::RunResize(CTransform* pStage, bool bLast, ChainImage* pCurrent,
                                        const ChainImage& destination) {
  ResizeTarget target;
  HRESULT hr = PrepareResize(pStage, bLast, *pCurrent, destination, &target);
  if (FAILED(hr)) return hr;
  hr = pStage->m_pResizeEngine->Process(pCurrent->pData, target.pWrite);
  if (FAILED(hr)) return hr;
  *pCurrent = target.out;
  return S_OK;
}

// A conversion and the resize after it run in strips where the conversion's rows depend on its
// rows alone and a strip can be addressed: a packed YUV source, one row after another (not
// by fields), into an image of RGB pixels or YUV planes that the engine scales by strips. Dithered
// and palette output, whose pattern counts rows from the bottom of the frame, never qualifies.
bool CColorSpaceConverter::RunsInStrips(LONG index) const {
  return index >= 0 && index < m_nTransformCount && CanRunInStrips(index);
}

bool CColorSpaceConverter::CanRunInStrips(LONG index) const {
  if (m_nStripRows == 0 || index + 1 >= m_nTransformCount) return false;
  const CTransform& convert = *m_pTransforms[index];
  const CTransform& resize = *m_pTransforms[index + 1];
  if (convert.m_nKind != TRANSFORM_CONVERT || resize.m_nKind != TRANSFORM_RESIZE) return false;
  const VideoFormatInfo* pSrc = GetVideoFormatInfo(convert.m_format);
  const VideoFormatInfo* pDst = GetVideoFormatInfo(convert.m_dstFormat);
  if (pSrc == nullptr || pDst == nullptr) return false;
  if (pSrc->family != FormatFamily::Yuv || pSrc->planes != PlaneLayout::Packed) return false;
  const bool rgbPixels = pDst->family == FormatFamily::Rgb;
  const bool yuvPlanes = pDst->family == FormatFamily::Yuv && pDst->planar;
  return (rgbPixels || yuvPlanes) && CResizeEngine::CanScaleStrips(convert.m_dstFormat);
}

HRESULT CColorSpaceConverter::RunInStrips(CTransform* pConvert, CTransform* pResize, bool bLast, ChainImage* pCurrent,
                                          const ChainImage& destination) {
  const StageGeometry g =
      SizeStage(*pConvert, false, pCurrent->width, pCurrent->height, destination.width, destination.height);
  LONG srcAlignH, srcAlignV;
  GetFormatAlignment(pConvert->m_format, &srcAlignH, &srcAlignV);
  const LONG group = Lcm(srcAlignV, pConvert->m_nAlignV);
  if (g.outHeight <= 0 || g.outHeight % group != 0 || kStripRowStep % group != 0) return E_UNEXPECTED;
  const LONG stripRows = StripRowsFor(pConvert->m_dstFormat, pCurrent->width, m_nStripRows);
  XRCommon::CTempBuffer& strip = pConvert->m_buffer;
  HRESULT hr = strip.Reserve(pConvert->m_dstFormat, pCurrent->width, stripRows);
  if (FAILED(hr)) return hr;
  // The resize sees the converted frame as a whole frame would show it, but for its rows.
  const ChainImage converted = {strip.Data(), g.outWidth, g.outHeight, strip.Stride(), strip.Rows()};
  ResizeTarget target;
  hr = PrepareResize(pResize, bLast, converted, destination, &target);
  CResizeEngine& engine = *pResize->m_pResizeEngine;
  if (SUCCEEDED(hr)) hr = engine.BeginStrips();
  if (FAILED(hr)) return hr;
  // A resize that leaves rows out needs only the rows it reads of a YUY2 source made 4:2:0.
  const bool toI420 = pConvert->m_pfnKernel == &YUY2ToI420, toYV12 = pConvert->m_pfnKernel == &YUY2ToYV12;
  BYTE* marks = nullptr;
  if (toI420 || toYV12) {
    if (!pConvert->m_rowMarks.Reserve(g.outHeight)) return E_OUTOFMEMORY;
    marks = pConvert->m_rowMarks.GetData();
    hr = engine.MarkSourceRows(marks);
    if (FAILED(hr)) return hr;
  }
  LONG previous = -1;
  for (LONG need = engine.NextSourceRow(); need < g.outHeight; need = engine.NextSourceRow()) {
    const LONG first = need - need % group;
    // Each strip completes at least the output row that needed `need`; a strip that did not
    // would be made again forever.
    if (first <= previous) return E_UNEXPECTED;
    previous = first;
    const LONG count = Min(stripRows, g.outHeight - first);
    const BYTE* pRows = pCurrent->pData + static_cast<ptrdiff_t>(first) * pCurrent->stride;
    if (marks == nullptr) {
      hr = pConvert->m_pfnKernel(pRows, strip.Data(), g.width, count, pCurrent->stride, count, strip.Stride(),
                                 strip.Rows(), &pConvert->m_params);
    } else if (toI420) {
      ConvertReadRows<yuv::FmtI420>(pRows, pCurrent->stride, strip.Data(), strip.Stride(), strip.Rows(), g.width,
                                    count, marks + first);
    } else {
      ConvertReadRows<yuv::FmtYV12>(pRows, pCurrent->stride, strip.Data(), strip.Stride(), strip.Rows(), g.width,
                                    count, marks + first);
    }
    if (SUCCEEDED(hr)) hr = engine.ProcessStrip(strip.Data(), strip.Rows(), first, count, target.pWrite);
    if (FAILED(hr)) return hr;
  }
  *pCurrent = target.out;
  return S_OK;
}

HRESULT CColorSpaceConverter::RunPlacement(CTransform* pStage, bool bLast, ChainImage* pCurrent,
                                           const ChainImage& destination) {
  const StageGeometry g =
      SizeStage(*pStage, bLast, pCurrent->width, pCurrent->height, destination.width, destination.height);
  ChainImage out;
  HRESULT hr = StageOutput(pStage, bLast, pStage->m_format, g.outWidth, g.outHeight, destination, &out);
  if (FAILED(hr)) return hr;
  hr = FillBorders(out.pData, pStage->m_format, g.placeWidth, g.placeHeight, out.width, out.height, out.stride,
                   out.rows, nullptr);
  if (FAILED(hr)) return hr;
  hr = PlaceImage(pCurrent->pData, pStage->m_format, g.placeWidth, g.placeHeight, pCurrent->stride, pCurrent->rows,
                  out.pData, out.width, out.height, out.stride, out.rows);
  if (FAILED(hr)) return hr;
  *pCurrent = out;
  return S_OK;
}

HRESULT CColorSpaceConverter::ConvertChain(const BYTE* pSrc, LONG srcWidth, LONG srcHeight, LONG srcStride,
                                           LONG srcRows, BYTE* pDst, LONG dstWidth, LONG dstHeight, LONG dstStride,
                                           LONG dstRows) {
  if (m_nTransformCount == 0) return S_OK;
  if (pSrc == nullptr || pDst == nullptr) return E_POINTER;
  // Kernels take a const source; the chain's images are read-only until a stage owns them.
  ChainImage current = {const_cast<BYTE*>(pSrc), srcWidth, srcHeight, srcStride, srcRows};
  const ChainImage destination = {pDst, dstWidth, dstHeight, dstStride, dstRows};
  for (LONG i = 0; i < m_nTransformCount; ++i) {
    CTransform* pStage = m_pTransforms[i];
    const bool bLast = i == m_nTransformCount - 1;
    HRESULT hr;
    if (CanRunInStrips(i)) {
      ++i;
      hr = RunInStrips(pStage, m_pTransforms[i], i == m_nTransformCount - 1, &current, destination);
      if (FAILED(hr)) return hr;
      continue;
    }
    switch (pStage->m_nKind) {
      case TRANSFORM_CONVERT:
        hr = RunConversion(pStage, bLast, &current, destination);
        break;
      case TRANSFORM_RESIZE:
        hr = RunResize(pStage, bLast, &current, destination);
        break;
      case TRANSFORM_PLACE:
        hr = RunPlacement(pStage, bLast, &current, destination);
        break;
      default:
        hr = E_INVALIDARG;
        break;
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
