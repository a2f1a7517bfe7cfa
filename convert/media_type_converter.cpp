#include "convert/media_type_converter.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "convert/cpu_features.h"
#include "diag/names.h"
#include "diag/trace.h"

namespace {

// |v|, with INT32_MIN (which no valid type has) saturating instead of overflowing.
LONG Abs(LONG v) { return v >= 0 ? v : v == INT32_MIN ? INT32_MAX : -v; }

// Bytes a sample must hold for the chain to read or write the whole bitmap: chroma planes
// follow all of its rows, and rows are as far apart as the header's stride says. -1 when the
// stride cannot hold a row of the format or the size does not fit in 32 bits.
LONG RequiredImageBytes(VideoFormatId id, const VideoTypeInfo& info, const VideoFrameGeometry& geometry) {
  WORD bitCount;
  BOOL planar;
  LONG rowStride, size;
  if (FAILED(GetFormatBitCount(id, &bitCount, nullptr, &planar)) ||
      FAILED(ComputeStrideAndSize(id, info.width, geometry.rows, bitCount, planar, &rowStride, &size))) {
    return -1;
  }
  if (geometry.stride < rowStride) return -1;
  // The kernels find the chroma planes after all rows at the header's stride, with half that
  // stride, so a padded planar bitmap needs the 4:2:0 size rule applied to its own stride.
  LONGLONG strided = static_cast<LONGLONG>(geometry.stride) * geometry.rows;
  if (planar) strided += static_cast<LONGLONG>((geometry.stride + 1) >> 1) * (geometry.rows & ~1);
  const LONGLONG bytes = strided > size ? strided : size;
  return bytes > 0x7FFFFFFF ? -1 : static_cast<LONG>(bytes);
}

// Chroma planes are halves (quarters for YVU9) of the luma plane: a planar bitmap whose size
// is not a multiple of its blocks has no consistent layout.
bool HasWholeChromaBlocks(VideoFormatId id, const VideoTypeInfo& info) {
  const VideoFormatInfo* format = GetVideoFormatInfo(id);
  if (format == nullptr || !format->planar) return true;
  return info.width % format->alignH == 0 && Abs(info.height) % format->alignV == 0;
}

// The sizes and the layout of one side, as the constructor needs them.
struct SideInfo {
  VideoFormatId id;
  VideoFrameGeometry geometry;
  LONG cbImage;
};

HRESULT ReadSide(const CMediaType& mt, const VideoTypeInfo& info, SideInfo* pSide) {
  HRESULT hr = GetFormatInfo(info, &pSide->id, &pSide->geometry);
  if (FAILED(hr)) return hr;
  if (GetBitmapHeader(mt, info) == nullptr) return E_INVALIDARG;
  pSide->cbImage = RequiredImageBytes(pSide->id, info, pSide->geometry);
  return pSide->cbImage < 0 ? E_INVALIDARG : S_OK;
}

// Validation of one side from its description (IsValidInputMediaType's rules).
HRESULT ValidateType(const CMediaType& type, const VideoTypeInfo& info) {
  if (*type.Type() != MEDIATYPE_Video) return VFW_E_INVALID_MEDIA_TYPE;
  if (info.kind == nullptr || !info.kind->convertible) return VFW_E_INVALID_MEDIA_TYPE;
  if (type.Format() == nullptr || static_cast<LONG>(type.FormatLength()) < static_cast<LONG>(info.kind->structLength)) {
    return E_INVALIDARG;
  }
  if (info.rcTarget.left != 0 || info.rcTarget.top != 0) return VFW_E_INVALID_MEDIA_TYPE;
  if (info.id == FMT_None) return VFW_E_INVALID_MEDIA_TYPE;
  VideoFrameGeometry geometry;
  HRESULT hr = GetVideoGeometry(info, &geometry);
  if (FAILED(hr)) return hr;
  if (GetBitmapHeader(type, info) == nullptr || !HasWholeChromaBlocks(info.id, info)) return E_INVALIDARG;
  // A renderer downstream reads the masks and colours the header declares: they must be there.
  if (!HoldsDeclaredTables(type, info)) return E_INVALIDARG;
  const LONG cbImage = RequiredImageBytes(info.id, info, geometry);
  if (cbImage < 0) return E_INVALIDARG;
  const ULONG cbType = GetMediaTypeSize(type, info);
  if (cbType >= static_cast<ULONG>(cbImage)) return S_OK;
  TracePrint("\nCMediaTypeConverter::IsValidInputMediaType(%s): Warning! uSizeImage=%d > GetMediaTypeSize()=%d",
             DescribeMediaType(&type), cbImage, static_cast<int>(cbType));
  return E_INVALIDARG;
}

// The size aligned for the input format and then for the output format; false when either
// alignment leaves nothing.
bool AlignForBoth(VideoFormatId in, VideoFormatId out, LONG width, LONG height, LONG* pWidth, LONG* pHeight) {
  VideoImageGeometry g;
  if (FAILED(GetImageGeometry(in, width, height, false, &g))) return false;
  if (FAILED(GetImageGeometry(out, g.width, g.height, false, &g))) return false;
  *pWidth = g.width;
  *pHeight = g.height;
  return true;
}

// Whether the pair needs a resize stage. Sizes that differ only by the output format's
// alignment need none.
bool NeedsResize(VideoFormatId inId, const VideoFrameGeometry& in, VideoFormatId outId,
                 const VideoFrameGeometry& out) {
  if (in.width == out.width && Abs(in.height) == Abs(out.height) && in.displayWidth == out.displayWidth &&
      Abs(in.displayHeight) == Abs(out.displayHeight)) {
    return false;
  }
  LONG w1, h1, w2, h2;
  return !AlignForBoth(inId, outId, in.width, in.height, &w1, &h1) ||
         !AlignForBoth(inId, outId, in.displayWidth, in.displayHeight, &w2, &h2) || w1 != out.width ||
         h1 != Abs(out.height) || w2 != out.displayWidth || h2 != Abs(out.displayHeight);
}

}  // namespace

