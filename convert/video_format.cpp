#include "convert/video_format.h"

#include <vfwmsgs.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "convert/kernel_common.h"

namespace {

// The subtypes, by id (the rest of each row is kVideoFormats).
const GUID* const kSubtypes[] = {
#define LVP_FORMAT_SUBTYPE(id, name, subtype, ...) &MEDIASUBTYPE_##subtype,
    LVP_FORMAT_LIST(LVP_FORMAT_SUBTYPE)
#undef LVP_FORMAT_SUBTYPE
};
static_assert(sizeof(kSubtypes) / sizeof(kSubtypes[0]) == kVideoFormatCount, "one subtype per format");

constexpr int64_t kMaxSize = INT32_MAX;
constexpr DWORD kV210LowerFourCC = LVP_FOURCC('v', '2', '1', '0');
static_assert(kXgryFourCC == LVP_FOURCC('X', 'G', 'R', 'Y'), "the XGRY block and the format list name one FourCC");

// Offsets of the bitmap header in the video format blocks.
constexpr ULONG kVideoInfoHeaderOffset = offsetof(VIDEOINFOHEADER, bmiHeader);    // 48
constexpr ULONG kVideoInfo2HeaderOffset = offsetof(VIDEOINFOHEADER2, bmiHeader);  // 72
constexpr ULONG kRcTargetOffset = offsetof(VIDEOINFOHEADER, rcTarget);            // 16, all layouts
constexpr ULONG kAvgTimeOffset = offsetof(VIDEOINFOHEADER, AvgTimePerFrame);      // 40, all layouts
static_assert(offsetof(VIDEOINFOHEADER2, rcTarget) == kRcTargetOffset, "shared layout");
static_assert(offsetof(VIDEOINFOHEADER2, AvgTimePerFrame) == kAvgTimeOffset, "shared layout");
static_assert(offsetof(MPEG2VIDEOINFO, hdr.bmiHeader) == kVideoInfo2HeaderOffset, "shared layout");

bool IsKnownId(VideoFormatId id) { return id >= 0 && id < kVideoFormatCount; }

// The block's length, 0 when there is no block to read.
ULONG BlockLength(const AM_MEDIA_TYPE* mt) { return mt != nullptr && mt->pbFormat != nullptr ? mt->cbFormat : 0; }

bool BlockHolds(const AM_MEDIA_TYPE* mt, uint64_t bytes) { return BlockLength(mt) >= bytes; }

bool IsFormat(const AM_MEDIA_TYPE* mt, const GUID& type) { return IsEqualGUID(mt->formattype, type); }

// The block read as a video info header: where its bitmap header lies, and the least length
// that makes it readable.
struct VideoInfoLayout {
  ULONG headerOffset;
  ULONG minLength;
};

// Layout for the geometry readers (GetVideoGeometry); false for other format types.
bool GeometryLayout(const AM_MEDIA_TYPE* mt, VideoInfoLayout* layout) {
  if (IsFormat(mt, FORMAT_VideoInfo) || IsFormat(mt, FORMAT_XGRYVideoInfo)) {
    *layout = {kVideoInfoHeaderOffset, sizeof(VIDEOINFOHEADER)};
  } else if (IsFormat(mt, FORMAT_VideoInfo2)) {
    *layout = {kVideoInfo2HeaderOffset, sizeof(VIDEOINFOHEADER2)};
  } else if (IsFormat(mt, FORMAT_MPEG2Video)) {
    *layout = {kVideoInfo2HeaderOffset, sizeof(MPEG2VIDEOINFO)};
  } else {
    return false;
  }
  return true;
}

// Layout for the picture aspect: VideoInfo2-style blocks carry their own ratio.
bool AspectLayout(const AM_MEDIA_TYPE* mt, VideoInfoLayout* layout, bool* ownRatio) {
  *ownRatio = IsFormat(mt, FORMAT_VideoInfo2) || IsFormat(mt, FORMAT_MPEG2Video);
  if (*ownRatio) {
    *layout = {kVideoInfo2HeaderOffset, sizeof(VIDEOINFOHEADER2)};
    return true;
  }
  if (IsFormat(mt, FORMAT_VideoInfo) || IsFormat(mt, FORMAT_MPEGVideo) || IsFormat(mt, FORMAT_XGRYVideoInfo)) {
    *layout = {kVideoInfoHeaderOffset, sizeof(VIDEOINFOHEADER)};
    return true;
  }
  return false;
}

const BITMAPINFOHEADER* HeaderAt(const AM_MEDIA_TYPE* mt, ULONG offset) {
  return reinterpret_cast<const BITMAPINFOHEADER*>(mt->pbFormat + offset);
}

// The header the palette rules look at: offset 72 for VideoInfo2, else 48; null when short.
const BITMAPINFOHEADER* PaletteHeader(const AM_MEDIA_TYPE* mt, ULONG* offset) {
  *offset = IsFormat(mt, FORMAT_VideoInfo2) ? kVideoInfo2HeaderOffset : kVideoInfoHeaderOffset;
  if (!BlockHolds(mt, uint64_t{*offset} + sizeof(BITMAPINFOHEADER))) return nullptr;
  return HeaderAt(mt, *offset);
}

// Entries of a palette: biClrUsed when 1..256, else 2^biBitCount (0 above 8 bits).
uint64_t PaletteCount(const BITMAPINFOHEADER& bih) {
  if (bih.biClrUsed >= 1 && bih.biClrUsed <= 256) return bih.biClrUsed;
  return bih.biBitCount <= 8 ? uint64_t{1} << bih.biBitCount : 0;
}

uint64_t Magnitude(LONG v) { return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// Bytes per row of the first plane by the id's row rule; the planar flag stands for the plane
// rule where the id has none of its own.
int64_t RowBytes(VideoFormatId id, bool planar, int64_t width, int64_t bitCount) {
  const RowRule rule = IsKnownId(id) ? kVideoFormats[id].rows : RowRule::Dword;
  if (rule == RowRule::Plane) return width * kVideoFormats[id].pixelBytes;
  if (planar) return width;
  if (rule == RowRule::V210) return (((width + 5) / 6) * 16 + 127) & ~int64_t{127};  // 128-byte rows
  return ((width * bitCount + 31) >> 3) & ~int64_t{3};                               // DWORD-aligned
}

// The extended gray format of the block's bit count, when the block holds its header and table.
VideoFormatId XgryIdFromBlock(const AM_MEDIA_TYPE* mt) {
  if (!BlockHolds(mt, sizeof(VIDEOINFOHEADER))) return FMT_None;
  const BITMAPINFOHEADER* bih = HeaderAt(mt, kVideoInfoHeaderOffset);
  if (!BlockHolds(mt, uint64_t{kVideoInfoHeaderOffset} + bih->biSize + 4 * uint64_t{bih->biClrUsed})) return FMT_None;
  for (const VideoFormatInfo& f : kVideoFormats) {
    if (f.family == FormatFamily::ExtGray && f.bitCount == bih->biBitCount) return f.id;
  }
  return FMT_None;
}

// The indexed format of the subtype whose table is gray or coloured as the block's palette is.
VideoFormatId IndexedIdFromPalette(const AM_MEDIA_TYPE* mt) {
  const FormatFamily family = IsGrayPalette(mt) ? FormatFamily::Gray : FormatFamily::Palette;
  for (int id = 0; id < kVideoFormatCount; ++id) {
    if (kVideoFormats[id].family == family && IsEqualGUID(mt->subtype, *kSubtypes[id])) return kVideoFormats[id].id;
  }
  return FMT_None;
}

// Width and height of rcTarget clipped to the bitmap, or the bitmap's when it is empty.
void TargetSize(const AM_MEDIA_TYPE* mt, const BITMAPINFOHEADER& bih, int64_t* width, int64_t* height) {
  RECT rc;
  std::memcpy(&rc, mt->pbFormat + kRcTargetOffset, sizeof(rc));
  const int64_t w = int64_t{rc.right} - rc.left, h = int64_t{rc.bottom} - rc.top;
  const int64_t bw = bih.biWidth, bh = static_cast<int64_t>(Magnitude(bih.biHeight));
  if (w <= 0 || h <= 0) {
    *width = bw;
    *height = bh;
  } else {
    *width = w < bw ? w : bw;
    *height = h < bh ? h : bh;
  }
}

// The largest k <= 15 with 2^k < count, or -1 when there is none.
LONG HighBitFromTableSize(DWORD count) {
  for (LONG k = 15; k >= 0; --k) {
    if ((DWORD{1} << k) < count) return k;
  }
  return -1;
}

// A bit window's significant-bit count, kept to what a 65 536-entry table can index.
LONG WindowBits(LONG lowBit, LONG highBit) {
  const int64_t n = int64_t{highBit} - lowBit + 1;
  return static_cast<LONG>(n < 1 ? 1 : (n > 16 ? 16 : n));
}

}  // namespace

const VideoFormatInfo* GetVideoFormatInfo(VideoFormatId id) { return IsKnownId(id) ? &kVideoFormats[id] : nullptr; }

bool IsPlanar(VideoFormatId id) { return IsKnownId(id) && kVideoFormats[id].planar; }

bool IsResizable(VideoFormatId id) { return IsKnownId(id) && kVideoFormats[id].resizable; }

const char* GetFormatName(VideoFormatId id) { return IsKnownId(id) ? kVideoFormats[id].name : "None"; }

VideoFormatId GetFormatIdFromName(const char* text) {
  if (text == nullptr) return FMT_None;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const VideoFormatInfo& f : kVideoFormats) {
    size_t k = 0;
    while (f.name[k] != 0 && text[k] != 0 && lower(f.name[k]) == lower(text[k])) ++k;
    if (f.name[k] == 0 && text[k] == 0) return f.id;
  }
  return FMT_None;
}

