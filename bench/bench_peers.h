// What every case of livevp_bench shares about its peers: their columns and how libyuv and
// libswscale are reached. Either library may be missing (LVP_HAVE_LIBYUV, LVP_HAVE_SWSCALE).
#pragma once
#include <memory>

#include "convert/format_list.h"

#if LVP_HAVE_LIBYUV
#include <libyuv.h>
#endif
#if LVP_HAVE_SWSCALE
extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#endif

namespace lvp_bench {

// The peers of every bench case, in the order of the columns.
enum Peer { kOurs, kLibyuv, kSwscale, kMemcpy, kPeerCount };

#if LVP_HAVE_SWSCALE
// YV12 is YUV420P with the planes named the other way round; the cases point plane 1 at U.
inline AVPixelFormat SwsFormat(VideoFormatId id) {
  switch (id) {
    case FMT_I420:
    case FMT_YV12:
      return AV_PIX_FMT_YUV420P;
    case FMT_NV12:
      return AV_PIX_FMT_NV12;
    case FMT_YUY2:
      return AV_PIX_FMT_YUYV422;
    case FMT_UYVY:
      return AV_PIX_FMT_UYVY422;
    case FMT_RGB32:
      return AV_PIX_FMT_BGR0;
    case FMT_RGB24:
      return AV_PIX_FMT_BGR24;
    case FMT_RGB565:
      return AV_PIX_FMT_RGB565LE;
    default:
      return AV_PIX_FMT_NONE;
  }
}
struct SwsDeleter {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};
using SwsPointer = std::unique_ptr<SwsContext, SwsDeleter>;
#endif

}  // namespace lvp_bench
