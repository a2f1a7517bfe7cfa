// The filter's output configuration: taking it (and reconnecting the output for it), the types
// and capabilities it stands for, its settings and IPersistStream over them.
#include <windows.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <climits>
#include <cstdint>

#include "convert/color_space_converter.h"
#include "convert/video_format.h"
#include "filter/live_video_processor.h"

namespace {

// The settings layout's version; a block of any other is refused.
constexpr LONG kSettingsVersion = 1;
// What a value holds before it is read: no field takes it, so a value that never arrived (a
// truncated block, a missing entry) is seen.
constexpr LONG kUnread = INT32_MIN;
// The picture size capabilities and GetFormat use while no input tells one.
constexpr LONG kDefaultWidth = 640;
constexpr LONG kDefaultHeight = 480;

// Rounds toward zero: 640 with an alignment of 6 leaves a remainder of 4 and gives 636, and a
// value below the alignment gives 0, which GetFormatCaps has to catch.
LONG RoundDown(LONG value, LONG align) { return value - value % align; }

// Only the upper end is limited, because the bit rates passed in are not negative. A rate too
// large for the LONG field is reported as INT32_MAX instead of wrapping.
LONG ClampToLong(int64_t value) { return value > INT32_MAX ? INT32_MAX : static_cast<LONG>(value); }

// A type of format id at the given size, rate and header kind, from nothing else.
HRESULT BuildPlainType(VideoFormatId id, LONG width, LONG height, REFERENCE_TIME duration, bool videoInfo2,
                       CMediaType* pmt) {
  const GUID& subtype = GetSubtypeFromFormatId(id);
  if (IsEqualGUID(subtype, GUID_NULL)) return E_INVALIDARG;
  // Built in a local type, so a failure in BuildVideoMediaType leaves the caller's type untouched.
  CMediaType type;
  type.SetFormatType(videoInfo2 ? &FORMAT_VideoInfo2 : &FORMAT_VideoInfo);
  HRESULT hr = BuildVideoMediaType(&type, subtype, width, height, duration, id);
  if (FAILED(hr)) return hr;
  return pmt->Set(type);
}

}  // namespace

// Returns a copy taken under m_csConfig, so the fields belong together and the caller can go on
// without a lock. Methods that need several fields take one copy and use it throughout, since a
// second call could see a newer configuration.
LiveVideoOutputConfig CLiveVideoProcessor::GetOutputConfig() const {
  CAutoLock lock(&m_csConfig);
  return m_Config;
}

bool CLiveVideoProcessor::MatchesOutputConfig(const AM_MEDIA_TYPE* pmt) const {
  return MatchesConfig(GetOutputConfig(), pmt);
}

// Takes the configuration as an argument because ApplyOutputConfig, through OfferFor, tests one
// that is not stored yet. Fields left at zero or FMT_None match anything; the fields that are set
// must all agree.
bool CLiveVideoProcessor::MatchesConfig(const LiveVideoOutputConfig& config, const AM_MEDIA_TYPE* pmt) {
  if (config.IsOpen()) return true;
  if (pmt == nullptr) return false;
  // This works one way only: with videoInfo2 off, a VIDEOINFOHEADER2 type still matches, which
  // OfferFor relies on when it offers non-square pixels in that header first.
  if (config.videoInfo2 && !IsEqualGUID(pmt->formattype, FORMAT_VideoInfo2)) return false;
  const VideoFormatId id = GetFormatIdFromMediaType(pmt);
  if (config.format != FMT_None && id != config.format) return false;
  const BITMAPINFOHEADER* bih = GetBitmapHeader(pmt);
  if (bih == nullptr) return false;
  if (config.width != 0 && bih->biWidth != config.width) return false;
  if (config.height != 0 && bih->biHeight != config.height) {
    // Formats that read either sign as top-down take the other sign as the same picture.
    const VideoFormatInfo* info = GetVideoFormatInfo(id);
    const bool bSignFree = info != nullptr && info->orientation == Orientation::TopDownSignFree;
    // With 480 configured, a sign-free format also matches at -480; for other formats the opposite
    // sign means a different row order and is refused.
    if (!bSignFree || bih->biHeight != -config.height) return false;
  }
  if (config.HasRate()) {
    // Rates are compared as durations in 100 ns units, because that is what a media type carries.
    // 30000/1001 and 2997/100 both come to 333667 and so match the same type.
    REFERENCE_TIME duration = 0;
    if (!ReadAvgTimePerFrame(pmt, &duration) || duration != OutputConfigFrameDuration(config)) return false;
  }
  return true;
}