const GUID& GetSubtypeFromFormatId(VideoFormatId id) { return IsKnownId(id) ? *kSubtypes[id] : GUID_NULL; }

VideoFormatId GetFormatIdFromCompression(DWORD compression) {
  if (compression == kV210LowerFourCC) return FMT_V210;
  for (const VideoFormatInfo& f : kVideoFormats) {
    if (f.fourcc != 0 && f.compression == compression) return f.id;
  }
  return FMT_None;
}

VideoFormatId GetFormatIdFromMediaType(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return FMT_None;
  if (IsEqualGUID(mt->subtype, MEDIASUBTYPE_v210)) return FMT_V210;
  // Formats that share a subtype are told apart by the block.
  for (int id = 0; id < kVideoFormatCount; ++id) {
    if (!IsEqualGUID(mt->subtype, *kSubtypes[id])) continue;
    switch (kVideoFormats[id].family) {
      case FormatFamily::Gray:
      case FormatFamily::Palette:
        return IndexedIdFromPalette(mt);
      case FormatFamily::ExtGray:
        return XgryIdFromBlock(mt);
      default:
        return kVideoFormats[id].id;
    }
  }
  return FMT_None;
}

HRESULT GetFormatBitCount(VideoFormatId id, WORD* bitCount, DWORD* compression, BOOL* planar) {
  if (!IsKnownId(id)) return VFW_E_INVALID_MEDIA_TYPE;
  if (bitCount != nullptr) *bitCount = kVideoFormats[id].bitCount;
  if (compression != nullptr) *compression = kVideoFormats[id].compression;
  if (planar != nullptr) *planar = kVideoFormats[id].planar;
  return S_OK;
}