// --- CMediaTypeConverter ------------------------------------------------------------------

HRESULT CMediaTypeConverter::IsValidInputMediaType(const CMediaType* pType) {
  if (pType == nullptr) return E_POINTER;
  return ValidateType(*pType, ReadVideoTypeInfo(pType));
}

CMediaTypeConverter::CMediaTypeConverter(const CMediaType* pInput, const CMediaType* pOutput, HRESULT* phr) {
  HRESULT hr = (pInput == nullptr || pOutput == nullptr) ? E_POINTER : S_OK;
  if (SUCCEEDED(hr)) hr = m_mtInput.Set(*pInput);
  if (SUCCEEDED(hr)) hr = m_mtOutput.Set(*pOutput);
  if (SUCCEEDED(hr)) hr = Initialize(ReadVideoTypeInfo(&m_mtInput), ReadVideoTypeInfo(&m_mtOutput));
  if (phr != nullptr) *phr = hr;
}

CMediaTypeConverter::CMediaTypeConverter(const CMediaType& input, const VideoTypeInfo& inInfo,
                                         const CMediaType& output, const VideoTypeInfo& outInfo, HRESULT* phr) {
  HRESULT hr = m_mtInput.Set(input);
  if (SUCCEEDED(hr)) hr = m_mtOutput.Set(output);
  if (SUCCEEDED(hr)) hr = Initialize(inInfo, outInfo);
  *phr = hr;
}

