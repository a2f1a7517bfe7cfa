#include "tools/livevp/y4m.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace {

// A decimal number of 1 to 10 digits that fits in [0, INT32_MAX], and nothing else.
bool ParseNumber(const std::string& text, LONG* value) {
  if (text.empty() || text.size() > 10) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > INT32_MAX) return false;
  *value = static_cast<LONG>(v);
  return true;
}

// "n:d" with both numbers as above.
bool ParseRatio(const std::string& text, LONG* num, LONG* den) {
  const size_t colon = text.find(':');
  return colon != std::string::npos && ParseNumber(text.substr(0, colon), num) &&
         ParseNumber(text.substr(colon + 1), den);
}

bool Fail(std::string* error, const std::string& what) {
  *error = what;
  return false;
}

bool IsKnownColour(const std::string& colour) {
  return colour == "420jpeg" || colour == "420paldv" || colour == "420mpeg2" || colour == "420" || colour == "mono";
}

}  // namespace

bool ParseY4mHeader(const std::string& line, Y4mHeader* header, std::string* error) {
  if (line.compare(0, kY4mSignatureLength, kY4mSignature) != 0 ||
      (line.size() > kY4mSignatureLength && line[kY4mSignatureLength] != ' ')) {
    return Fail(error, "the input is not a YUV4MPEG2 stream");
  }
  // A header of CR LF lines has been through a text conversion, which changes frame bytes too.
  if (!line.empty() && line.back() == '\r') {
    return Fail(error, "the YUV4MPEG2 header line ends in CR LF, a DOS line end: the stream has been converted as "
                       "text, which also changes the bytes of its frames");
  }
  Y4mHeader h;
  bool sawWidth = false, sawHeight = false;
  // Parameters are separated by single blanks; an empty one (two blanks) is passed over.
  size_t at = kY4mSignatureLength;
  while (at < line.size()) {
    ++at;  // the blank
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    const std::string token = line.substr(at, end - at);
    at = end;
    if (token.empty()) continue;
    const std::string value = token.substr(1);
    const std::string shown = PrintableText(value);
    switch (token[0]) {
      case 'W':
        if (!ParseNumber(value, &h.width) || h.width == 0)
          return Fail(error, "YUV4MPEG2 width 'W" + shown + "' is not a number from 1 to 2147483647");
        sawWidth = true;
        break;
      case 'H':
        if (!ParseNumber(value, &h.height) || h.height == 0)
          return Fail(error, "YUV4MPEG2 height 'H" + shown + "' is not a number from 1 to 2147483647");
        sawHeight = true;
        break;
      case 'F':
        if (!ParseRatio(value, &h.rateNum, &h.rateDen) || (h.rateNum == 0) != (h.rateDen == 0))
          return Fail(error, "YUV4MPEG2 frame rate 'F" + shown + "' is not a ratio of 32-bit numbers like 30000:1001");
        break;
      case 'A':
        if (!ParseRatio(value, &h.aspectNum, &h.aspectDen) || (h.aspectNum == 0) != (h.aspectDen == 0))
          return Fail(error, "YUV4MPEG2 pixel aspect 'A" + shown + "' is not a ratio of 32-bit numbers like 1:1");
        break;
      case 'I':
        if (value.size() != 1 || (value[0] != 'p' && value[0] != 't' && value[0] != 'b' && value[0] != 'm' &&
                                  value[0] != '?'))
          return Fail(error, "YUV4MPEG2 interlacing 'I" + shown + "' is not one of Ip, It, Ib, Im, I?");
        h.interlace = value[0];
        break;
      case 'C':
        if (!IsKnownColour(value))
          return Fail(error, "YUV4MPEG2 colour space 'C" + shown + "' is not supported (8-bit 4:2:0 or mono only)");
        h.colour = value;
        break;
      default:  // X comments and parameters of later versions
        break;
    }
  }
  if (!sawWidth || !sawHeight) return Fail(error, "YUV4MPEG2 header without a picture size (W and H)");
  *header = h;
  return true;
}

bool IsY4mFrameLine(const std::string& line) {
  return line.compare(0, 5, "FRAME") == 0 && (line.size() == 5 || line[5] == ' ');
}

void PixelAspectOf(LONG pictureX, LONG pictureY, LONG width, LONG height, LONG* pixelX, LONG* pixelY) {
  *pixelX = *pixelY = 0;
  if (pictureX <= 0 || pictureY <= 0 || width <= 0 || height <= 0) return;
  // Square pixels when pictureX : pictureY = width : height; computed in 64 bits.
  int64_t x = static_cast<int64_t>(pictureX) * height, y = static_cast<int64_t>(pictureY) * width;
  const int64_t g = std::gcd(x, y);
  x /= g;
  y /= g;
  if (x > INT32_MAX || y > INT32_MAX) return;
  *pixelX = static_cast<LONG>(x);
  *pixelY = static_cast<LONG>(y);
}

std::string FormatY4mHeader(const Y4mHeader& header) {
  LONG ax = header.aspectNum, ay = header.aspectDen;
  if (ax > 0 && ay > 0) {
    const int64_t g = std::gcd(ax, ay);
    ax = static_cast<LONG>(ax / g);
    ay = static_cast<LONG>(ay / g);
  }
  char text[160];
  std::snprintf(text, sizeof(text), "YUV4MPEG2 W%ld H%ld F%ld:%ld I%c A%ld:%ld C%s\n", static_cast<long>(header.width),
                static_cast<long>(header.height), static_cast<long>(header.rateNum), static_cast<long>(header.rateDen),
                header.interlace, static_cast<long>(ax), static_cast<long>(ay), header.colour.c_str());
  return text;
}

bool StartsAsY4m(CInputStream* input, std::string* error) {
  const BYTE* bytes;
  size_t got;
  if (!input->Peek(kY4mSignatureLength + 1, &bytes, &got, error)) return false;
  return got == kY4mSignatureLength + 1 && std::memcmp(bytes, kY4mSignature, kY4mSignatureLength) == 0 &&
         (bytes[kY4mSignatureLength] == ' ' || bytes[kY4mSignatureLength] == '\n');
}

bool IsY4mPath(const char* path) {
  const size_t n = std::strlen(path);
  if (n <= 4 || path[n - 4] != '.') return false;
  const char* ext = path + n - 3;
  return (ext[0] | 0x20) == 'y' && ext[1] == '4' && (ext[2] | 0x20) == 'm';
}