HRESULT CLiveVideoProcessor::SetOutputConfig(const LiveVideoOutputConfig* pConfig) {
  CheckPointer(pConfig, E_POINTER);
  if (FAILED(ValidateOutputConfig(pConfig))) return E_INVALIDARG;
  return ApplyOutputConfig(*pConfig);
}

// The open configuration needs no validation and no check against the input, so clearing is not
// refused for its values, though a running filter still refuses it.
HRESULT CLiveVideoProcessor::ClearOutputConfig() { return ApplyOutputConfig(LiveVideoOutputConfig{}); }

// Proves the configuration against the connected input before storing it, so a refusal changes
// nothing. The filter lock is held from the stopped check through the store, which keeps the
// filter from starting in between.
HRESULT CLiveVideoProcessor::ApplyOutputConfig(const LiveVideoOutputConfig& config) {
  bool bReconnect = false;
  {
    CAutoLock lock(&m_csFilter);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    // With no input connected there is nothing to test yet; CheckInputType makes the same OfferFor
    // test when an input type is proposed.
    if (m_pInput != nullptr && m_pInput->IsConnected() && !config.IsOpen()) {
      CMediaType in, offer;
      HRESULT hr = m_pInput->CopyCurrentMediaType(&in);
      if (FAILED(hr)) return hr;
      hr = OfferFor(in, config, 0, &offer);
      if (hr == E_OUTOFMEMORY) return hr;
      // OfferFor reports that nothing fits with VFW_S_NO_MORE_ITEMS, which is a success code, so
      // FAILED would miss it.
      if (hr != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    }
    {
      // m_csConfig is taken inside m_csFilter here; code that needs both must keep this order or
      // risk a deadlock.
      CAutoLock configLock(&m_csConfig);
      // Compared before the assignment, so setting the same values again does not mark the filter
      // as changed.
      if (m_Config != config) m_bConfigDirty = true;
      m_Config = config;
    }
    if (IsOutputConnected()) {
      CMediaType out;
      // The connection is redone only when its type no longer matches. An open configuration
      // matches every type, so clearing leaves a connected output with the type it has.
      bReconnect = SUCCEEDED(m_pOutput->CopyCurrentMediaType(&out)) && !MatchesConfig(config, &out);
    }
  }
  // Outside our lock: the graph disconnects and connects our pins again, under it.
  return bReconnect ? ReconnectPin(m_pOutput, nullptr) : S_OK;
}

HRESULT CLiveVideoProcessor::GetReachableFormats(VideoFormatId* pIds, LONG* pCount) {
  CheckPointer(pIds, E_POINTER);
  CheckPointer(pCount, E_POINTER);
  // *pCount is the room in pIds on entry and the number written on return. Room for the full list
  // is demanded even when the input allows fewer formats.
  if (*pCount < kVideoFormatCount) return E_INVALIDARG;
  CMediaType in;
  if (m_pInput != nullptr && m_pInput->IsConnected() && SUCCEEDED(m_pInput->CopyCurrentMediaType(&in))) {
    return CColorSpaceConverter::ListOutputFormats(GetFormatIdFromMediaType(&in), pIds, pCount);
  }
  // Format ids run from 0 without gaps, so the index is the id.
  for (int i = 0; i < kVideoFormatCount; ++i) pIds[i] = static_cast<VideoFormatId>(i);
  *pCount = kVideoFormatCount;
  return S_OK;
}

HRESULT CLiveVideoProcessor::GetConfiguredMediaType(CMediaType* pmt) {
  CheckPointer(pmt, E_POINTER);
  const LiveVideoOutputConfig config = GetOutputConfig();
  if (config.IsOpen()) return E_INVALIDARG;
  CMediaType in;
  if (m_pInput != nullptr && m_pInput->IsConnected() && SUCCEEDED(m_pInput->CopyCurrentMediaType(&in))) {
    const HRESULT hr = OfferFor(in, config, 0, pmt);
    // VFW_S_NO_MORE_ITEMS becomes an error here, so a success code means that pmt was filled.
    return hr == S_OK ? S_OK : (FAILED(hr) ? hr : VFW_E_NOT_CONNECTED);
  }
  // Without an input, format, width and height must all be configured, as there is nothing to take
  // them from. Only the rate may be open and falls back to a default.
  if (config.format == FMT_None || config.width == 0 || config.height == 0) return VFW_E_NOT_CONNECTED;
  const REFERENCE_TIME duration = config.HasRate() ? OutputConfigFrameDuration(config) : kDefaultOutputFrameDuration;
  return BuildPlainType(config.format, config.width, config.height, duration, config.videoInfo2, pmt);
}

HRESULT CLiveVideoProcessor::GetFormatCaps(int iIndex, CMediaType* pmt, VIDEO_STREAM_CONFIG_CAPS* pCaps) {
  CheckPointer(pmt, E_POINTER);
  CheckPointer(pCaps, E_POINTER);
  if (iIndex < 0) return E_INVALIDARG;
  VideoFormatId ids[kVideoFormatCount];
  LONG count = kVideoFormatCount;
  HRESULT hr = GetReachableFormats(ids, &count);
  if (FAILED(hr)) return hr;
  // S_FALSE past the last entry is how IAMStreamConfig::GetStreamCaps tells a caller that the
  // index is too high.
  if (iIndex >= count) return S_FALSE;
  const VideoFormatId id = ids[iIndex];
  const VideoFormatInfo* info = GetVideoFormatInfo(id);
  if (info == nullptr) return E_UNEXPECTED;

  const LiveVideoOutputConfig config = GetOutputConfig();
  CMediaType in;
  VideoFrameGeometry geometry = {};
  const bool bInput = m_pInput != nullptr && m_pInput->IsConnected() && SUCCEEDED(m_pInput->CopyCurrentMediaType(&in)) &&
                      SUCCEEDED(GetVideoGeometry(&in, &geometry));
  // Sizes the format cannot hold are rounded down to its alignment (V210 makes 640 into 636).
  LONG width = config.width != 0 ? config.width : (bInput ? geometry.width : kDefaultWidth);
  LONG height = config.height != 0 ? config.height : (bInput ? geometry.height : kDefaultHeight);
  width = RoundDown(width, info->alignH);
  if (height > 0) height = RoundDown(height, info->alignV);
  // A size below the alignment has been rounded to 0, and the format's smallest picture takes its
  // place: a width of 4 with an alignment of 6 becomes 6, and the height becomes alignV.
  if (width <= 0 || height == 0) width = info->alignH, height = info->alignV;
  const REFERENCE_TIME duration = config.HasRate() ? OutputConfigFrameDuration(config)
                                  : bInput         ? GetAvgTimePerFrame(&in)
                                                   : kDefaultOutputFrameDuration;
  hr = BuildPlainType(id, width, height, duration, config.videoInfo2, pmt);
  if (FAILED(hr)) return hr;

  VIDEO_STREAM_CONFIG_CAPS& caps = *pCaps;
  caps = VIDEO_STREAM_CONFIG_CAPS{};
  caps.guid = config.videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
  // The whole input picture is always used: no cropping, so its size is the only one.
  const LONG inRows = geometry.height < 0 ? -geometry.height : geometry.height;
  caps.InputSize = SIZE{bInput ? geometry.width : 0, bInput ? inRows : 0};
  caps.MinCroppingSize = caps.InputSize;
  caps.MaxCroppingSize = caps.InputSize;
  caps.CropGranularityX = 1;
  caps.CropGranularityY = 1;
  caps.CropAlignX = 1;
  caps.CropAlignY = 1;
  caps.MinOutputSize = SIZE{info->alignH, info->alignV};
  caps.MaxOutputSize = SIZE{RoundDown(kMaxConfiguredDimension, info->alignH), RoundDown(kMaxConfiguredDimension, info->alignV)};
  caps.OutputGranularityX = info->alignH;
  caps.OutputGranularityY = info->alignV;
  // Averaging resizes interpolate between two pixels each way; indexed pixels are repeated.
  const int taps = info->resize == ResizeRule::Point ? 1 : 2;
  caps.StretchTapsX = caps.StretchTapsY = caps.ShrinkTapsX = caps.ShrinkTapsY = taps;
  caps.MinFrameInterval = kMinConfiguredFrameDuration;
  caps.MaxFrameInterval = kMaxConfiguredFrameDuration;
  // If either size cannot be computed, both bit rates keep the zero they were cleared to.
  VideoImageGeometry smallest = {}, largest = {};
  if (SUCCEEDED(GetImageGeometry(id, caps.MinOutputSize.cx, caps.MinOutputSize.cy, false, &smallest)) &&
      SUCCEEDED(GetImageGeometry(id, caps.MaxOutputSize.cx, caps.MaxOutputSize.cy, false, &largest))) {
    // Rounded up: the smallest frames at the slowest rate still take a bit now and then.
    caps.MinBitsPerSecond =
        ClampToLong((int64_t{smallest.size} * 8 * 10000000 + kMaxConfiguredFrameDuration - 1) / kMaxConfiguredFrameDuration);
    // Bytes times 8 bits times 10^7 units per second, divided by the shortest interval. A frame of
    // 6220800 bytes already makes about 5 * 10^14 before the division, so the product needs 64
    // bits.
    caps.MaxBitsPerSecond = ClampToLong(int64_t{largest.size} * 8 * 10000000 / kMinConfiguredFrameDuration);
  }
  return S_OK;
}

// ---- Settings ----------------------------------------------------------------------------------

HRESULT CLiveVideoProcessor::Serialize(XRCommon::CXRArchive& archive) {
  const LiveVideoOutputConfig current = GetOutputConfig();
  // One array serves both directions: saving writes these values out and loading replaces them.
  // The order and the names are the stored layout, and the checks below use the same indexes, so a
  // change to either needs a new kSettingsVersion.
  LONG values[7] = {kSettingsVersion, current.format, current.width, current.height,
                    current.rateNum,  current.rateDen, current.videoInfo2 ? 1 : 0};
  static const char* const kNames[7] = {"Version", "Format", "Width", "Height", "RateNum", "RateDen", "VideoInfo2"};
  if (archive.IsLoading()) {
    for (LONG& v : values) v = kUnread;
  }
  for (int i = 0; i < 7; ++i) {
    HRESULT hr = archive.Exchange(&values[i], sizeof(LONG), kNames[i], XRCommon::XR_VALUE_SCALAR, VT_I4);
    if (FAILED(hr)) return hr;
    // Nothing after the version is read from a layout this code does not know.
    if (i == 0 && archive.IsLoading() && values[0] != kSettingsVersion) {
      // A version that never arrived is a plain failure; one that arrived with another number is
      // reported as a revision mismatch.
      return values[0] == kUnread ? E_FAIL : HRESULT_FROM_WIN32(ERROR_REVISION_MISMATCH);
    }
  }
  if (!archive.IsLoading()) return S_OK;
  // Success from Exchange is not taken as proof that a value arrived, so each one is compared with
  // the marker.
  for (LONG v : values) {
    if (v == kUnread) return E_FAIL;
  }
  // The range is checked before the cast to VideoFormatId. FMT_None is the upper bound and is
  // allowed, because it stands for the open format.
  if (values[1] < 0 || values[1] > FMT_None || (values[6] != 0 && values[6] != 1)) return E_INVALIDARG;
  LiveVideoOutputConfig loaded;
  loaded.format = static_cast<VideoFormatId>(values[1]);
  loaded.width = values[2];
  loaded.height = values[3];
  loaded.rateNum = values[4];
  loaded.rateDen = values[5];
  loaded.videoInfo2 = values[6] != 0;
  // Loaded values pass the same validation, stopped check and input check as values set by a
  // caller, and they are applied together only after all of them were read.
  return SetOutputConfig(&loaded);
}

// ---- IPersist, IPersistStream ------------------------------------------------------------------

STDMETHODIMP CLiveVideoProcessor::GetClassID(CLSID* pClsID) { return CTransformFilter::GetClassID(pClsID); }

STDMETHODIMP CLiveVideoProcessor::IsDirty() {
  CAutoLock lock(&m_csConfig);
  return m_bConfigDirty ? S_OK : S_FALSE;
}

STDMETHODIMP CLiveVideoProcessor::Load(IStream* pStm) {
  const HRESULT hr = Persistence().LoadFromStream(pStm, this);
  if (SUCCEEDED(hr)) {
    CAutoLock lock(&m_csConfig);
    // Applying the loaded values may have set the flag, yet the configuration now equals what the
    // stream holds, so it is cleared afterwards. A failed load leaves the flag alone.
    m_bConfigDirty = false;
  }
  return hr;
}

STDMETHODIMP CLiveVideoProcessor::Save(IStream* pStm, BOOL fClearDirty) {
  const HRESULT hr = Persistence().SaveToStream(pStm, this);
  // With fClearDirty false the caller is saving a copy, so the configuration still counts as
  // unsaved.
  if (SUCCEEDED(hr) && fClearDirty) {
    CAutoLock lock(&m_csConfig);
    m_bConfigDirty = false;
  }
  return hr;
}

STDMETHODIMP CLiveVideoProcessor::GetSizeMax(ULARGE_INTEGER* pcbSize) {
  CheckPointer(pcbSize, E_POINTER);
  pcbSize->QuadPart = Persistence().GetSerializedSize(this);
  return pcbSize->QuadPart != 0 ? S_OK : E_FAIL;
}