HRESULT GetFormatAlignment(VideoFormatId id, LONG* alignH, LONG* alignV) {
  const bool known = IsKnownId(id);
  if (alignH != nullptr) *alignH = known ? kVideoFormats[id].alignH : 1;
  if (alignV != nullptr) *alignV = known ? kVideoFormats[id].alignV : 1;
  return S_OK;
}

HRESULT ComputeStrideAndSize(VideoFormatId id, LONG width, LONG height, WORD bitCount, BOOL planar, LONG* stride,
                             LONG* size) {
  if (width < 1 || stride == nullptr) return E_INVALIDARG;
  const int64_t rowBytes = RowBytes(id, planar != FALSE, width, bitCount);
  if (rowBytes > kMaxSize) return E_INVALIDARG;
  const int64_t rows = static_cast<int64_t>(Magnitude(height));
  int64_t bytes = rowBytes * rows;
  // 4:2:0 chroma (YVU9 too, so its buffers are over-allocated): half the stride, even rows.
  if (IsKnownId(id) && kVideoFormats[id].planar) bytes += ((rowBytes + 1) >> 1) * (rows & ~int64_t{1});
  if (bytes > kMaxSize) return E_INVALIDARG;
  *stride = static_cast<LONG>(rowBytes);
  if (size != nullptr) *size = static_cast<LONG>(bytes);
  return S_OK;
}

HRESULT GetImageGeometry(VideoFormatId id, LONG width, LONG height, bool roundUp, VideoImageGeometry* geometry) {
  if (geometry == nullptr) return E_POINTER;
  LONG alignH, alignV;
  GetFormatAlignment(id, &alignH, &alignV);
  uint64_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  if (roundUp) {
    w += alignH - 1;
    h += alignV - 1;
  }
  w -= w % alignH;
  h -= h % alignV;
  WORD bitCount;
  DWORD compression;
  BOOL planar;
  if (w == 0 || h == 0 || FAILED(GetFormatBitCount(id, &bitCount, &compression, &planar))) return E_INVALIDARG;
  // Negative sizes read as unsigned are far too large.
  if (w > static_cast<uint64_t>(kMaxSize) || h > static_cast<uint64_t>(kMaxSize)) return E_INVALIDARG;
  VideoImageGeometry g{static_cast<LONG>(w), static_cast<LONG>(h), 0, 0, bitCount, compression};
  HRESULT hr = ComputeStrideAndSize(id, g.width, g.height, bitCount, planar, &g.stride, &g.size);
  if (FAILED(hr)) return hr;
  *geometry = g;
  return S_OK;
}

