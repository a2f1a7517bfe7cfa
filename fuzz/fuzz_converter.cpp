// Two arbitrary media types, as a source and a downstream filter might propose them: describe,
// compare and validate them, and where a converter can be built, convert one frame between
// buffers of exactly the sizes the converter asks for (and refuse buffers one byte short).
#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <dvdmedia.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "convert/media_type_converter.h"
#include "convert/video_format.h"
#include "diag/names.h"
#include "base/media_guids.h"

namespace {

// Frames beyond this are skipped: they find nothing small ones do not, and slow the search.
constexpr LONG kMaxFrameBytes = 1 << 21;

void MakeType(CMediaType* mt, uint8_t subtypeSel, uint8_t formatSel, const uint8_t* block, size_t size) {
  static const GUID* const kFormatTypes[] = {&FORMAT_VideoInfo, &FORMAT_VideoInfo2, &FORMAT_MPEG2Video,
                                             &FORMAT_MPEGVideo, &FORMAT_XGRYVideoInfo};
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&GetSubtypeFromFormatId(static_cast<VideoFormatId>(subtypeSel % kVideoFormatCount)));
  mt->SetFormatType(kFormatTypes[formatSel % (sizeof(kFormatTypes) / sizeof(kFormatTypes[0]))]);
  mt->SetSampleSize((formatSel & 0x80) ? 0 : static_cast<ULONG>(size) * 64);
  mt->SetFormat(block, static_cast<ULONG>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  size_t inLength = (static_cast<size_t>(data[4]) << 8 | data[5]) % (size - 6 + 1);
  const uint8_t* inBlock = data + 6;
  const uint8_t* outBlock = inBlock + inLength;
  size_t outLength = size - 6 - inLength;

  CMediaType in, out;
  MakeType(&in, data[0], data[1], inBlock, inLength);
  MakeType(&out, data[2], data[3], outBlock, outLength);

  DescribeMediaType(&in);
  DescribeMediaType(&out);
  CMediaTypeConverter2::IsSameMediaType(in, out);
  if (CMediaTypeConverter2::CanConvert(&in, &out) != S_OK) return 0;

  // An accepted pair always builds (the filter would connect it, then fail every frame).
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&in, &out, &hr);
  if (hr != S_OK) abort();
  LONG srcSize = converter.InputImageSize();
  LONG dstSize = converter.OutputImageSize();
  if (srcSize <= 0 || dstSize <= 0 || srcSize > kMaxFrameBytes || dstSize > kMaxFrameBytes) return 0;

  std::vector<BYTE> src(static_cast<size_t>(srcSize));
  for (size_t i = 0; i < src.size(); ++i) src[i] = data[i % size];
  std::vector<BYTE> dst(static_cast<size_t>(dstSize));
  if (converter.Convert(src.data(), srcSize, dst.data(), dstSize) != S_OK) abort();
  if (SUCCEEDED(converter.Convert(src.data(), srcSize - 1, dst.data(), dstSize))) abort();
  if (SUCCEEDED(converter.Convert(src.data(), srcSize, dst.data(), dstSize - 1))) abort();
  return 0;
}