HRESULT CMediaTypeConverter::Initialize(const VideoTypeInfo& inInfo, const VideoTypeInfo& outInfo) {
  SideInfo in, out;
  HRESULT hr = ReadSide(m_mtInput, inInfo, &in);
  if (SUCCEEDED(hr)) hr = ReadSide(m_mtOutput, outInfo, &out);
  if (FAILED(hr)) return hr;
  m_inputFormat = in.id;
  m_outputFormat = out.id;
  m_input = in.geometry;
  m_output = out.geometry;
  m_cbInputImage = in.cbImage;
  m_cbOutputImage = out.cbImage;

  // The value is not needed here (the kernels' row table reads it): asking for it as the
  // first converter is built makes the once-per-process processor query happen now, not in
  // the first frame.
  GetProcessorLevel();

  const bool bResize = NeedsResize(in.id, in.geometry, out.id, out.geometry);

  int firstRow, secondRow, resizePosition;
  if (PlanConversion(m_inputFormat, m_outputFormat, bResize, &firstRow, &secondRow, &resizePosition) != 0) {
    return S_FALSE;
  }
  hr = BuildChain(firstRow, secondRow, resizePosition);
  if (FAILED(hr)) return hr;

  // A negative stride walks that side from its last row upwards: the picture turns over once.
  const bool bInputBottomUp = IsBottomUp(inInfo);
  if (bInputBottomUp != IsBottomUp(outInfo)) {
    if (bInputBottomUp) {
      m_input.stride = -m_input.stride;
    } else {
      m_output.stride = -m_output.stride;
    }
  }

  hr = HandStageParameters(inInfo);
  if (FAILED(hr)) return hr;

  hr = PlaceForAspect();
  if (FAILED(hr)) {
    TracePrint("\nCMediaTypeConverter(): Warning! CenterOutputInRectangle failed %s", GetResultCodeName(hr));
    return hr;
  }
  // A picture too small for a stage is refused here, when the converter is built, not on
  // every frame.
  return CheckFrameSizes(m_input.width, m_input.height, m_output.width, m_output.height);
}


HRESULT CMediaTypeConverter::HandStageParameters(const VideoTypeInfo& inInfo) {
  // A same-format resize is the whole chain: it scales the indices or samples as they are, and
  // no stage would take a table (SetPalette and SetGrayInfo would say E_UNEXPECTED).
  if (!HasConversionStage()) return S_OK;
  const bool bGrayIn = FormatInfo(m_inputFormat).family == FormatFamily::ExtGray;
  if (bGrayIn) {
    const bool bGrayOut = FormatInfo(m_outputFormat).family == FormatFamily::ExtGray;
    return SetGrayInfo(m_mtInput.Format(), m_mtInput.FormatLength(), bGrayOut ? m_mtOutput.Format() : nullptr,
                       bGrayOut ? m_mtOutput.FormatLength() : 0);
  }
  // The description counts only a table that the block holds whole.
  if (inInfo.paletteEntries == 0) return S_OK;
  return SetPalette(reinterpret_cast<const RGBQUAD*>(m_mtInput.Format() + inInfo.paletteOffset), inInfo.paletteEntries);
}

HRESULT CMediaTypeConverter::PlaceForAspect() {
  const LONG iw = m_input.displayWidth, ih = Abs(m_input.displayHeight);
  const LONG ow = m_output.displayWidth, oh = Abs(m_output.displayHeight);
  LONG width, height;
  if (static_cast<LONGLONG>(ow) * ih < static_cast<LONGLONG>(iw) * oh) {
    // Relatively wider input: letterbox. Two rows of difference are absorbed by stretching.
    height = MulDiv(ih, ow, iw);
    width = ow;
    if (height + 2 >= oh) return S_OK;
  } else {
    width = MulDiv(iw, oh, ih);
    height = oh;
    if (width + 2 >= ow) return S_OK;
  }
  // From display units to output pixels.
  if (m_output.width != ow) width = MulDiv(width, m_output.width, ow);
  if (Abs(m_output.height) != oh) height = MulDiv(height, Abs(m_output.height), oh);
  // A picture far wider or taller than the frame keeps no row or column of it.
  if (width <= 0 || height <= 0) return VFW_E_TYPE_NOT_ACCEPTED;
  return CenterOutputInRectangle(width, height);
}