const BITMAPINFOHEADER* GetBitmapHeader(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return nullptr;
  ULONG offset, minLength;
  if (IsFormat(mt, FORMAT_VideoInfo)) {
    offset = kVideoInfoHeaderOffset, minLength = sizeof(VIDEOINFOHEADER);
  } else if (IsFormat(mt, FORMAT_VideoInfo2)) {
    offset = kVideoInfo2HeaderOffset, minLength = sizeof(VIDEOINFOHEADER2);
  } else if (IsFormat(mt, FORMAT_MPEG2Video)) {
    offset = kVideoInfo2HeaderOffset, minLength = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
  } else if (IsFormat(mt, FORMAT_MPEGVideo)) {
    offset = kVideoInfoHeaderOffset, minLength = offsetof(MPEG1VIDEOINFO, bSequenceHeader);
  } else if (IsFormat(mt, FORMAT_XGRYVideoInfo)) {
    offset = kVideoInfoHeaderOffset, minLength = offsetof(XGRYVIDEOINFO, table);
  } else {
    return nullptr;
  }
  return BlockHolds(mt, minLength) ? HeaderAt(mt, offset) : nullptr;
}

BITMAPINFOHEADER* GetBitmapHeader(AM_MEDIA_TYPE* mt) {
  return const_cast<BITMAPINFOHEADER*>(GetBitmapHeader(static_cast<const AM_MEDIA_TYPE*>(mt)));
}

HRESULT GetVideoGeometry(const AM_MEDIA_TYPE* mt, VideoFrameGeometry* geometry) {
  if (mt == nullptr || geometry == nullptr) return E_POINTER;
  VideoInfoLayout layout;
  if (!GeometryLayout(mt, &layout) || !BlockHolds(mt, layout.minLength)) return E_INVALIDARG;
  const BITMAPINFOHEADER& bih = *HeaderAt(mt, layout.headerOffset);
  // A picture needs a width and a height; a magnitude of biHeight must fit too.
  if (bih.biWidth < 1 || bih.biHeight == 0 || bih.biHeight == INT32_MIN) return E_INVALIDARG;
  const VideoFormatId strideId = GetFormatIdFromCompression(bih.biCompression);
  const bool planar = IsKnownId(strideId) && kVideoFormats[strideId].planar;
  const int64_t stride = RowBytes(strideId, planar, bih.biWidth, bih.biBitCount);
  const int64_t rows = static_cast<int64_t>(Magnitude(bih.biHeight));
  if (stride > kMaxSize || stride * rows > kMaxSize) return E_INVALIDARG;
  int64_t width, height;
  TargetSize(mt, bih, &width, &height);
  geometry->width = static_cast<LONG>(width);
  geometry->height = static_cast<LONG>(height);
  geometry->stride = static_cast<LONG>(stride);
  geometry->rows = static_cast<LONG>(rows);
  geometry->displayWidth = geometry->width;
  geometry->displayHeight = geometry->height;
  return S_OK;
}

HRESULT GetPictureAspect(const AM_MEDIA_TYPE* mt, LONG* biWidth, LONG* biHeight, LONG* aspectX, LONG* aspectY) {
  if (mt == nullptr) return E_POINTER;
  if (BlockLength(mt) == 0) return E_UNEXPECTED;
  VideoInfoLayout layout;
  bool ownRatio;
  if (!AspectLayout(mt, &layout, &ownRatio) || !BlockHolds(mt, layout.minLength)) return E_INVALIDARG;
  const BITMAPINFOHEADER& bih = *HeaderAt(mt, layout.headerOffset);
  LONG ax = bih.biWidth, ay = bih.biHeight;
  if (ownRatio) {
    const auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat);
    ax = static_cast<LONG>(vih2->dwPictAspectRatioX);
    ay = static_cast<LONG>(vih2->dwPictAspectRatioY);
  }
  if (biWidth != nullptr) *biWidth = bih.biWidth;
  if (biHeight != nullptr) *biHeight = bih.biHeight;
  if (aspectX != nullptr) *aspectX = ax;
  if (aspectY != nullptr) *aspectY = ay;
  return S_OK;
}

bool IsSquarePixel(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return false;
  if (IsFormat(mt, FORMAT_VideoInfo)) return true;
  if (!IsFormat(mt, FORMAT_VideoInfo2) && !IsFormat(mt, FORMAT_MPEG2Video)) return false;
  if (!BlockHolds(mt, sizeof(VIDEOINFOHEADER2))) return false;
  const auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat);
  const RECT& rc = vih2->rcTarget;
  const int64_t w = rc.right == rc.left ? vih2->bmiHeader.biWidth : int64_t{rc.right} - rc.left;
  const int64_t h = rc.bottom == rc.top ? static_cast<int64_t>(Magnitude(vih2->bmiHeader.biHeight))
                                        : int64_t{rc.bottom} - rc.top;
  // |w|, |h| <= 2^32 and the ratio terms < 2^32: the products' magnitudes fit in 64 unsigned bits.
  const bool negativeH = h < 0 && vih2->dwPictAspectRatioX != 0;
  const bool negativeW = w < 0 && vih2->dwPictAspectRatioY != 0;
  const uint64_t lhs = static_cast<uint64_t>(h < 0 ? -h : h) * vih2->dwPictAspectRatioX;
  const uint64_t rhs = static_cast<uint64_t>(w < 0 ? -w : w) * vih2->dwPictAspectRatioY;
  return negativeH == negativeW && lhs == rhs;
}

