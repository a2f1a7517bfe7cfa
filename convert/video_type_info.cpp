#include "convert/video_type_info.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <vfwmsgs.h>

#include "convert/video_format.h"

namespace {

// The subtypes, by id (the rest of each row is kVideoFormats).
const GUID* const kSubtypes[] = {
#define LVP_FORMAT_SUBTYPE(id, name, subtype, ...) &MEDIASUBTYPE_##subtype,
    LVP_FORMAT_LIST(LVP_FORMAT_SUBTYPE)
#undef LVP_FORMAT_SUBTYPE
};
static_assert(sizeof(kSubtypes) / sizeof(kSubtypes[0]) == kVideoFormatCount, "one subtype per format");

constexpr int64_t kMaxSize = INT32_MAX;
constexpr ULONG kVideoInfoHeaderOffset = offsetof(VIDEOINFOHEADER, bmiHeader);    // 48
constexpr ULONG kVideoInfo2HeaderOffset = offsetof(VIDEOINFOHEADER2, bmiHeader);  // 72

bool IsKnownId(VideoFormatId id) { return id >= 0 && id < kVideoFormatCount; }

uint64_t Magnitude(LONG v) { return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// The bytes of a block, and reads that stay inside it.
struct Block {
  const BYTE* data;
  ULONG length;

  bool Holds(uint64_t bytes) const { return length >= bytes; }
  template <typename T>
  T At(uint64_t offset) const {
    T value;
    std::memcpy(&value, data + offset, sizeof(value));
    return value;
  }
};

// The id rules read the bitmap header where a VIDEOINFOHEADER2 (VideoInfo2 only) or a
// VIDEOINFOHEADER (any other format type) has it, whatever the kind's own layout.

// A palette whose entries i are gray and within 2 of 255 * i / (count - 1).
bool HoldsGrayPalette(const AM_MEDIA_TYPE& mt, const Block& block) {
  const ULONG offset = IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) ? kVideoInfo2HeaderOffset : kVideoInfoHeaderOffset;
  if (!block.Holds(uint64_t{offset} + sizeof(BITMAPINFOHEADER))) return false;
  const auto bih = block.At<BITMAPINFOHEADER>(offset);
  if (bih.biBitCount > 8) return false;
  const uint64_t count = bih.biClrUsed != 0 ? bih.biClrUsed : uint64_t{1} << bih.biBitCount;
  const uint64_t tableOffset = uint64_t{offset} + bih.biSize;
  if (!block.Holds(tableOffset + 4 * count)) return false;
  const BYTE* table = block.data + tableOffset;
  // The level of entry i, 255 * i / (count - 1), kept as quotient and remainder from one entry
  // to the next: no division per entry.
  const uint64_t divisor = count > 1 ? count - 1 : 1;
  uint64_t level = 0, remainder = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const BYTE b = table[4 * i], g = table[4 * i + 1], r = table[4 * i + 2];
    if (b != g || b != r) return false;
    if (count > 1 && std::llabs(int64_t{b} - static_cast<int64_t>(level)) > 2) return false;
    remainder += 255;
    while (remainder >= divisor) {
      remainder -= divisor;
      ++level;
    }
  }
  return true;
}

// The extended gray format of the block's bit count, when the block holds its header and table.
VideoFormatId XgryIdFromBlock(const Block& block) {
  if (!block.Holds(sizeof(VIDEOINFOHEADER))) return FMT_None;
  const auto bih = block.At<BITMAPINFOHEADER>(kVideoInfoHeaderOffset);
  if (!block.Holds(uint64_t{kVideoInfoHeaderOffset} + bih.biSize + 4 * uint64_t{bih.biClrUsed})) return FMT_None;
  for (const VideoFormatInfo& f : kVideoFormats) {
    if (f.family == FormatFamily::ExtGray && f.bitCount == bih.biBitCount) return f.id;
  }
  return FMT_None;
}