HRESULT CMediaTypeConverter::Convert(const BYTE* pSrc, LONG srcLength, BYTE* pDst, LONG dstLength) {
  if (pSrc == nullptr || pDst == nullptr) return E_POINTER;
  // A short sample is never read or written past its end.
  if (srcLength < m_cbInputImage || dstLength < m_cbOutputImage) return E_INVALIDARG;
  if (m_input.stride < 0) pSrc += (m_input.height - 1) * static_cast<LONGLONG>(-m_input.stride);
  if (m_output.stride < 0) pDst += (m_output.height - 1) * static_cast<LONGLONG>(-m_output.stride);
  return ConvertChain(pSrc, m_input.width, m_input.height, m_input.stride, m_input.rows, pDst, m_output.width,
                      m_output.height, m_output.stride, m_output.rows);
}

// --- CMediaTypeConverter2 -----------------------------------------------------------------

namespace {

// A format block read as a video info header, for the deep comparison.
struct VideoHeaderView {
  const BITMAPINFOHEADER* pBmi;
  LONG aspectX, aspectY;
};

// Only a block that holds its whole structure is compared.
bool ReadVideoHeader(const AM_MEDIA_TYPE& mt, const VideoTypeInfo& info, VideoHeaderView* pView) {
  if (mt.pbFormat == nullptr || info.kind == nullptr || info.blockLength < info.kind->structLength) return false;
  pView->pBmi = reinterpret_cast<const BITMAPINFOHEADER*>(mt.pbFormat + info.headerOffset);
  pView->aspectX = info.kind->ownAspect ? info.aspectX : info.width;
  pView->aspectY = info.kind->ownAspect ? info.aspectY : Abs(info.height);
  return true;
}

// Compressions whose bitmaps are top-down whatever the sign of biHeight, so that a height of
// the other sign is the same picture.
bool IsSignFreeCompression(DWORD compression) {
  const VideoFormatInfo* info = GetVideoFormatInfo(GetFormatIdFromCompression(compression));
  return info != nullptr && info->orientation == Orientation::TopDownSignFree;
}

// The bitmap header's fields up to biClrUsed: what two headers of the same picture share
// whatever their sample size or importance count says.
constexpr size_t kComparedHeaderBytes = offsetof(BITMAPINFOHEADER, biClrImportant);
static_assert(kComparedHeaderBytes == 36, "the first 36 bytes of a bitmap header");

// Equal rectangles, or both standing for the whole picture of A.
bool SameRect(const RECT& a, const RECT& b, const BITMAPINFOHEADER& bmiA) {
  if (memcmp(&a, &b, sizeof(RECT)) == 0) return true;
  auto whole = [&](const RECT& r) {
    return r.left == 0 && r.top == 0 && (r.right == 0 || r.right == bmiA.biWidth) &&
           (r.bottom == 0 || r.bottom == Abs(bmiA.biHeight));
  };
  return whole(a) && whole(b);
}

REFERENCE_TIME FrameDuration(REFERENCE_TIME t) { return t == 0 ? kDefaultAvgTimePerFrame : t; }

bool DeepCompare(const AM_MEDIA_TYPE& a, const VideoTypeInfo& infoA, const AM_MEDIA_TYPE& b,
                 const VideoTypeInfo& infoB) {
  VideoHeaderView va, vb;
  if (!ReadVideoHeader(a, infoA, &va) || !ReadVideoHeader(b, infoB, &vb)) return false;
  if (static_cast<LONGLONG>(va.aspectX) * vb.aspectY != static_cast<LONGLONG>(vb.aspectX) * va.aspectY) return false;
  const BITMAPINFOHEADER& ha = *va.pBmi;
  const BITMAPINFOHEADER& hb = *vb.pBmi;
  if (memcmp(&ha, &hb, kComparedHeaderBytes) != 0) {
    if (ha.biWidth != hb.biWidth || Abs(ha.biHeight) != Abs(hb.biHeight) || ha.biBitCount != hb.biBitCount ||
        ha.biCompression != hb.biCompression) {
      return false;
    }
    if (ha.biHeight != hb.biHeight && !IsSignFreeCompression(ha.biCompression)) return false;
  }
  if (ha.biCompression == kXgryFourCC && ha.biSize > sizeof(BITMAPINFOHEADER)) {
    // The bit window of the extension; a block too short to hold it counts as different.
    const ULONG end = ha.biSize < kXgryBitWindowHeaderBytes ? ha.biSize : kXgryBitWindowHeaderBytes;
    if (infoA.headerOffset + end > infoA.blockLength || infoB.headerOffset + end > infoB.blockLength) return false;
    const ULONG from = sizeof(BITMAPINFOHEADER);
    if (memcmp(reinterpret_cast<const BYTE*>(&ha) + from, reinterpret_cast<const BYTE*>(&hb) + from, end - from) != 0) {
      return false;
    }
  }
  const REFERENCE_TIME ta = FrameDuration(infoA.frameDuration);
  const REFERENCE_TIME tb = FrameDuration(infoB.frameDuration);
  // Unsigned difference: frame times from a hostile type may be far enough apart to overflow.
  const uint64_t timeGap = ta > tb ? static_cast<uint64_t>(ta) - static_cast<uint64_t>(tb)
                                   : static_cast<uint64_t>(tb) - static_cast<uint64_t>(ta);
  if (timeGap > 1) return false;
  return SameRect(infoA.rcSource, infoB.rcSource, ha) && SameRect(infoA.rcTarget, infoB.rcTarget, ha);
}

}  // namespace

