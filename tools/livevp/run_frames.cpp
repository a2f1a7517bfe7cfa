#include "tools/livevp/run_frames.h"

#include <uuids.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "convert/video_format.h"

namespace {

// The eight bars of a test signal at 75 %, as red, green and blue bits: white, yellow, cyan,
// green, magenta, red, blue, black.
constexpr BYTE kBarBits[8] = {7, 6, 3, 2, 5, 4, 1, 0};
constexpr BYTE kBarLevel = 191;

// Digits 0 to 9 in a 3 x 5 grid, a row of three bits per line from the top.
constexpr WORD kDigits[10] = {075557, 026227, 071747, 071717, 055711, 074717, 074757, 071222, 075757, 075717};

void PutPixel(BYTE* rgb, LONG stride, LONG x, LONG y, BYTE r, BYTE g, BYTE b) {
  BYTE* p = rgb + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
  p[0] = b;
  p[1] = g;
  p[2] = r;
  p[3] = 0;
}

void FillRect(BYTE* rgb, LONG width, LONG height, LONG x0, LONG y0, LONG w, LONG h, BYTE level) {
  for (LONG y = std::max(LONG{0}, y0); y < std::min(height, y0 + h); ++y) {
    for (LONG x = std::max(LONG{0}, x0); x < std::min(width, x0 + w); ++x) PutPixel(rgb, width * 4, x, y, level, level, level);
  }
}

std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// ---- generator ---------------------------------------------------------------------------------

bool CBarsGenerator::SetType(const CMediaType& type, std::string* error) {
  VideoFrameGeometry geometry;
  if (FAILED(GetVideoGeometry(&type, &geometry))) {
    *error = "the generator cannot draw frames of this type";
    return false;
  }
  m_nWidth = geometry.width;
  m_nHeight = geometry.height;
  m_mtRgb.ResetFormatBuffer();
  m_mtRgb.InitMediaType();
  m_mtRgb.SetFormatType(&FORMAT_VideoInfo);
  HRESULT hr = BuildVideoMediaType(&m_mtRgb, MEDIASUBTYPE_RGB32, m_nWidth, m_nHeight, kDefaultAvgTimePerFrame, FMT_RGB32);
  if (SUCCEEDED(hr)) {
    BITMAPINFOHEADER* bih = GetBitmapHeader(&m_mtRgb);
    bih->biHeight = -bih->biHeight;  // drawn top-down
    m_pConverter.reset(new CMediaTypeConverter(&m_mtRgb, &type, &hr));
  }
  if (hr != S_OK) {
    m_pConverter.reset();
    *error = std::string("the generator's bars cannot be converted to ") + GetFormatName(GetFormatIdFromMediaType(&type));
    return false;
  }
  m_rgb.assign(static_cast<size_t>(m_nWidth) * m_nHeight * 4, 0);
  return true;
}

void CBarsGenerator::Draw(LONGLONG frame) {
  const LONG w = m_nWidth, h = m_nHeight, stride = w * 4;
  BYTE* rgb = m_rgb.data();
  const LONG step = std::max(LONG{1}, w / 80);
  const LONGLONG shift = frame * step;
  const LONG barsBottom = h * 3 / 4;
  for (LONG y = 0; y < h; ++y) {
    for (LONG x = 0; x < w; ++x) {
      if (y < barsBottom) {
        const BYTE bits = kBarBits[((x + shift) % w) * 8 / w];
        PutPixel(rgb, stride, x, y, (bits & 4) ? kBarLevel : 0, (bits & 2) ? kBarLevel : 0, (bits & 1) ? kBarLevel : 0);
      } else {
        const BYTE level = static_cast<BYTE>(x * 255 / std::max(LONG{1}, w - 1));
        PutPixel(rgb, stride, x, y, level, level, level);
      }
    }
  }
  // The frame number, white on black, so that repeated and skipped frames can be seen.
  char digits[24];
  const int count = std::snprintf(digits, sizeof(digits), "%lld", static_cast<long long>(frame));
  const LONG cell = std::max(LONG{2}, h / 48);
  const LONG x0 = cell, y0 = cell;
  FillRect(rgb, w, h, x0, y0, (count * 4 + 1) * cell, 7 * cell, 0);
  for (int i = 0; i < count; ++i) {
    const WORD glyph = kDigits[digits[i] - '0'];
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 3; ++col) {
        if ((glyph >> ((4 - row) * 3 + (2 - col))) & 1) {
          FillRect(rgb, w, h, x0 + (i * 4 + 1 + col) * cell, y0 + (1 + row) * cell, cell, cell, 255);
        }
      }
    }
  }
}

