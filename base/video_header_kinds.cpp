#include "base/video_header_kinds.h"

namespace {

constexpr ULONG kVideoInfoHeader = offsetof(VIDEOINFOHEADER, bmiHeader);    // 48
constexpr ULONG kVideoInfo2Header = offsetof(VIDEOINFOHEADER2, bmiHeader);  // 72
static_assert(offsetof(MPEG1VIDEOINFO, hdr.bmiHeader) == kVideoInfoHeader, "shared layout");
static_assert(offsetof(MPEG2VIDEOINFO, hdr.bmiHeader) == kVideoInfo2Header, "shared layout");
static_assert(offsetof(XGRYVIDEOINFO, bmiHeader) == kVideoInfoHeader, "shared layout");
static_assert(sizeof(VIDEOINFOHEADER) == 88 && sizeof(VIDEOINFOHEADER2) == 112 && sizeof(MPEG1VIDEOINFO) == 104 &&
                  sizeof(MPEG2VIDEOINFO) == 136 && offsetof(XGRYVIDEOINFO, table) == 144,
              "the layouts neighbouring filters exchange");

// The extended gray block's geometry is read with the VideoInfo layout, so its table need not
// be there for the size of the picture.
// Columns: format type, header offset, fixed length, structure length, geometry length, own
// aspect, square pixels, convertible, colour table, sequence header.
constexpr bool kOwnAspect = true, kConvertible = true, kColourTable = true, kSequenceHeader = true;
const VideoHeaderKind kKinds[] = {
    {&FORMAT_VideoInfo, kVideoInfoHeader, sizeof(VIDEOINFOHEADER), sizeof(VIDEOINFOHEADER), sizeof(VIDEOINFOHEADER),
     !kOwnAspect, SquarePixels::Always, kConvertible, kColourTable, !kSequenceHeader},
    {&FORMAT_VideoInfo2, kVideoInfo2Header, sizeof(VIDEOINFOHEADER2), sizeof(VIDEOINFOHEADER2),
     sizeof(VIDEOINFOHEADER2), kOwnAspect, SquarePixels::ByRatio, kConvertible, kColourTable, !kSequenceHeader},
    {&FORMAT_MPEGVideo, kVideoInfoHeader, offsetof(MPEG1VIDEOINFO, bSequenceHeader), sizeof(MPEG1VIDEOINFO), 0,
     !kOwnAspect, SquarePixels::Never, !kConvertible, !kColourTable, kSequenceHeader},
    {&FORMAT_MPEG2Video, kVideoInfo2Header, offsetof(MPEG2VIDEOINFO, dwSequenceHeader), sizeof(MPEG2VIDEOINFO),
     sizeof(MPEG2VIDEOINFO), kOwnAspect, SquarePixels::ByRatio, kConvertible, !kColourTable, kSequenceHeader},
    {&FORMAT_XGRYVideoInfo, kVideoInfoHeader, offsetof(XGRYVIDEOINFO, table), offsetof(XGRYVIDEOINFO, table),
     sizeof(VIDEOINFOHEADER), !kOwnAspect, SquarePixels::Never, kConvertible, !kColourTable, !kSequenceHeader},
};

}  // namespace

const VideoHeaderKind* FindVideoHeaderKind(const GUID& formatType) {
  for (const VideoHeaderKind& kind : kKinds) {
    if (IsEqualGUID(formatType, *kind.formatType)) return &kind;
  }
  return nullptr;
}