void AdjustToAspect(LONG* width, LONG* height, LONG aspectX, LONG aspectY) {
  if (width == nullptr || height == nullptr || aspectX <= 0 || aspectY <= 0 || *height == INT32_MIN) return;
  const LONG absHeight = *height < 0 ? -*height : *height;
  const LONG t = MulDiv(absHeight, aspectX, aspectY);
  if (t < 0) return;  // does not fit
  if (t < *width) {
    const LONG h = MulDiv(*width, aspectY, aspectX);
    if (h < 0) return;
    *height = *height < 0 ? -h : h;
  } else {
    *width = t;
  }
}

HRESULT GetFormatInfo(const AM_MEDIA_TYPE* mt, VideoFormatId* id, VideoFrameGeometry* geometry) {
  if (mt == nullptr || id == nullptr || geometry == nullptr) return E_POINTER;
  const VideoFormatId found = GetFormatIdFromMediaType(mt);
  if (found == FMT_None) return VFW_E_INVALID_MEDIA_TYPE;
  VideoFrameGeometry g;
  HRESULT hr = GetVideoGeometry(mt, &g);
  if (FAILED(hr)) return hr;
  LONG ax, ay;
  if (!IsSquarePixel(mt) && SUCCEEDED(GetPictureAspect(mt, nullptr, nullptr, &ax, &ay))) {
    AdjustToAspect(&g.displayWidth, &g.displayHeight, ax, ay);
  }
  *id = found;
  *geometry = g;
  return S_OK;
}

bool IsBottomUp(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return false;
  // By subtype: the RGB and palette subtypes are stored bottom-up whatever their palette says.
  bool bottomUpRule = false;
  for (int id = 0; id < kVideoFormatCount; ++id) {
    bottomUpRule = bottomUpRule || (kVideoFormats[id].orientation == Orientation::BottomUp &&
                                    IsEqualGUID(mt->subtype, *kSubtypes[id]));
  }
  LONG biHeight;
  return bottomUpRule && SUCCEEDED(GetPictureAspect(mt, nullptr, &biHeight, nullptr, nullptr)) && biHeight > 0;
}

bool HasPalette(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return false;
  ULONG minLength;
  if (IsFormat(mt, FORMAT_VideoInfo)) {
    minLength = sizeof(VIDEOINFOHEADER);
  } else if (IsFormat(mt, FORMAT_VideoInfo2)) {
    minLength = sizeof(VIDEOINFOHEADER2);
  } else {
    return false;
  }
  ULONG offset;
  const BITMAPINFOHEADER* bih = PaletteHeader(mt, &offset);
  if (bih == nullptr) return false;
  const uint64_t count = bih->biClrUsed >= 1 && bih->biClrUsed <= 256 ? bih->biClrUsed
                         : bih->biBitCount < 32                        ? uint64_t{1} << bih->biBitCount
                                                                       : UINT64_MAX / 8;
  return BlockHolds(mt, minLength + 4 * count);
}

bool IsGrayPalette(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return false;
  ULONG offset;
  const BITMAPINFOHEADER* bih = PaletteHeader(mt, &offset);
  if (bih == nullptr || bih->biBitCount > 8) return false;
  const uint64_t count = bih->biClrUsed != 0 ? bih->biClrUsed : uint64_t{1} << bih->biBitCount;
  const uint64_t tableOffset = uint64_t{offset} + bih->biSize;
  if (!BlockHolds(mt, tableOffset + 4 * count)) return false;
  const BYTE* table = mt->pbFormat + tableOffset;
  for (uint64_t i = 0; i < count; ++i) {
    const BYTE b = table[4 * i], g = table[4 * i + 1], r = table[4 * i + 2];
    if (b != g || b != r) return false;
    if (count > 1) {
      const int64_t expected = static_cast<int64_t>(255 * i / (count - 1));
      if (std::llabs(int64_t{b} - expected) > 2) return false;
    }
  }
  return true;
}