LONG CBarsGenerator::FrameBytes() const { return m_pConverter != nullptr ? m_pConverter->OutputImageSize() : 0; }

bool CBarsGenerator::Next(BYTE* pFrame, std::string* error) {
  error->clear();
  if (m_nLeft == 0) return false;
  if (m_pConverter == nullptr) {
    *error = "the generator has no frame type";
    return false;
  }
  Draw(m_nFrame);
  const HRESULT hr = m_pConverter->Convert(m_rgb.data(), static_cast<LONG>(m_rgb.size()), pFrame, FrameBytes());
  if (FAILED(hr)) {
    *error = std::string("the generator's frame could not be converted: ") + ResultText(hr);
    return false;
  }
  ++m_nFrame;
  if (m_nLeft > 0) --m_nLeft;
  return true;
}

// ---- files -------------------------------------------------------------------------------------

bool CFileFrames::Open(const char* path, std::string* error) {
  if (!m_input.Open(path, error)) return false;
  m_bY4m = StartsAsY4m(&m_input, error);
  if (!error->empty()) return false;
  if (!m_bY4m) return true;
  std::string line;
  if (!m_input.ReadLine(&line, kY4mMaxLine, error)) {
    if (error->empty()) *error = "the YUV4MPEG2 header ends early";
    return false;
  }
  return ParseY4mHeader(line, &m_header, error);
}

bool CFileFrames::SetType(const CMediaType& type, std::string* error) {
  VideoFrameGeometry geometry;
  m_format = GetFormatIdFromMediaType(&type);
  if (m_format == FMT_None || FAILED(GetVideoGeometry(&type, &geometry))) {
    *error = "the input type has no frame layout";
    return false;
  }
  m_layout = GetRawFrameLayout(m_format, geometry);
  m_nImageBytes = static_cast<LONG>(GetMediaTypeSize(&type));
  if (m_layout.frameBytes <= 0 || m_layout.frameBytes > m_nImageBytes ||
      (!m_layout.planar && static_cast<LONGLONG>(m_layout.sampleStride) * m_layout.rows > m_nImageBytes)) {
    *error = "the input type has no frame layout";
    return false;
  }
  // Rows that are not the sample's are read here and copied once; the others go in place.
  if (IsSampleLayout(m_layout)) {
    std::vector<BYTE>().swap(m_raw);
  } else {
    m_raw.resize(static_cast<size_t>(m_layout.frameBytes));
  }
  return true;
}

LONGLONG CFileFrames::Remaining() const {
  const LONGLONG bytes = m_input.Remaining();
  if (bytes < 0 || m_layout.frameBytes <= 0) return -1;
  return bytes / (m_layout.frameBytes + (m_bY4m ? 6 : 0));
}

bool CFileFrames::Next(BYTE* pFrame, std::string* error) {
  error->clear();
  ++m_nFrame;
  if (m_bY4m) {
    std::string line;
    if (!m_input.ReadLine(&line, kY4mMaxLine, error)) return false;  // an empty error: the end
    if (!IsY4mFrameLine(line)) {
      *error = "frame " + std::to_string(m_nFrame) + ": the YUV4MPEG2 stream has no FRAME header here";
      return false;
    }
  }
  const size_t frameBytes = static_cast<size_t>(m_layout.frameBytes);
  const bool inPlace = IsSampleLayout(m_layout);
  size_t got = 0;
  if (!m_input.Read(inPlace ? pFrame : m_raw.data(), frameBytes, &got, error)) return false;
  if (got == 0 && !m_bY4m) return false;
  if (got < frameBytes) {
    *error = "frame " + std::to_string(m_nFrame) + " is short: " + std::to_string(got) + " of " +
             std::to_string(frameBytes) + " bytes; it was not played";
    return false;
  }
  // What the rows leave of the sample (the padding after each, the bytes after the last) is
  // zero, as in a sample made from nothing.
  size_t end = frameBytes;
  if (!inPlace) {
    CopyFrame(m_layout, m_raw.data(), pFrame, true);
    const size_t gap = static_cast<size_t>(m_layout.sampleStride - m_layout.rowBytes);
    for (LONG y = 0; y < m_layout.rows; ++y) std::memset(pFrame + static_cast<size_t>(y) * m_layout.sampleStride + m_layout.rowBytes, 0, gap);
    end = static_cast<size_t>(m_layout.sampleStride) * m_layout.rows;
  }
  if (static_cast<size_t>(m_nImageBytes) > end) std::memset(pFrame + end, 0, static_cast<size_t>(m_nImageBytes) - end);
  return true;
}