Block BlockOf(const AM_MEDIA_TYPE& mt) { return Block{mt.pbFormat, mt.pbFormat != nullptr ? mt.cbFormat : 0}; }

// The id, and whether the block's table is a gray ramp where the subtype is an indexed one.
VideoFormatId IdOf(const AM_MEDIA_TYPE& mt, const Block& block, bool* grayPalette) {
  *grayPalette = false;
  if (IsEqualGUID(mt.subtype, MEDIASUBTYPE_v210)) return FMT_V210;
  // Formats that share a subtype are told apart by the block.
  for (int i = 0; i < kVideoFormatCount; ++i) {
    if (mt.subtype.Data1 != kSubtypes[i]->Data1 || !IsEqualGUID(mt.subtype, *kSubtypes[i])) continue;
    const FormatFamily family = kVideoFormats[i].family;
    if (family == FormatFamily::ExtGray) return XgryIdFromBlock(block);
    if (family != FormatFamily::Gray && family != FormatFamily::Palette) return kVideoFormats[i].id;
    // The indexed format of the subtype whose table is gray or coloured as the block's is.
    *grayPalette = HoldsGrayPalette(mt, block);
    const FormatFamily wanted = *grayPalette ? FormatFamily::Gray : FormatFamily::Palette;
    for (int j = 0; j < kVideoFormatCount; ++j) {
      if (kVideoFormats[j].family == wanted && IsEqualGUID(mt.subtype, *kSubtypes[j])) return kVideoFormats[j].id;
    }
    return FMT_None;
  }
  return FMT_None;
}

void ReadHeader(const Block& block, VideoTypeInfo* info) {
  const VideoHeaderKind& kind = *info->kind;
  info->headerOffset = kind.headerOffset;
  if (!block.Holds(uint64_t{kind.headerOffset} + sizeof(BITMAPINFOHEADER))) return;
  const auto bih = block.At<BITMAPINFOHEADER>(kind.headerOffset);
  info->hasHeader = true;
  info->width = bih.biWidth;
  info->height = bih.biHeight;
  info->bitCount = bih.biBitCount;
  info->compression = bih.biCompression;
  info->headerSize = bih.biSize;
  info->sizeImage = bih.biSizeImage;
  info->clrUsed = bih.biClrUsed;
  info->aspectX = bih.biWidth;
  info->aspectY = bih.biHeight;
  if (kind.ownAspect) {
    info->aspectX = static_cast<LONG>(block.At<DWORD>(kPictAspectOffset));
    info->aspectY = static_cast<LONG>(block.At<DWORD>(kPictAspectOffset + sizeof(DWORD)));
  }

  // A picture needs a width and a height; a magnitude of biHeight must fit too.
  if (bih.biWidth >= 1 && bih.biHeight != 0 && bih.biHeight != INT32_MIN) {
    info->hasPicture = true;
    const int64_t rows = static_cast<int64_t>(Magnitude(bih.biHeight));
    const int64_t w = int64_t{info->rcTarget.right} - info->rcTarget.left;
    const int64_t h = int64_t{info->rcTarget.bottom} - info->rcTarget.top;
    const bool empty = w <= 0 || h <= 0;
    info->pictureWidth = static_cast<LONG>(empty || bih.biWidth < w ? bih.biWidth : w);
    info->pictureHeight = static_cast<LONG>(empty || rows < h ? rows : h);
    const VideoFormatId strideId = GetFormatIdFromCompression(bih.biCompression);
    const bool planar = IsKnownId(strideId) && kVideoFormats[strideId].planar;
    const int64_t stride = GetRowBytes(strideId, planar, bih.biWidth, bih.biBitCount);
    if (stride <= kMaxSize && stride * rows <= kMaxSize) {
      info->frameFits = true;
      info->stride = static_cast<LONG>(stride);
    }
  }

  if (kind.colourTable) {
    const uint64_t count = bih.biClrUsed >= 1 && bih.biClrUsed <= 256 ? bih.biClrUsed
                           : bih.biBitCount < 32                       ? uint64_t{1} << bih.biBitCount
                                                                       : UINT64_MAX / 8;
    const uint64_t tableOffset = uint64_t{kind.headerOffset} + sizeof(BITMAPINFOHEADER);
    if (block.Holds(tableOffset + 4 * count)) {
      info->paletteOffset = static_cast<ULONG>(tableOffset);
      info->paletteEntries = static_cast<LONG>(count);
    }
  }
}