bool CMediaTypeConverter2::IsSameMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  if (a.majortype != b.majortype || a.subtype != b.subtype) return false;
  const VideoTypeInfo infoA = ReadVideoTypeInfo(&a), infoB = ReadVideoTypeInfo(&b);
  if (a.formattype != b.formattype) {
    return infoA.kind != nullptr && infoB.kind != nullptr && DeepCompare(a, infoA, b, infoB);
  }
  if (a.cbFormat == b.cbFormat) {
    if (a.cbFormat == 0) return true;
    if (a.pbFormat == nullptr || b.pbFormat == nullptr) return false;
    return memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0 || DeepCompare(a, infoA, b, infoB);
  }
  if (a.cbFormat == 0 || b.cbFormat == 0 || a.pbFormat == nullptr || b.pbFormat == nullptr) return false;
  if (a.majortype != MEDIATYPE_Video) return false;
  // Blocks of different lengths may be one picture with more or less after the header; an MPEG
  // sequence header is part of the picture.
  if (infoA.kind == nullptr || infoA.kind->sequenceHeader) return false;
  ULONG minimum = infoA.kind->structLength;
  // A VideoInfo block with an extended gray header is as long as that header says.
  if (a.formattype == FORMAT_VideoInfo && infoA.hasHeader && infoA.compression == kXgryFourCC) {
    minimum = infoA.headerSize;
  }
  if (a.cbFormat < minimum || b.cbFormat < minimum) return false;
  const ULONG common = a.cbFormat < b.cbFormat ? a.cbFormat : b.cbFormat;
  return memcmp(a.pbFormat, b.pbFormat, common) == 0 || DeepCompare(a, infoA, b, infoB);
}

CMediaTypeConverter2::CMediaTypeConverter2(LPCSTR name) {
  InitializeCriticalSection(&m_csConverter);
  snprintf(m_szName, sizeof(m_szName), "%sCvt2", name != nullptr ? name : "");
}

CMediaTypeConverter2::~CMediaTypeConverter2() {
  {
    CAutoConverterLock lock(&m_csConverter);
    delete m_pConverter;
    m_pConverter = nullptr;
  }
  DeleteCriticalSection(&m_csConverter);
}