// ---- timestamps --------------------------------------------------------------------------------

bool ReadTimestampsV2(const char* path, std::vector<REFERENCE_TIME>* pTimes, std::string* error,
                      std::vector<long>* pLines) {
  CInputStream input;
  if (!input.Open(path, error)) return false;
  std::string line;
  // A line of a time file is short; a longer one is not such a file.
  constexpr size_t kMaxLine = 4096;
  if (!input.ReadLine(&line, kMaxLine, error) || Trimmed(line) != "# timestamp format v2") {
    if (error->empty()) *error = std::string(path) + " does not begin with '# timestamp format v2'";
    return false;
  }
  pTimes->clear();
  if (pLines != nullptr) pLines->clear();
  for (long number = 2;; ++number) {
    if (!input.ReadLine(&line, kMaxLine, error)) {
      if (!error->empty()) return false;
      break;
    }
    const std::string text = Trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    const std::string where = std::string(path) + ":" + std::to_string(number) + ": '" + PrintableText(text) + "'";
    if (text.find('\0') != std::string::npos) {
      *error = where + " is not a time in milliseconds: the line holds a NUL byte, which no text file has";
      return false;
    }
    char* end = nullptr;
    const double ms = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(ms)) {
      *error = where + " is not a time in milliseconds";
      return false;
    }
    if (std::fabs(ms) > static_cast<double>(kMaxStreamTimeMs)) {
      *error = where + " is not a time in milliseconds from -" + std::to_string(kMaxStreamTimeMs) + " to " +
               std::to_string(kMaxStreamTimeMs) + " (about 31 years either way)";
      return false;
    }
    pTimes->push_back(static_cast<REFERENCE_TIME>(std::llround(ms * 10000.0)));
    if (pLines != nullptr) pLines->push_back(number);
  }
  if (pTimes->empty()) {
    *error = std::string(path) + " holds no time";
    return false;
  }
  return true;
}

bool CTimestampWriter::Open(const char* path, std::string* error) { return OpenKeeping(path, error) && Begin(error); }

bool CTimestampWriter::OpenKeeping(const char* path, std::string* error) {
  if (!m_output.OpenKeeping(path, error)) return false;
  m_bOpen = true;
  return true;
}

bool CTimestampWriter::Begin(std::string* error) {
  static const char kHeader[] = "# timestamp format v2\n";
  return m_output.Truncate(error) && m_output.Write(kHeader, sizeof(kHeader) - 1, error);
}

std::string MillisecondsText(REFERENCE_TIME time) {
  const unsigned long long magnitude =
      time < 0 ? 0ULL - static_cast<unsigned long long>(time) : static_cast<unsigned long long>(time);
  char text[48];
  std::snprintf(text, sizeof(text), "%s%llu.%04llu", time < 0 ? "-" : "", magnitude / 10000, magnitude % 10000);
  return text;
}

bool CTimestampWriter::Write(REFERENCE_TIME time, std::string* error) {
  const std::string line = MillisecondsText(time) + "\n";
  return m_output.Write(line.data(), line.size(), error);
}

bool CTimestampWriter::Close(std::string* error) {
  if (!m_bOpen) return true;
  m_bOpen = false;
  return m_output.Close(error);
}
