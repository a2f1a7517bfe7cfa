// Feeds arbitrary format blocks, under every video format type and every subtype the system
// knows, to the media-type readers. The block is allocated to exactly its length, so any read
// beyond cbFormat is an AddressSanitizer report.
#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <dvdmedia.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "convert/video_format.h"
#include "diag/names.h"
#include "base/media_guids.h"

namespace {

const GUID* FormatTypeOf(uint8_t selector) {
  static const GUID* const kTypes[] = {&FORMAT_VideoInfo, &FORMAT_VideoInfo2, &FORMAT_MPEG2Video,
                                       &FORMAT_MPEGVideo, &FORMAT_XGRYVideoInfo, &FORMAT_None};
  return kTypes[selector % (sizeof(kTypes) / sizeof(kTypes[0]))];
}

const GUID& SubtypeOf(uint8_t selector) {
  return GetSubtypeFromFormatId(static_cast<VideoFormatId>(selector % (kVideoFormatCount + 1)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = SubtypeOf(data[0]);
  mt.formattype = *FormatTypeOf(data[1]);
  mt.bFixedSizeSamples = (data[0] & 0x80) != 0;
  mt.lSampleSize = 0;
  mt.cbFormat = static_cast<ULONG>(size - 2);
  mt.pbFormat = mt.cbFormat ? static_cast<BYTE*>(malloc(mt.cbFormat)) : nullptr;
  if (mt.cbFormat) memcpy(mt.pbFormat, data + 2, mt.cbFormat);

  VideoFormatId id = FMT_None;
  VideoFrameGeometry geometry{};
  LONG w = 0, h = 0, ax = 0, ay = 0;
  GetFormatIdFromMediaType(&mt);
  GetFormatInfo(&mt, &id, &geometry);
  GetVideoGeometry(&mt, &geometry);
  GetPictureAspect(&mt, &w, &h, &ax, &ay);
  IsSquarePixel(&mt);
  IsBottomUp(&mt);
  HasPalette(&mt);
  IsGrayPalette(&mt);
  GetAvgTimePerFrame(&mt);
  GetMediaTypeSize(&mt);
  GetBitmapHeader(&mt);
  DescribeMediaType(&mt);

  free(mt.pbFormat);
  return 0;
}
