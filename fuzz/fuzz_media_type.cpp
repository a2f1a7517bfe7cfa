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
#include "convert/video_type_info.h"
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

  // The description points only into the block: read every byte it names.
  VideoTypeInfo info;
  if (!ReadVideoTypeInfo(&mt, &info)) abort();
  if (info.blockLength != mt.cbFormat) abort();
  if (info.hasHeader && uint64_t{info.headerOffset} + sizeof(BITMAPINFOHEADER) > info.blockLength) abort();
  if (info.hasFrameDuration && info.blockLength < 48) abort();
  if (info.paletteEntries != 0) {
    if (uint64_t{info.paletteOffset} + 4 * uint64_t(info.paletteEntries) > info.blockLength) abort();
    volatile BYTE last = mt.pbFormat[info.paletteOffset + 4 * info.paletteEntries - 1];
    (void)last;
  }
  if (info.frameFits && (!info.hasPicture || info.stride < 0)) abort();

  free(mt.pbFormat);
  return 0;
}
