#include "convert/resize_engine.h"

#include <cstring>

#include "convert/video_format.h"

namespace {

HRESULT ResizeFailure(LONG result) {
  if (result == RESIZE_E_OUTOFMEMORY) return E_OUTOFMEMORY;
  if (result == RESIZE_E_POINTER) return E_POINTER;
  return E_FAIL;
}

bool IsInterleavedChroma(VideoFormatId id) { return FormatInfo(id).planes == PlaneLayout::Interleaved; }

// Bytes of one sample of a plane: 1, or 2 for 16-bit planes (P010).
LONG SampleBytes(VideoFormatId id) { return FormatInfo(id).pixelBytes; }

LONG Half(LONG size) { return (size + 1) / 2; }

// The chroma of every planar format a resize stage works in is a half-size plane (or pairs).
constexpr bool ResizablePlanesAre420() {
  for (const VideoFormatInfo& f : kVideoFormats) {
    if (f.planar && f.resizable && (f.chromaH != 2 || f.chromaV != 2 || f.pixelBytes < 1 || f.pixelBytes > 2)) {
      return false;
    }
  }
  return true;
}
static_assert(ResizablePlanesAre420(), "planar resize scales 4:2:0 planes of 8- or 16-bit samples");

}  // namespace

CResizeEngine::~CResizeEngine() { FreeContexts(); }

void CResizeEngine::SetFormat(VideoFormatId format) { Set(&m_format, format); }
void CResizeEngine::SetMode(LONG mode) { Set(&m_nMode, mode); }
void CResizeEngine::SetBitsPerPixel(LONG bitsPerPixel) { Set(&m_nBitsPerPixel, bitsPerPixel); }

void CResizeEngine::SetSource(LONG width, LONG height, LONG stride, LONG rows) {
  Set(&m_nSrcWidth, width);
  Set(&m_nSrcHeight, height);
  Set(&m_nSrcStride, stride);
  Set(&m_nSrcRows, rows);
}

void CResizeEngine::SetOutput(LONG width, LONG height, LONG stride, LONG rows) {
  Set(&m_nOutWidth, width);
  Set(&m_nOutHeight, height);
  Set(&m_nDstStride, stride);
  Set(&m_nDstRows, rows);
}

void CResizeEngine::FreeContexts() {
  if (m_pMainContext != nullptr) FreeResizeContext(m_pMainContext);
  if (m_pChromaContext != nullptr) FreeResizeContext(m_pChromaContext);
  m_pMainContext = nullptr;
  m_pChromaContext = nullptr;
}

HRESULT CResizeEngine::Rebuild() {
  FreeContexts();
  if (!IsPlanar(m_format)) {
    const LONG r = CreateResizeContext(&m_pMainContext, m_nOutWidth, m_nOutHeight, m_nBitsPerPixel, m_nSrcWidth,
                                       m_nSrcHeight, m_nSrcStride, m_nDstStride, m_format, m_nMode);
    return r == RESIZE_OK ? S_OK : ResizeFailure(r);
  }
  // Planes are scaled one at a time, as 8-bit or 16-bit gray images.
  if (m_nSrcStride <= 0 || m_nDstStride <= 0) return E_INVALIDARG;
  const LONG sample = SampleBytes(m_format);
  const LONG planeType = sample == 2 ? FMT_XGRY16 : FMT_Gray8;
  LONG r = CreateResizeContext(&m_pMainContext, m_nOutWidth, m_nOutHeight, 8 * sample, m_nSrcWidth, m_nSrcHeight,
                               m_nSrcStride, m_nDstStride, planeType, m_nMode);
  if (r != RESIZE_OK) return ResizeFailure(r);
  const LONG srcW = Half(m_nSrcWidth), srcH = Half(m_nSrcHeight);
  const LONG outW = Half(m_nOutWidth), outH = Half(m_nOutHeight);
  LONG srcStride, dstStride;
  if (IsInterleavedChroma(m_format)) {
    // U and V are split into two tight planes on each side.
    srcStride = srcW * sample;
    dstStride = outW * sample;
    if (!m_srcChroma.Reserve(2 * srcStride * srcH) || !m_dstChroma.Reserve(2 * dstStride * outH)) {
      return E_OUTOFMEMORY;
    }
  } else {
    srcStride = Half(m_nSrcStride);
    dstStride = Half(m_nDstStride);
  }
  r = CreateResizeContext(&m_pChromaContext, outW, outH, 8 * sample, srcW, srcH, srcStride, dstStride, planeType,
                          m_nMode);
  return r == RESIZE_OK ? S_OK : ResizeFailure(r);
}

