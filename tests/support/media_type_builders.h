// Media types for tests: video types of a format id and size laid out exactly as a filter
// would store them, extended grayscale types, and raw types of exactly the bytes given (for
// malformed input). Blocks are allocated to their exact length, so ASan sees any overread.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <vector>

#include "convert/format_list.h"
#include "base/media_guids.h"
#include "framework/media_type.h"

namespace lvp_test {

// A MEDIATYPE_Video type with the format list's subtype, bit count and compression for id:
// biWidth = width, biHeight = height (its sign kept), rcSource and rcTarget empty,
// AvgTimePerFrame 333 333, biSizeImage 0, variable-size samples. formatType is
// FORMAT_VideoInfo, FORMAT_VideoInfo2 or FORMAT_MPEG2Video (aspect = width : |height|),
// FORMAT_MPEGVideo or FORMAT_XGRYVideoInfo (VideoInfo layout). A palette follows the bitmap
// header when given, with biClrUsed = its size.
CMediaType MakeVideoType(VideoFormatId id, LONG width, LONG height, const GUID& formatType = FORMAT_VideoInfo,
                         const std::vector<RGBQUAD>& palette = {});

// A 262 288-byte extended grayscale type (XGRY12 or XGRY16): biSize 96, extFlags 4, the given
// bit window and a gray ramp of tableEntries entries (biClrUsed = tableEntries).
CMediaType MakeXgryType(VideoFormatId id, LONG width, LONG height, LONG lowBit, LONG highBit, DWORD tableEntries,
                        const GUID& formatType = FORMAT_VideoInfo);

// A video type with exactly these format bytes.
CMediaType MakeRawType(const GUID& subtype, const GUID& formatType, const std::vector<BYTE>& block);

// The gray ramp of count entries: entry i = 255 * i / (count - 1) in B, G and R.
std::vector<RGBQUAD> GrayRamp(DWORD count);

}  // namespace lvp_test