bool ReadAvgTimePerFrame(const AM_MEDIA_TYPE* mt, REFERENCE_TIME* pTime) {
  if (mt == nullptr) return false;
  const bool video = IsFormat(mt, FORMAT_VideoInfo) || IsFormat(mt, FORMAT_VideoInfo2) ||
                     IsFormat(mt, FORMAT_MPEG2Video) || IsFormat(mt, FORMAT_MPEGVideo) ||
                     IsFormat(mt, FORMAT_XGRYVideoInfo);
  if (!video || !BlockHolds(mt, kAvgTimeOffset + sizeof(REFERENCE_TIME))) return false;
  std::memcpy(pTime, mt->pbFormat + kAvgTimeOffset, sizeof(*pTime));
  return true;
}

REFERENCE_TIME GetAvgTimePerFrame(const AM_MEDIA_TYPE* mt) {
  REFERENCE_TIME t;
  return ReadAvgTimePerFrame(mt, &t) ? t : kDefaultAvgTimePerFrame;
}

ULONG GetMediaTypeSize(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return 0;
  if (mt->bFixedSizeSamples && mt->lSampleSize != 0) return mt->lSampleSize;
  const BITMAPINFOHEADER* bih = GetBitmapHeader(mt);
  if (bih == nullptr) return 0;
  if (bih->biSizeImage != 0) return bih->biSizeImage;
  if (bih->biHeight == INT32_MIN) return 0;
  VideoImageGeometry g;
  const LONG rows = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
  if (FAILED(GetImageGeometry(GetFormatIdFromMediaType(mt), bih->biWidth, rows, true, &g))) return 0;
  return static_cast<ULONG>(g.size);
}

LONG GetDefaultPalette(VideoFormatId id, RGBQUAD entries[256]) {
  if (!IsKnownId(id) || kVideoFormats[id].bitCount > 8) return 0;
  const LONG count = LONG{1} << kVideoFormats[id].bitCount;
  for (LONG i = 0; i < count; ++i) {
    RGBQUAD& q = entries[i];
    switch (kVideoFormats[id].table) {
      case DefaultTable::BlackWhite:
      case DefaultTable::GrayRamp: {
        const BYTE v = static_cast<BYTE>(i * (255 / (count - 1)));
        q = {v, v, v, 0};
        break;
      }
      case DefaultTable::Palette16:
        q = lvp_kernel::kPalette16[i];
        break;
      case DefaultTable::Palette332:
      case DefaultTable::Masks555:
      case DefaultTable::Masks565:
      case DefaultTable::NoTable:
        q = lvp_kernel::Palette332Entry(i);  // every other id of 8 bits or less
        break;
    }
  }
  return count;
}

bool GetFormatMasks(VideoFormatId id, DWORD masks[3]) {
  const DefaultTable table = IsKnownId(id) ? kVideoFormats[id].table : DefaultTable::NoTable;
  if (table != DefaultTable::Masks555 && table != DefaultTable::Masks565) return false;
  const bool is555 = table == DefaultTable::Masks555;
  masks[0] = is555 ? 0x7C00u : 0xF800u;
  masks[1] = is555 ? 0x03E0u : 0x07E0u;
  masks[2] = 0x001Fu;
  return true;
}

bool HoldsDeclaredTables(const AM_MEDIA_TYPE* mt) {
  const BITMAPINFOHEADER* bih = GetBitmapHeader(mt);
  if (bih == nullptr) return false;
  const uint64_t tableOffset = static_cast<uint64_t>(reinterpret_cast<const BYTE*>(bih) - mt->pbFormat) + bih->biSize;
  const VideoFormatId id = GetFormatIdFromMediaType(mt);
  const bool indexed = IsKnownId(id) && (kVideoFormats[id].family == FormatFamily::Gray ||
                                         kVideoFormats[id].family == FormatFamily::Palette);
  const bool bitfields = bih->biCompression == BI_BITFIELDS;
  const uint64_t maskBytes = bitfields ? 3 * sizeof(DWORD) : 0;
  // Without a count, an indexed bitmap has a full table (8-bit luma has none).
  const uint64_t entries = bih->biClrUsed != 0 ? bih->biClrUsed
                           : indexed && bih->biBitCount <= 8 ? uint64_t{1} << bih->biBitCount
                                                             : 0;
  if (!BlockHolds(mt, tableOffset + maskBytes + entries * sizeof(RGBQUAD))) return false;
  DWORD own[3];
  if (bitfields && GetFormatMasks(id, own)) {
    return std::memcmp(mt->pbFormat + tableOffset, own, sizeof(own)) == 0;
  }
  return true;
}