// Checks the mode and rebuilds the contexts after a change.
HRESULT CResizeEngine::Prepare() {
  if (m_nMode != 0 && m_nMode != 1 && m_nMode != 2 && m_nMode != 4) return E_INVALIDARG;
  if (m_bChanged) {
    const HRESULT hr = Rebuild();
    if (FAILED(hr)) {
      FreeContexts();
      return hr;
    }
    m_bChanged = false;
  }
  return S_OK;
}

HRESULT CResizeEngine::Process(const BYTE* pSrc, BYTE* pDst) {
  if (m_nMode != 0 && m_nMode != 1 && m_nMode != 2 && m_nMode != 4) return E_INVALIDARG;
  if (pSrc == nullptr || pDst == nullptr) return E_POINTER;
  HRESULT hr = Prepare();
  if (FAILED(hr)) return hr;
  LONG r = ResizeImage(pSrc, pDst, m_pMainContext);
  if (r == RESIZE_OK && IsPlanar(m_format)) {
    const BYTE* pSrcChroma = pSrc + ((m_nSrcRows + 1) & ~1) * m_nSrcStride;
    BYTE* pDstChroma = pDst + ((m_nDstRows + 1) & ~1) * m_nDstStride;
    hr = IsInterleavedChroma(m_format) ? ProcessInterleavedChroma(pSrcChroma, pDstChroma)
                                       : ProcessPlanarChroma(pSrcChroma, pDstChroma);
  } else if (r != RESIZE_OK) {
    hr = ResizeFailure(r);
  }
  if (FAILED(hr)) {
    FreeContexts();
    m_bChanged = true;
  }
  return hr;
}

bool CResizeEngine::CanScaleStrips(VideoFormatId format) {
  return GetVideoFormatInfo(format) != nullptr && !IsInterleavedChroma(format);
}

HRESULT CResizeEngine::BeginStrips() {
  if (!CanScaleStrips(m_format)) return E_UNEXPECTED;
  const HRESULT hr = Prepare();
  if (FAILED(hr)) return hr;
  m_nNextRow = m_nNextChromaRow = 0;
  return S_OK;
}

LONG CResizeEngine::NextSourceRow() const {
  if (m_pMainContext == nullptr) return m_nSrcHeight;
  LONG row = ResizeFirstSourceRow(m_pMainContext, m_nNextRow);
  if (m_pChromaContext != nullptr) {
    const LONG chromaRow = 2 * ResizeFirstSourceRow(m_pChromaContext, m_nNextChromaRow);
    row = chromaRow < row ? chromaRow : row;
  }
  return row < m_nSrcHeight ? row : m_nSrcHeight;
}

HRESULT CResizeEngine::MarkSourceRows(BYTE* marks) const {
  if (marks == nullptr) return E_POINTER;
  if (m_pMainContext == nullptr || m_bChanged) return E_UNEXPECTED;
  memset(marks, 0, m_nSrcHeight);
  ResizeMarkSourceRows(m_pMainContext, marks, 1, kLumaRead);
  if (m_pChromaContext != nullptr) ResizeMarkSourceRows(m_pChromaContext, marks, 2, kChromaRead);
  return S_OK;
}