// The window of an extended gray block as the kernels get it: the block copied over zeros, with
// the defaults where biSize says the window is not there.
void ReadGrayWindow(const Block& block, VideoTypeInfo* info) {
  if (info->id != FMT_XGRY12 && info->id != FMT_XGRY16) return;
  XGRYVIDEOINFO head{};
  const ULONG headBytes = offsetof(XGRYVIDEOINFO, table);
  std::memcpy(&head, block.data, block.length < headBytes ? block.length : headBytes);
  if (head.bmiHeader.biSize < kXgryBitRangeMinHeader) {
    head.lowBit = 0;
    head.highBit = -1;
  }
  GetXgryBitRange(&head, &info->grayLowBit, &info->grayHighBit);
  info->hasGrayWindow = true;
}

}  // namespace

bool ReadVideoTypeInfo(const AM_MEDIA_TYPE* mt, VideoTypeInfo* info) {
  *info = VideoTypeInfo{};
  info->id = FMT_None;
  if (mt == nullptr) return false;
  const Block block = BlockOf(*mt);
  info->blockLength = block.length;
  info->kind = FindVideoHeaderKind(mt->formattype);
  info->id = IdOf(*mt, block, &info->grayPalette);
  if (info->kind == nullptr) return true;
  if (block.Holds(kRcTargetOffset + sizeof(RECT))) {
    info->hasTarget = true;
    info->rcSource = block.At<RECT>(kRcSourceOffset);
    info->rcTarget = block.At<RECT>(kRcTargetOffset);
  }
  if (block.Holds(kAvgTimePerFrameOffset + sizeof(REFERENCE_TIME))) {
    info->hasFrameDuration = true;
    info->frameDuration = block.At<REFERENCE_TIME>(kAvgTimePerFrameOffset);
  }
  ReadHeader(block, info);
  ReadGrayWindow(block, info);
  return true;
}

VideoTypeInfo ReadVideoTypeInfo(const AM_MEDIA_TYPE* mt) {
  VideoTypeInfo info;
  ReadVideoTypeInfo(mt, &info);
  return info;
}

const GUID& GetSubtypeFromFormatId(VideoFormatId id) { return IsKnownId(id) ? *kSubtypes[id] : GUID_NULL; }

bool IsGrayPalette(const AM_MEDIA_TYPE* mt) { return mt != nullptr && HoldsGrayPalette(*mt, BlockOf(*mt)); }

HRESULT GetVideoGeometry(const VideoTypeInfo& info, VideoFrameGeometry* geometry) {
  if (geometry == nullptr) return E_POINTER;
  if (info.kind == nullptr || info.kind->geometryLength == 0 || info.blockLength < info.kind->geometryLength ||
      !info.hasPicture || !info.frameFits) {
    return E_INVALIDARG;
  }
  geometry->width = info.pictureWidth;
  geometry->height = info.pictureHeight;
  geometry->stride = info.stride;
  geometry->rows = static_cast<LONG>(Magnitude(info.height));
  geometry->displayWidth = geometry->width;
  geometry->displayHeight = geometry->height;
  return S_OK;
}