HRESULT CMediaTypeConverter2::CanConvert(const CMediaType* pInput, const CMediaType* pOutput) {
  // Each type is read once; validation, the plan and the converter all answer from that.
  const VideoTypeInfo inInfo = ReadVideoTypeInfo(pInput), outInfo = ReadVideoTypeInfo(pOutput);
  HRESULT hr = pInput != nullptr ? ValidateType(*pInput, inInfo) : E_POINTER;
  if (SUCCEEDED(hr)) hr = pOutput != nullptr ? ValidateType(*pOutput, outInfo) : E_POINTER;
  if (FAILED(hr)) return hr;
  // The same resize decision as the converter's.
  VideoFormatId inId, outId;
  VideoFrameGeometry in, out;
  hr = GetFormatInfo(inInfo, &inId, &in);
  if (SUCCEEDED(hr)) hr = GetFormatInfo(outInfo, &outId, &out);
  if (FAILED(hr)) return hr;
  const BOOL bResize = NeedsResize(inId, in, outId, out);
  int firstRow, secondRow, resizePosition;
  if (CColorSpaceConverter::PlanConversion(inId, outId, bResize, &firstRow, &secondRow, &resizePosition) != 0) {
    return S_FALSE;
  }
  // A plan is not yet a chain: letterboxing may find no format it can paint black, or a stage
  // no whole pixel group to convert. The pair is accepted exactly when its converter builds.
  hr = S_OK;
  const CMediaTypeConverter converter(*pInput, inInfo, *pOutput, outInfo, &hr);
  if (hr == E_OUTOFMEMORY) return hr;
  return hr == S_OK ? S_OK : S_FALSE;
}

HRESULT CMediaTypeConverter2::SetConverterMediaType(BOOL bOutput, const CMediaType* pType) {
  if (pType == nullptr) return E_POINTER;
  // Validation reads the other direction's type without the lock, as the owner serialises
  // type changes on its own.
  HRESULT hr;
  if (bOutput) {
    hr = m_mtInput.IsValid() ? CanConvert(&m_mtInput, pType) : CMediaTypeConverter::IsValidInputMediaType(pType);
  } else {
    hr = CMediaTypeConverter::IsValidInputMediaType(pType);
    if (SUCCEEDED(hr) && m_mtOutput.IsValid()) hr = CanConvert(pType, &m_mtOutput);
  }
  if (FAILED(hr)) return hr;

  CAutoConverterLock lock(&m_csConverter);
  CMediaType& stored = bOutput ? m_mtOutput : m_mtInput;
  if (stored.IsValid() && IsSameMediaType(stored, *pType)) return S_OK;
  hr = stored.Set(*pType);
  if (FAILED(hr)) return hr;
  delete m_pConverter;
  m_pConverter = nullptr;
  return S_OK;
}

HRESULT CMediaTypeConverter2::SetConverterMediaTypeCopy(BOOL bOutput, const AM_MEDIA_TYPE* pType) {
  if (pType == nullptr) return E_POINTER;
  HRESULT hr = S_OK;
  const CMediaType copy(*pType, &hr);
  if (FAILED(hr)) return hr;
  return SetConverterMediaType(bOutput, &copy);
}

HRESULT CMediaTypeConverter2::OnMediaTypeChanged(BOOL, IMediaSample*, CMediaType*) { return S_OK; }

HRESULT CMediaTypeConverter2::CreateAndInitConverter() {
  CAutoConverterLock lock(&m_csConverter);
  if (!m_mtInput.IsValid() || !m_mtOutput.IsValid()) return S_OK;
  TracePrint("\n%s.CreateAndInitConverter: \n     In  = %s\n     Out = %s", m_szName, DescribeMediaType(&m_mtInput),
             DescribeMediaType(&m_mtOutput));
  delete m_pConverter;
  m_pConverter = nullptr;
  HRESULT hr = S_OK;
  CMediaTypeConverter* pConverter = new (std::nothrow) CMediaTypeConverter(&m_mtInput, &m_mtOutput, &hr);
  if (pConverter == nullptr) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete pConverter;
    return hr;
  }
  m_pConverter = pConverter;
  return S_OK;
}