HRESULT BuildVideoMediaType(CMediaType* mt, const GUID& subtype, LONG width, LONG height,
                            REFERENCE_TIME avgTimePerFrame, VideoFormatId id) {
  if (mt == nullptr) return E_POINTER;
  VideoImageGeometry g;
  HRESULT hr = GetImageGeometry(id, width, height, false, &g);
  if (FAILED(hr)) return hr;

  RGBQUAD palette[256];
  const LONG paletteCount = GetDefaultPalette(id, palette);
  DWORD bitfields[3];
  const bool masks = GetFormatMasks(id, bitfields);
  const ULONG tableBytes = masks ? sizeof(bitfields) : paletteCount * sizeof(RGBQUAD);

  ULONG headerOffset;
  if (IsFormat(mt, FORMAT_VideoInfo2)) {
    headerOffset = kVideoInfo2HeaderOffset;
  } else if (IsFormat(mt, FORMAT_VideoInfo)) {
    headerOffset = kVideoInfoHeaderOffset;
  } else {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  const ULONG length = headerOffset + sizeof(BITMAPINFOHEADER) + tableBytes;
  BYTE* block = mt->AllocFormatBuffer(length);
  if (block == nullptr) return E_OUTOFMEMORY;
  std::memset(block, 0, length);

  // VIDEOINFOHEADER is the common prefix of both layouts.
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
  vih->rcSource = {0, 0, g.width, g.height};
  vih->rcTarget = vih->rcSource;
  vih->AvgTimePerFrame = avgTimePerFrame;
  // MulDiv gives -1 for a zero frame time; the rate is then 0xFFFFFFFF, as other filters expect.
  vih->dwBitRate = static_cast<DWORD>(MulDiv(g.size, 80000000, static_cast<int>(static_cast<DWORD>(avgTimePerFrame))));
  if (headerOffset == kVideoInfo2HeaderOffset) {
    auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(block);
    vih2->dwPictAspectRatioX = static_cast<DWORD>(g.width);
    vih2->dwPictAspectRatioY = static_cast<DWORD>(g.height);
  }
  auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(block + headerOffset);
  bih->biSize = sizeof(BITMAPINFOHEADER);
  bih->biWidth = g.width;
  bih->biHeight = g.height;
  bih->biPlanes = 1;
  bih->biBitCount = g.bitCount;
  bih->biCompression = g.compression;
  bih->biSizeImage = static_cast<DWORD>(g.size);
  BYTE* table = block + headerOffset + sizeof(BITMAPINFOHEADER);
  if (masks) {
    std::memcpy(table, bitfields, sizeof(bitfields));
  } else if (paletteCount != 0) {
    std::memcpy(table, palette, tableBytes);
    bih->biClrUsed = static_cast<DWORD>(paletteCount);
  }

  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&subtype);
  mt->SetTemporalCompression(FALSE);
  mt->SetSampleSize(static_cast<ULONG>(g.size));
  return S_OK;
}

HRESULT CopyPalette(AM_MEDIA_TYPE* destination, const AM_MEDIA_TYPE* source) {
  if (destination == nullptr || source == nullptr) return E_POINTER;
  BITMAPINFOHEADER* dst = GetBitmapHeader(destination);
  const BITMAPINFOHEADER* src = GetBitmapHeader(source);
  if (!HasPalette(source) || dst == nullptr || src == nullptr || dst->biBitCount != src->biBitCount) {
    return E_INVALIDARG;
  }
  if (src->biBitCount > 8) return S_OK;
  const uint64_t count = PaletteCount(*src);
  const uint64_t srcOffset = static_cast<uint64_t>(reinterpret_cast<const BYTE*>(src) - source->pbFormat) + src->biSize;
  const uint64_t dstOffset =
      static_cast<uint64_t>(reinterpret_cast<BYTE*>(dst) - destination->pbFormat) + dst->biSize;
  if (!BlockHolds(source, srcOffset + 4 * count) || !BlockHolds(destination, dstOffset + 4 * count)) {
    return E_INVALIDARG;
  }
  std::memmove(destination->pbFormat + dstOffset, source->pbFormat + srcOffset, 4 * count);
  dst->biClrUsed = static_cast<DWORD>(count);
  return S_OK;
}

void GetXgryBitRange(const XGRYVIDEOINFO* info, LONG* lowBit, LONG* highBit) {
  const LONG sampleDefault = info->bmiHeader.biBitCount == 12 ? 11 : 15;
  LONG high = info->highBit;
  if (high < 0) {
    const LONG fromTable = high == -1 && info->bmiHeader.biClrUsed != 0 ? HighBitFromTableSize(info->bmiHeader.biClrUsed) : -1;
    high = fromTable >= 0 ? fromTable : sampleDefault;
  }
  if (lowBit != nullptr) *lowBit = info->lowBit < 0 ? 0 : info->lowBit;
  if (highBit != nullptr) *highBit = high;
}