bool IsSquarePixel(const VideoTypeInfo& info) {
  if (info.kind == nullptr || info.kind->square == SquarePixels::Never) return false;
  if (info.kind->square == SquarePixels::Always) return true;
  if (!info.hasHeader) return false;
  const RECT& rc = info.rcTarget;
  const int64_t w = rc.right == rc.left ? info.width : int64_t{rc.right} - rc.left;
  const int64_t h = rc.bottom == rc.top ? static_cast<int64_t>(Magnitude(info.height)) : int64_t{rc.bottom} - rc.top;
  const DWORD ax = static_cast<DWORD>(info.aspectX), ay = static_cast<DWORD>(info.aspectY);
  // |w|, |h| <= 2^32 and the ratio terms < 2^32: the products' magnitudes fit in 64 unsigned bits.
  const bool negativeH = h < 0 && ax != 0;
  const bool negativeW = w < 0 && ay != 0;
  const uint64_t lhs = static_cast<uint64_t>(h < 0 ? -h : h) * ax;
  const uint64_t rhs = static_cast<uint64_t>(w < 0 ? -w : w) * ay;
  return negativeH == negativeW && lhs == rhs;
}

HRESULT GetFormatInfo(const VideoTypeInfo& info, VideoFormatId* id, VideoFrameGeometry* geometry) {
  if (id == nullptr || geometry == nullptr) return E_POINTER;
  if (info.id == FMT_None) return VFW_E_INVALID_MEDIA_TYPE;
  VideoFrameGeometry g;
  HRESULT hr = GetVideoGeometry(info, &g);
  if (FAILED(hr)) return hr;
  if (!IsSquarePixel(info) && info.hasHeader) AdjustToAspect(&g.displayWidth, &g.displayHeight, info.aspectX, info.aspectY);
  *id = info.id;
  *geometry = g;
  return S_OK;
}

bool IsBottomUp(const VideoTypeInfo& info) {
  // The RGB and palette subtypes are stored bottom-up whatever their palette says: every id of
  // those subtypes has that orientation.
  return IsKnownId(info.id) && kVideoFormats[info.id].orientation == Orientation::BottomUp && info.hasHeader &&
         info.height > 0;
}

const BITMAPINFOHEADER* GetBitmapHeader(const AM_MEDIA_TYPE& mt, const VideoTypeInfo& info) {
  if (info.kind == nullptr || info.blockLength < info.kind->fixedLength) return nullptr;
  return reinterpret_cast<const BITMAPINFOHEADER*>(mt.pbFormat + info.headerOffset);
}

ULONG GetMediaTypeSize(const AM_MEDIA_TYPE& mt, const VideoTypeInfo& info) {
  if (mt.bFixedSizeSamples && mt.lSampleSize != 0) return mt.lSampleSize;
  if (GetBitmapHeader(mt, info) == nullptr) return 0;
  if (info.sizeImage != 0) return info.sizeImage;
  if (info.height == INT32_MIN) return 0;
  VideoImageGeometry g;
  const LONG rows = info.height < 0 ? -info.height : info.height;
  if (FAILED(GetImageGeometry(info.id, info.width, rows, true, &g))) return 0;
  return static_cast<ULONG>(g.size);
}

bool HoldsDeclaredTables(const AM_MEDIA_TYPE& mt, const VideoTypeInfo& info) {
  if (GetBitmapHeader(mt, info) == nullptr) return false;
  const uint64_t tableOffset = uint64_t{info.headerOffset} + info.headerSize;
  const bool indexed = IsKnownId(info.id) && (kVideoFormats[info.id].family == FormatFamily::Gray ||
                                              kVideoFormats[info.id].family == FormatFamily::Palette);
  const bool bitfields = info.compression == BI_BITFIELDS;
  const uint64_t maskBytes = bitfields ? 3 * sizeof(DWORD) : 0;
  // Without a count, an indexed bitmap has a full table (8-bit luma has none).
  const uint64_t entries = info.clrUsed != 0                     ? info.clrUsed
                           : indexed && info.bitCount <= 8 ? uint64_t{1} << info.bitCount
                                                                 : 0;
  if (info.blockLength < tableOffset + maskBytes + entries * sizeof(RGBQUAD)) return false;
  DWORD own[3];
  if (bitfields && GetFormatMasks(info.id, own)) return std::memcmp(mt.pbFormat + tableOffset, own, sizeof(own)) == 0;
  return true;
}
