// The format types whose block begins with a video info header, and what each one holds: the
// one list of them. rcSource, rcTarget and AvgTimePerFrame sit at the same offsets in all of
// them; the bitmap header follows a VIDEOINFOHEADER (48) or a VIDEOINFOHEADER2 (72).
#pragma once
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <cstddef>

#include "base/media_guids.h"
#include "base/xgry_video_info.h"

// Which readers of a block treat its pixels as square without looking at a ratio.
enum class SquarePixels {
  Always,   // VIDEOINFOHEADER: the bitmap is the picture
  ByRatio,  // the block's own picture aspect ratio decides
  Never,    // not known to be square (MPEG-1 and the extended gray block)
};

struct VideoHeaderKind {
  const GUID* formatType;
  ULONG headerOffset;    // of the BITMAPINFOHEADER
  ULONG fixedLength;     // up to where the variable part begins: a bitmap header is handed out from here on
  ULONG structLength;    // the whole structure: validation and the comparison of two types read this much
  ULONG geometryLength;  // what the frame geometry is read from; 0: no geometry from this format type
  bool ownAspect;        // dwPictAspectRatioX/Y follow rcTarget's neighbours (VIDEOINFOHEADER2 layout)
  SquarePixels square;
  bool convertible;      // the converter takes it as an input or output
  bool colourTable;      // a colour table may follow the bitmap header
  bool sequenceHeader;   // ends in an MPEG sequence header: blocks of other lengths are other pictures
};

constexpr ULONG kRcSourceOffset = offsetof(VIDEOINFOHEADER, rcSource);            // 0
constexpr ULONG kRcTargetOffset = offsetof(VIDEOINFOHEADER, rcTarget);            // 16
constexpr ULONG kAvgTimePerFrameOffset = offsetof(VIDEOINFOHEADER, AvgTimePerFrame);  // 40
constexpr ULONG kPictAspectOffset = offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX);   // 56
static_assert(offsetof(VIDEOINFOHEADER2, rcTarget) == kRcTargetOffset, "shared layout");
static_assert(offsetof(VIDEOINFOHEADER2, AvgTimePerFrame) == kAvgTimePerFrameOffset, "shared layout");
static_assert(offsetof(XGRYVIDEOINFO, AvgTimePerFrame) == kAvgTimePerFrameOffset, "shared layout");

// The row of a format type, or null when its block is not a video info header.
const VideoHeaderKind* FindVideoHeaderKind(const GUID& formatType);
