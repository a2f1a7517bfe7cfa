#include "tests/support/media_type_builders.h"

#include <uuids.h>

#include <algorithm>
#include <cstring>

namespace lvp_test {
namespace {

// The subtype of each id, from the format list (the rest of a row is FormatInfo).
const GUID* const kSubtypes[] = {
#define LVP_BUILDER_SUBTYPE(id, name, subtype, ...) &MEDIASUBTYPE_##subtype,
    LVP_FORMAT_LIST(LVP_BUILDER_SUBTYPE)
#undef LVP_BUILDER_SUBTYPE
};

bool HasVideoInfo2Layout(const GUID& formatType) {
  return IsEqualGUID(formatType, FORMAT_VideoInfo2) || IsEqualGUID(formatType, FORMAT_MPEG2Video);
}

ULONG HeaderOffset(const GUID& formatType) {
  return HasVideoInfo2Layout(formatType) ? offsetof(VIDEOINFOHEADER2, bmiHeader) : offsetof(VIDEOINFOHEADER, bmiHeader);
}

ULONG BlockLength(const GUID& formatType) {
  if (IsEqualGUID(formatType, FORMAT_MPEG2Video)) return sizeof(MPEG2VIDEOINFO);
  if (IsEqualGUID(formatType, FORMAT_VideoInfo2)) return sizeof(VIDEOINFOHEADER2);
  if (IsEqualGUID(formatType, FORMAT_MPEGVideo)) return sizeof(MPEG1VIDEOINFO);
  return sizeof(VIDEOINFOHEADER);
}

// Writes the shared fields of a block whose bitmap header lies at headerOffset.
void FillVideoBlock(BYTE* block, const GUID& formatType, VideoFormatId id, LONG width, LONG height) {
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
  vih->AvgTimePerFrame = 333333;
  if (HasVideoInfo2Layout(formatType)) {
    auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(block);
    vih2->dwPictAspectRatioX = static_cast<DWORD>(width);
    vih2->dwPictAspectRatioY = static_cast<DWORD>(height < 0 ? -height : height);
  }
  auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(block + HeaderOffset(formatType));
  bih->biSize = sizeof(BITMAPINFOHEADER);
  bih->biWidth = width;
  bih->biHeight = height;
  bih->biPlanes = 1;
  bih->biBitCount = FormatInfo(id).bitCount;
  bih->biCompression = FormatInfo(id).compression;
}

CMediaType VideoTypeWithBlock(const GUID& subtype, const GUID& formatType, const std::vector<BYTE>& block) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&formatType);
  mt.SetSampleSize(0);
  if (!block.empty()) mt.SetFormat(block.data(), static_cast<ULONG>(block.size()));
  return mt;
}

}  // namespace

std::vector<RGBQUAD> GrayRamp(DWORD count) {
  std::vector<RGBQUAD> ramp(count);
  for (DWORD i = 0; i < count; ++i) {
    const BYTE v = static_cast<BYTE>(count > 1 ? 255u * i / (count - 1) : 0);
    ramp[i] = {v, v, v, 0};
  }
  return ramp;
}

CMediaType MakeVideoType(VideoFormatId id, LONG width, LONG height, const GUID& formatType,
                         const std::vector<RGBQUAD>& palette) {
  const ULONG length = BlockLength(formatType);
  const ULONG tableOffset = HeaderOffset(formatType) + sizeof(BITMAPINFOHEADER);
  std::vector<BYTE> block(std::max<size_t>(length, tableOffset + palette.size() * sizeof(RGBQUAD)));
  FillVideoBlock(block.data(), formatType, id, width, height);
  if (!palette.empty()) {
    std::memcpy(block.data() + tableOffset, palette.data(), palette.size() * sizeof(RGBQUAD));
    reinterpret_cast<BITMAPINFOHEADER*>(block.data() + HeaderOffset(formatType))->biClrUsed =
        static_cast<DWORD>(palette.size());
  }
  return VideoTypeWithBlock(*kSubtypes[id], formatType, block);
}

CMediaType MakeXgryType(VideoFormatId id, LONG width, LONG height, LONG lowBit, LONG highBit, DWORD tableEntries,
                        const GUID& formatType) {
  // Offsets of the extension, as the block is exchanged between filters.
  constexpr ULONG kLowBit = 88, kHighBit = 92, kMinValue = 96, kMaxValue = 100, kExtFlags = 128, kTable = 144;
  constexpr ULONG kLength = 262288;
  std::vector<BYTE> block(kLength);
  FillVideoBlock(block.data(), FORMAT_VideoInfo, id, width, height);
  auto put = [&](ULONG offset, LONG value) { std::memcpy(block.data() + offset, &value, sizeof(value)); };
  auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(block.data() + offsetof(VIDEOINFOHEADER, bmiHeader));
  bih->biSize = kTable - offsetof(VIDEOINFOHEADER, bmiHeader);
  bih->biClrUsed = tableEntries;
  put(kLowBit, lowBit);
  put(kHighBit, highBit);
  put(kMinValue, 0);
  put(kMaxValue, id == FMT_XGRY12 ? 4095 : 65535);
  put(kExtFlags, 4);
  const std::vector<RGBQUAD> ramp = GrayRamp(tableEntries < 65536 ? tableEntries : 65536);
  if (!ramp.empty()) std::memcpy(block.data() + kTable, ramp.data(), ramp.size() * sizeof(RGBQUAD));
  return VideoTypeWithBlock(*kSubtypes[id], formatType, block);
}

CMediaType MakeRawType(const GUID& subtype, const GUID& formatType, const std::vector<BYTE>& block) {
  return VideoTypeWithBlock(subtype, formatType, block);
}

}  // namespace lvp_test
