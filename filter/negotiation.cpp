// Media type negotiation: what the pins accept and offer, the output buffers, and the input
// allocator's resize when the running input takes a new format.
#include <windows.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstdint>

#include "convert/color_space_converter.h"
#include "convert/video_format.h"
#include "filter/live_video_processor.h"

namespace {

const GUID* const kInputSubtypes[] = {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_YUY2,
                                      &MEDIASUBTYPE_UYVY,  &MEDIASUBTYPE_YV12,  &MEDIASUBTYPE_I420,
                                      &MEDIASUBTYPE_IYUV,  &MEDIASUBTYPE_NV12};

bool IsInputSubtype(const GUID& subtype) {
  for (const GUID* p : kInputSubtypes) {
    if (IsEqualGUID(*p, subtype)) return true;
  }
  return false;
}

bool Is420(const GUID& subtype) {
  return IsEqualGUID(subtype, MEDIASUBTYPE_YV12) || IsEqualGUID(subtype, MEDIASUBTYPE_I420) ||
         IsEqualGUID(subtype, MEDIASUBTYPE_IYUV) || IsEqualGUID(subtype, MEDIASUBTYPE_NV12);
}

bool IsPacked422(const GUID& subtype) {
  return IsEqualGUID(subtype, MEDIASUBTYPE_YUY2) || IsEqualGUID(subtype, MEDIASUBTYPE_UYVY);
}

// The bitmap header of a VIDEOINFOHEADER or VIDEOINFOHEADER2 block long enough for its header.
const BITMAPINFOHEADER* VideoBitmapHeader(const AM_MEDIA_TYPE* pmt) {
  if (pmt->pbFormat == nullptr) return nullptr;
  if (IsEqualGUID(pmt->formattype, FORMAT_VideoInfo) && pmt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    return &reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader;
  }
  if (IsEqualGUID(pmt->formattype, FORMAT_VideoInfo2) && pmt->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(pmt->pbFormat)->bmiHeader;
  }
  return nullptr;
}

// The offer of format id for the input: the input's type in the given header kind, rebuilt
// for id at the input's picture size and frame rate, or at the configured ones.
HRESULT BuildOffer(const CMediaType& in, const VideoFrameGeometry& geometry, const LiveVideoOutputConfig& config,
                   VideoFormatId id, const GUID& formatType, CMediaType* pOffer) {
  HRESULT hr = pOffer->Set(in);
  if (FAILED(hr)) return hr;
  pOffer->SetFormatType(&formatType);
  const GUID& subtype = GetSubtypeFromFormatId(id);
  if (IsEqualGUID(subtype, GUID_NULL)) return VFW_E_INVALID_MEDIA_TYPE;
  const bool bSized = config.width != 0 || config.height != 0;
  const LONG width = config.width != 0 ? config.width : geometry.width;
  const LONG height = config.height != 0 ? config.height : geometry.height;
  const REFERENCE_TIME duration = config.HasRate() ? OutputConfigFrameDuration(config) : GetAvgTimePerFrame(&in);
  hr = BuildVideoMediaType(pOffer, subtype, width, height, duration, id);
  // A chosen size is the picture itself, in square pixels: the input's aspect and display size
  // would undo it.
  if (SUCCEEDED(hr) && !bSized && IsEqualGUID(in.formattype, FORMAT_VideoInfo2)) {
    hr = AdjustOutputForVideoInfo2(pOffer, &in);
  }
  return hr;
}

// The allocator granted at least what was asked.
bool Granted(const ALLOCATOR_PROPERTIES& request, const ALLOCATOR_PROPERTIES& actual) {
  return actual.cBuffers >= request.cBuffers && actual.cbBuffer >= request.cbBuffer &&
         actual.cbAlign >= request.cbAlign;
}

}  // namespace

