#include "tests/support/format_layout.h"

#include <cstdint>

namespace lvp_test {

namespace {

struct FormatFacts {
  int bitCount;
  bool planar;
};

constexpr FormatFacts kFacts[kVideoFormatCount] = {
#define LVP_FORMAT_FACTS(id, name, fourcc, bits, comp, planar, ...) {bits, planar},
    LVP_FORMAT_LIST(LVP_FORMAT_FACTS)
#undef LVP_FORMAT_FACTS
};

}  // namespace

LONG MinimumStride(VideoFormatId id, LONG width) {
  if (id == FMT_P010) return 2 * width;
  if (kFacts[id].planar) return width;
  if (id == FMT_V210) return (((width + 5) / 6) * 16 + 127) & ~127;
  return ((width * kFacts[id].bitCount + 31) >> 3) & ~3;
}

size_t FrameBytes(VideoFormatId id, LONG stride, LONG rows) {
  const size_t s = static_cast<size_t>(stride < 0 ? -stride : stride);
  const size_t r = static_cast<size_t>(rows < 0 ? -rows : rows);
  size_t bytes = s * r;
  if (id == FMT_YV12 || id == FMT_NV12 || id == FMT_I420 || id == FMT_IYUV || id == FMT_YVU9 || id == FMT_P010)
    bytes += ((s + 1) >> 1) * (r & ~static_cast<size_t>(1));
  return bytes;
}

}  // namespace lvp_test