void CopyGrayTable(const XGRYVIDEOINFO* source, XGRYVIDEOINFO* destination) {
  if (source == nullptr || destination == nullptr || source->bmiHeader.biClrUsed == 0) return;
  LONG sLow, sHigh, dLow, dHigh;
  GetXgryBitRange(source, &sLow, &sHigh);
  GetXgryBitRange(destination, &dLow, &dHigh);
  const LONG sBits = WindowBits(sLow, sHigh), dBits = WindowBits(dLow, dHigh);
  const DWORD sCount = source->bmiHeader.biClrUsed < DWORD{kXgryTableEntries} ? source->bmiHeader.biClrUsed
                                                                              : DWORD{kXgryTableEntries};
  const DWORD dCount = DWORD{1} << dBits;
  destination->bmiHeader.biClrUsed = dCount;
  if (sBits == dBits) {
    std::memmove(destination->table, source->table, sCount * sizeof(RGBQUAD));
    return;
  }
  // Entry i of the narrower or wider window is the source entry at the same relative level;
  // indices past the source's meaningful entries take its last one.
  for (DWORD i = 0; i < dCount; ++i) {
    DWORD s = sBits > dBits ? i << (sBits - dBits) : i >> (dBits - sBits);
    if (s >= sCount) s = sCount - 1;
    destination->table[i] = source->table[s];
  }
}

HRESULT AdjustOutputForVideoInfo2(AM_MEDIA_TYPE* output, const AM_MEDIA_TYPE* input) {
  if (output == nullptr || input == nullptr) return E_POINTER;
  if (!IsFormat(input, FORMAT_VideoInfo2) || input->cbFormat < sizeof(VIDEOINFOHEADER2)) return E_UNEXPECTED;
  if (input->pbFormat == nullptr) return E_POINTER;
  const auto* in = reinterpret_cast<const VIDEOINFOHEADER2*>(input->pbFormat);
  const bool inputSquare = IsSquarePixel(input);

  if (IsFormat(output, FORMAT_VideoInfo2)) {
    if (!BlockHolds(output, sizeof(VIDEOINFOHEADER2))) return E_POINTER;
    auto* out = reinterpret_cast<VIDEOINFOHEADER2*>(output->pbFormat);
    out->dwInterlaceFlags = in->dwInterlaceFlags;
    out->dwCopyProtectFlags = in->dwCopyProtectFlags;
    out->dwControlFlags = in->dwControlFlags;
    out->dwReserved2 = in->dwReserved2;
    if (!inputSquare) {
      // A ratio one above the picture size is an off-by-one of some sources: the size itself.
      const uint64_t outWidth = Magnitude(out->bmiHeader.biWidth), outHeight = Magnitude(out->bmiHeader.biHeight);
      out->dwPictAspectRatioX = in->dwPictAspectRatioX == outWidth + 1 ? static_cast<DWORD>(outWidth) : in->dwPictAspectRatioX;
      out->dwPictAspectRatioY = in->dwPictAspectRatioY == outHeight + 1 ? static_cast<DWORD>(outHeight) : in->dwPictAspectRatioY;
    }
    return S_OK;
  }

  if (!IsFormat(output, FORMAT_VideoInfo) || !BlockHolds(output, sizeof(VIDEOINFOHEADER))) return E_INVALIDARG;
  const BITMAPINFOHEADER& inBih = in->bmiHeader;
  if (inBih.biWidth < 1 || inBih.biHeight == 0 || inBih.biHeight == INT32_MIN) return E_INVALIDARG;
  int64_t targetWidth, targetHeight;
  TargetSize(input, inBih, &targetWidth, &targetHeight);
  LONG displayWidth = static_cast<LONG>(targetWidth), displayHeight = static_cast<LONG>(targetHeight);
  AdjustToAspect(&displayWidth, &displayHeight, static_cast<LONG>(in->dwPictAspectRatioX),
                 static_cast<LONG>(in->dwPictAspectRatioY));
  if (displayWidth == inBih.biWidth && displayHeight == static_cast<int64_t>(Magnitude(inBih.biHeight))) return S_OK;

  auto* out = reinterpret_cast<VIDEOINFOHEADER*>(output->pbFormat);
  VideoImageGeometry g;
  HRESULT hr = GetImageGeometry(GetFormatIdFromMediaType(output), displayWidth, displayHeight, inputSquare, &g);
  if (FAILED(hr)) return hr;
  out->bmiHeader.biWidth = g.width;
  out->bmiHeader.biHeight = out->bmiHeader.biHeight < 0 ? -g.height : g.height;
  out->rcSource = {0, 0, displayWidth, displayHeight};
  out->rcTarget = out->rcSource;
  out->bmiHeader.biSizeImage = static_cast<DWORD>(g.size);
  output->lSampleSize = static_cast<ULONG>(g.size);
  return S_OK;
}