HRESULT CLiveVideoProcessor::InputFrameBytes(const CMediaType* pmt, LONG* pBytes) {
  *pBytes = 0;
  const BITMAPINFOHEADER* bih = VideoBitmapHeader(pmt);
  if (bih == nullptr) return E_INVALIDARG;
  // In 64 bits: a header may claim any size, and the product must still fit a buffer length.
  const int64_t stride = ((int64_t{bih->biBitCount} * bih->biWidth + 31) / 8) & ~int64_t{3};
  const int64_t rows = bih->biHeight < 0 ? -int64_t{bih->biHeight} : int64_t{bih->biHeight};
  const int64_t bytes = stride * rows;
  if (stride <= 0 || rows == 0 || bytes > INT32_MAX) return E_INVALIDARG;
  *pBytes = static_cast<LONG>(bytes);
  return S_OK;
}

HRESULT CLiveVideoProcessor::CheckInputType(const CMediaType* mtIn) {
  CheckPointer(mtIn, E_POINTER);
  if (!IsEqualGUID(mtIn->majortype, MEDIATYPE_Video)) return VFW_E_TYPE_NOT_ACCEPTED;
  const BITMAPINFOHEADER* bih = VideoBitmapHeader(mtIn);
  if (bih == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsInputSubtype(mtIn->subtype)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (Is420(mtIn->subtype) && ((bih->biWidth & 1) != 0 || (bih->biHeight & 1) != 0)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (IsPacked422(mtIn->subtype) && (bih->biWidth & 1) != 0) return VFW_E_TYPE_NOT_ACCEPTED;
  // The converter refuses a header whose masks or colours are not in the block; so does the pin.
  if (!HoldsDeclaredTables(mtIn)) return VFW_E_TYPE_NOT_ACCEPTED;
  // A picture that has no size, or whose frame does not fit a buffer length, is never allocated.
  VideoFrameGeometry geometry;
  LONG bytes = 0;
  if (FAILED(GetVideoGeometry(mtIn, &geometry)) || FAILED(InputFrameBytes(mtIn, &bytes))) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // With an output chosen, an input it cannot be made from would leave the output unconnectable.
  const LiveVideoOutputConfig config = GetOutputConfig();
  if (!config.IsOpen()) {
    CMediaType offer;
    if (OfferFor(*mtIn, config, 0, &offer) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

HRESULT CLiveVideoProcessor::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (mtOut != nullptr && !MatchesOutputConfig(mtOut)) return VFW_E_TYPE_NOT_ACCEPTED;
  return CanConvert(mtIn, mtOut);
}

HRESULT CLiveVideoProcessor::GetMediaType(int iPosition, CMediaType* pMediaType) {
  CheckPointer(pMediaType, E_POINTER);
  if (m_pInput == nullptr || !m_pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  if (iPosition < 0) return E_INVALIDARG;
  // A copy: a sample may bring the input a new type on the streaming thread while we offer.
  CMediaType in;
  HRESULT hr = m_pInput->CopyCurrentMediaType(&in);
  if (FAILED(hr)) return hr;
  return OfferFor(in, GetOutputConfig(), iPosition, pMediaType);
}

HRESULT CLiveVideoProcessor::OfferFor(const CMediaType& in, const LiveVideoOutputConfig& config, int iPosition,
                                      CMediaType* pMediaType) {
  // A picture of non-square pixels is offered as it is first, then resized to square pixels; a
  // configuration asking for VIDEOINFOHEADER2 gets only that.
  const bool bTwice = IsEqualGUID(in.formattype, FORMAT_VideoInfo2) && !IsSquarePixel(&in);
  const GUID* kinds[2] = {&FORMAT_VideoInfo, nullptr};
  if (config.videoInfo2) {
    kinds[0] = &FORMAT_VideoInfo2;
  } else if (bTwice) {
    kinds[0] = &FORMAT_VideoInfo2;
    kinds[1] = &FORMAT_VideoInfo;
  }

  VideoFormatId candidates[kVideoFormatCount];
  LONG count = kVideoFormatCount;
  HRESULT hr = CColorSpaceConverter::ListOutputFormats(GetFormatIdFromMediaType(&in), candidates, &count);
  if (FAILED(hr)) return hr;
  VideoFrameGeometry geometry;
  hr = GetVideoGeometry(&in, &geometry);
  if (FAILED(hr)) return hr;

  // Only what the transform check takes is offered, so positions count the kept offers: a
  // format whose alignment cuts the width (V210's six-pixel groups make 640 into 636) would need
  // a letterbox it cannot paint, and a picture smaller than a format's pixel group has no size
  // in it.
  int kept = 0;
  for (LONG i = 0; i < count; ++i) {
    if (config.format != FMT_None && candidates[i] != config.format) continue;
    for (const GUID* kind : kinds) {
      if (kind == nullptr) break;
      CMediaType offer;
      hr = BuildOffer(in, geometry, config, candidates[i], *kind, &offer);
      if (SUCCEEDED(hr)) hr = MatchesConfig(config, &offer) ? CanConvert(&in, &offer) : VFW_E_TYPE_NOT_ACCEPTED;
      if (hr == E_OUTOFMEMORY) return hr;
      if (hr != S_OK) continue;
      if (kept++ == iPosition) return pMediaType->Set(offer);
    }
  }
  return VFW_S_NO_MORE_ITEMS;
}

LONG CLiveVideoProcessor::OutputSampleBytes() {
  if (m_pOutput == nullptr) return 0;
  const ULONG bytes = GetMediaTypeSize(&m_pOutput->CurrentMediaType());
  return bytes > INT32_MAX ? 0 : static_cast<LONG>(bytes);
}

HRESULT CLiveVideoProcessor::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  CheckPointer(pAllocator, E_POINTER);
  CheckPointer(pprop, E_POINTER);
  const LONG bytes = OutputSampleBytes();
  pprop->cBuffers = kOutputBufferCount;
  pprop->cbBuffer = bytes > 0 ? bytes : 1;
  pprop->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = pAllocator->SetProperties(pprop, &actual);
  if (FAILED(hr)) return hr;
  return Granted(*pprop, actual) ? S_OK : E_FAIL;
}

HRESULT CLiveVideoProcessor::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  HRESULT hr = SetConverterMediaType(direction == PINDIR_OUTPUT, pmt);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CLiveVideoProcessor::ResizeInputAllocator(IMemAllocator* pAllocator) {
  ALLOCATOR_PROPERTIES props = {};
  HRESULT hr = pAllocator->GetProperties(&props);
  if (FAILED(hr)) return hr;
  hr = pAllocator->Decommit();
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES request = props;
  hr = InputFrameBytes(&m_pInput->CurrentMediaType(), &request.cbBuffer);
  if (SUCCEEDED(hr)) {
    ALLOCATOR_PROPERTIES actual = {};
    hr = pAllocator->SetProperties(&request, &actual);
    if (SUCCEEDED(hr) && !Granted(request, actual)) hr = E_FAIL;
  }
  // Committed again whatever happened: a running source must never be left without buffers.
  HRESULT hrCommit = pAllocator->Commit();
  return FAILED(hr) ? hr : hrCommit;
}

HRESULT CLiveVideoProcessor::CompleteConnect(PIN_DIRECTION direction, IPin*) {
  if (m_pGraph == nullptr) return VFW_E_NOT_IN_GRAPH;
  if (direction == PINDIR_OUTPUT || IsStopped()) return S_OK;
  // The running input took a new type: no sample of the old one may be in the pacing loop now.
  CAutoLock lock(&m_csReceive);
  IMemAllocator* pAllocator = m_pInput->Allocator();
  if (pAllocator != nullptr) {
    HRESULT hr = ResizeInputAllocator(pAllocator);
    if (FAILED(hr)) return hr;
  }
  EmptyHeldFrame();
  return SetConverterMediaType(FALSE, &m_pInput->CurrentMediaType());
}
