// The YUV4MPEG2 header reader of livevp on arbitrary lines: it never reads outside its text or
// overflows a number, and what it accepts it writes back as a header that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/livevp/y4m.h"

namespace {

bool SameHeader(const Y4mHeader& a, const Y4mHeader& b) {
  LONG ax = a.aspectNum, ay = a.aspectDen, bx = b.aspectNum, by = b.aspectDen;
  // Written reduced: compare the ratios.
  return a.width == b.width && a.height == b.height && a.rateNum == b.rateNum && a.rateDen == b.rateDen &&
         static_cast<int64_t>(ax) * by == static_cast<int64_t>(bx) * ay && (ax == 0) == (bx == 0) &&
         a.interlace == b.interlace && a.colour == b.colour;
}

LONG Word(const uint8_t* p) { return static_cast<LONG>(p[0] | p[1] << 8 | p[2] << 16 | (p[3] & 0x7F) << 24); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string line = text.substr(0, text.find('\n'));
  IsY4mFrameLine(line);
  Y4mHeader header;
  std::string error;
  if (ParseY4mHeader(line, &header, &error)) {
    std::string written = FormatY4mHeader(header);
    if (written.empty() || written.back() != '\n') abort();
    written.pop_back();
    Y4mHeader again;
    if (!ParseY4mHeader(written, &again, &error) || !SameHeader(header, again)) abort();
  } else if (error.empty()) {
    abort();  // a refusal always says why
  }
  if (size >= 16) {
    LONG x, y;
    PixelAspectOf(Word(data), Word(data + 4), Word(data + 8), Word(data + 12), &x, &y);
    if (x < 0 || y < 0 || (x == 0) != (y == 0)) abort();
  }
  return 0;
}
