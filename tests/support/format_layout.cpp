#include "tests/support/format_layout.h"

#include <cstdint>

namespace lvp_test {

LONG MinimumStride(VideoFormatId id, LONG width) {
  const VideoFormatInfo& f = FormatInfo(id);
  switch (f.rows) {
    case RowRule::Plane:
      return width * f.pixelBytes;
    case RowRule::V210:
      return (((width + 5) / 6) * 16 + 127) & ~127;
    case RowRule::Dword:
      break;
  }
  return ((width * f.bitCount + 31) >> 3) & ~3;
}

size_t FrameBytes(VideoFormatId id, LONG stride, LONG rows) {
  const size_t s = static_cast<size_t>(stride < 0 ? -stride : stride);
  const size_t r = static_cast<size_t>(rows < 0 ? -rows : rows);
  size_t bytes = s * r;
  if (FormatInfo(id).planar) bytes += ((s + 1) >> 1) * (r & ~static_cast<size_t>(1));
  return bytes;
}

}  // namespace lvp_test
