#include "convert/video_format.h"

#include <vfwmsgs.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "convert/kernel_common.h"
#include "convert/video_type_info.h"

namespace {

constexpr int64_t kMaxSize = INT32_MAX;
constexpr DWORD kV210LowerFourCC = LVP_FOURCC('v', '2', '1', '0');
static_assert(kXgryFourCC == LVP_FOURCC('X', 'G', 'R', 'Y'), "the XGRY block and the format list name one FourCC");

// Offsets of the bitmap header in the two blocks this file builds.
constexpr ULONG kVideoInfoHeaderOffset = offsetof(VIDEOINFOHEADER, bmiHeader);    // 48
constexpr ULONG kVideoInfo2HeaderOffset = offsetof(VIDEOINFOHEADER2, bmiHeader);  // 72

bool IsKnownId(VideoFormatId id) { return id >= 0 && id < kVideoFormatCount; }

// The block's length, 0 when there is no block to read.
ULONG BlockLength(const AM_MEDIA_TYPE* mt) { return mt != nullptr && mt->pbFormat != nullptr ? mt->cbFormat : 0; }

bool BlockHolds(const AM_MEDIA_TYPE* mt, uint64_t bytes) { return BlockLength(mt) >= bytes; }

bool IsFormat(const AM_MEDIA_TYPE* mt, const GUID& type) { return IsEqualGUID(mt->formattype, type); }

// Entries of a palette: biClrUsed when 1..256, else 2^biBitCount (0 above 8 bits).
uint64_t PaletteCount(const BITMAPINFOHEADER& bih) {
  if (bih.biClrUsed >= 1 && bih.biClrUsed <= 256) return bih.biClrUsed;
  return bih.biBitCount <= 8 ? uint64_t{1} << bih.biBitCount : 0;
}

uint64_t Magnitude(LONG v) { return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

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

int64_t GetRowBytes(VideoFormatId id, bool planar, int64_t width, int64_t bitCount) {
  const RowRule rule = IsKnownId(id) ? kVideoFormats[id].rows : RowRule::Dword;
  if (rule == RowRule::Plane) return width * kVideoFormats[id].pixelBytes;
  if (planar) return width;
  if (rule == RowRule::V210) return (((width + 5) / 6) * 16 + 127) & ~int64_t{127};  // 128-byte rows
  return ((width * bitCount + 31) >> 3) & ~int64_t{3};                               // DWORD-aligned
}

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

VideoFormatId GetFormatIdFromCompression(DWORD compression) {
  if (compression == kV210LowerFourCC) return FMT_V210;
  for (const VideoFormatInfo& f : kVideoFormats) {
    if (f.fourcc != 0 && f.compression == compression) return f.id;
  }
  return FMT_None;
}

VideoFormatId GetFormatIdFromMediaType(const AM_MEDIA_TYPE* mt) { return ReadVideoTypeInfo(mt).id; }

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
  const int64_t rowBytes = GetRowBytes(id, planar != FALSE, width, bitCount);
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
  return mt != nullptr ? GetBitmapHeader(*mt, ReadVideoTypeInfo(mt)) : nullptr;
}

BITMAPINFOHEADER* GetBitmapHeader(AM_MEDIA_TYPE* mt) {
  return const_cast<BITMAPINFOHEADER*>(GetBitmapHeader(static_cast<const AM_MEDIA_TYPE*>(mt)));
}

HRESULT GetVideoGeometry(const AM_MEDIA_TYPE* mt, VideoFrameGeometry* geometry) {
  if (mt == nullptr || geometry == nullptr) return E_POINTER;
  return GetVideoGeometry(ReadVideoTypeInfo(mt), geometry);
}

HRESULT GetPictureAspect(const AM_MEDIA_TYPE* mt, LONG* biWidth, LONG* biHeight, LONG* aspectX, LONG* aspectY) {
  if (mt == nullptr) return E_POINTER;
  const VideoTypeInfo info = ReadVideoTypeInfo(mt);
  if (info.blockLength == 0) return E_UNEXPECTED;
  if (!info.hasHeader) return E_INVALIDARG;
  if (biWidth != nullptr) *biWidth = info.width;
  if (biHeight != nullptr) *biHeight = info.height;
  if (aspectX != nullptr) *aspectX = info.aspectX;
  if (aspectY != nullptr) *aspectY = info.aspectY;
  return S_OK;
}

bool IsSquarePixel(const AM_MEDIA_TYPE* mt) { return mt != nullptr && IsSquarePixel(ReadVideoTypeInfo(mt)); }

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
  return GetFormatInfo(ReadVideoTypeInfo(mt), id, geometry);
}

bool IsBottomUp(const AM_MEDIA_TYPE* mt) { return mt != nullptr && IsBottomUp(ReadVideoTypeInfo(mt)); }

bool HasPalette(const AM_MEDIA_TYPE* mt) { return mt != nullptr && ReadVideoTypeInfo(mt).paletteEntries != 0; }


bool ReadAvgTimePerFrame(const AM_MEDIA_TYPE* mt, REFERENCE_TIME* pTime) {
  if (mt == nullptr) return false;
  const VideoTypeInfo info = ReadVideoTypeInfo(mt);
  if (!info.hasFrameDuration) return false;
  *pTime = info.frameDuration;
  return true;
}

REFERENCE_TIME GetAvgTimePerFrame(const AM_MEDIA_TYPE* mt) {
  REFERENCE_TIME t;
  return ReadAvgTimePerFrame(mt, &t) ? t : kDefaultAvgTimePerFrame;
}

ULONG GetMediaTypeSize(const AM_MEDIA_TYPE* mt) { return mt != nullptr ? GetMediaTypeSize(*mt, ReadVideoTypeInfo(mt)) : 0; }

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

bool HoldsDeclaredTables(const AM_MEDIA_TYPE* mt) { return mt != nullptr && HoldsDeclaredTables(*mt, ReadVideoTypeInfo(mt)); }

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
  const VideoTypeInfo inInfo = ReadVideoTypeInfo(input);
  const bool inputSquare = IsSquarePixel(inInfo);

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
  if (!inInfo.hasPicture) return E_INVALIDARG;
  LONG displayWidth = inInfo.pictureWidth, displayHeight = inInfo.pictureHeight;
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