HRESULT CResizeEngine::ProcessStrip(const BYTE* pStrip, LONG stripRows, LONG first, LONG count, BYTE* pDst) {
  if (pStrip == nullptr || pDst == nullptr) return E_POINTER;
  if (m_pMainContext == nullptr || m_bChanged) return E_UNEXPECTED;
  if (first < 0 || count <= 0 || count > stripRows || first + count > m_nSrcHeight) return E_INVALIDARG;
  const LONG end = first + count;
  LONG r = ResizeImageRows(pStrip, first, end, pDst, m_pMainContext, &m_nNextRow);
  if (r == RESIZE_OK && m_pChromaContext != nullptr) {
    // Chroma row c holds luma rows 2c and 2c + 1; the frame's odd last row has one of its own.
    if (first % 2 != 0) return E_INVALIDARG;
    const LONG cFirst = first / 2, cEnd = end == m_nSrcHeight ? Half(end) : end / 2;
    const LONG cSrcStride = Half(m_nSrcStride), cDstStride = Half(m_nDstStride);
    const BYTE* pSrcU = pStrip + ((stripRows + 1) & ~1) * m_nSrcStride;
    const BYTE* pSrcV = pSrcU + cSrcStride * Half(stripRows);
    BYTE* pDstU = pDst + ((m_nDstRows + 1) & ~1) * m_nDstStride;
    BYTE* pDstV = pDstU + cDstStride * Half(m_nDstRows);
    LONG next = m_nNextChromaRow;
    r = ResizeImageRows(pSrcU, cFirst, cEnd, pDstU, m_pChromaContext, &next);
    if (r == RESIZE_OK) r = ResizeImageRows(pSrcV, cFirst, cEnd, pDstV, m_pChromaContext, &m_nNextChromaRow);
  }
  return r == RESIZE_OK ? S_OK : ResizeFailure(r);
}

HRESULT CResizeEngine::ProcessInterleavedChroma(const BYTE* pSrcChroma, BYTE* pDstChroma) {
  const LONG sample = SampleBytes(m_format);
  const LONG srcW = Half(m_nSrcWidth), srcH = Half(m_nSrcHeight);
  const LONG outW = Half(m_nOutWidth), outH = Half(m_nOutHeight);
  BYTE* pSrcU = m_srcChroma.GetData();
  BYTE* pSrcV = m_srcChroma.GetData() + srcW * sample * srcH;
  for (LONG y = 0; y < srcH; ++y) {
    const BYTE* pPair = pSrcChroma + y * m_nSrcStride;
    BYTE* pU = pSrcU + y * srcW * sample;
    BYTE* pV = pSrcV + y * srcW * sample;
    for (LONG x = 0; x < srcW; ++x, pPair += 2 * sample) {
      memcpy(pU + x * sample, pPair, sample);
      memcpy(pV + x * sample, pPair + sample, sample);
    }
  }
  BYTE* pDstU = m_dstChroma.GetData();
  BYTE* pDstV = m_dstChroma.GetData() + outW * sample * outH;
  LONG r = ResizeImage(pSrcU, pDstU, m_pChromaContext);
  if (r == RESIZE_OK) r = ResizeImage(pSrcV, pDstV, m_pChromaContext);
  if (r != RESIZE_OK) return ResizeFailure(r);
  for (LONG y = 0; y < outH; ++y) {
    BYTE* pPair = pDstChroma + y * m_nDstStride;
    const BYTE* pU = pDstU + y * outW * sample;
    const BYTE* pV = pDstV + y * outW * sample;
    for (LONG x = 0; x < outW; ++x, pPair += 2 * sample) {
      memcpy(pPair, pU + x * sample, sample);
      memcpy(pPair + sample, pV + x * sample, sample);
    }
  }
  return S_OK;
}

HRESULT CResizeEngine::ProcessPlanarChroma(const BYTE* pSrcChroma, BYTE* pDstChroma) {
  LONG r = ResizeImage(pSrcChroma, pDstChroma, m_pChromaContext);
  if (r == RESIZE_OK) {
    const BYTE* pSrcSecond = pSrcChroma + Half(m_nSrcStride) * Half(m_nSrcRows);
    BYTE* pDstSecond = pDstChroma + Half(m_nDstStride) * Half(m_nDstRows);
    r = ResizeImage(pSrcSecond, pDstSecond, m_pChromaContext);
  }
  return r == RESIZE_OK ? S_OK : ResizeFailure(r);
}
