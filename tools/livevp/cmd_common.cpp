#include "tools/livevp/cmd_common.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "convert/media_type_converter.h"

int CommandError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("livevp: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  return 1;
}

VideoFormatId ParseFormatName(const char* text) { return GetFormatIdFromName(text); }

namespace {

bool ParsePair(const char* text, char separator, LONG* pA, LONG* pB) {
  char* end;
  const long a = std::strtol(text, &end, 10);
  if (end == text || (*end != separator && !(separator == 'x' && *end == 'X'))) return false;
  const char* second = end + 1;
  const long b = std::strtol(second, &end, 10);
  if (end == second || *end != 0 || a <= 0 || b <= 0 || a > 65536 || b > 65536) return false;
  *pA = static_cast<LONG>(a);
  *pB = static_cast<LONG>(b);
  return true;
}


}  // namespace

bool HasBottomUpRows(VideoFormatId id) { return FormatInfo(id).orientation == Orientation::BottomUp; }

bool ParseSize(const char* text, LONG* pWidth, LONG* pHeight) { return ParsePair(text, 'x', pWidth, pHeight); }
bool ParseRatio(const char* text, LONG* pX, LONG* pY) { return ParsePair(text, ':', pX, pY); }

bool ParseCount(const char* text, long* pCount) {
  long long count = 0;
  if (*text == 0) return false;
  for (const char* c = text; *c != 0; ++c) {
    if (*c < '0' || *c > '9') return false;
    count = count * 10 + (*c - '0');
    if (count > 0x7FFFFFFF) return false;
  }
  *pCount = static_cast<long>(count);
  return true;
}

const char* OptionValue(int argc, char** argv, int* pIndex, const char* name) {
  if (std::strcmp(argv[*pIndex], name) != 0) return nullptr;
  if (*pIndex + 1 >= argc) {
    CommandError("%s needs a value", name);
    return nullptr;
  }
  return argv[++*pIndex];
}

bool ParseSideOption(int argc, char** argv, int* pIndex, const char* role, VideoSide* side, bool* pError) {
  char name[32];
  std::snprintf(name, sizeof(name), "--%s-bottom-up", role);
  if (std::strcmp(argv[*pIndex], name) == 0) {
    side->bottomUp = true;
    return true;
  }
  std::snprintf(name, sizeof(name), "--%s-size", role);
  bool isSize = std::strcmp(argv[*pIndex], name) == 0;
  if (!isSize) std::snprintf(name, sizeof(name), "--%s-aspect", role);
  if (std::strcmp(argv[*pIndex], name) != 0) return false;
  const char* value = OptionValue(argc, argv, pIndex, name);
  if (value == nullptr) {
    *pError = true;
  } else if (isSize ? !ParseSize(value, &side->width, &side->height)
                    : !ParseRatio(value, &side->aspectX, &side->aspectY)) {
    CommandError("%s: '%s' is not %s", name, value, isSize ? "a size like 640x480" : "a ratio like 16:9");
    *pError = true;
  }
  return true;
}

bool BuildSideType(const VideoSide& side, const char* role, CMediaType* pType) {
  LONG h, v;
  GetFormatAlignment(side.format, &h, &v);
  if (side.width % h != 0 || side.height % v != 0) {
    CommandError("%s size %ldx%ld does not suit %s (sizes are multiples of %ldx%ld)", role,
                 static_cast<long>(side.width), static_cast<long>(side.height), GetFormatName(side.format),
                 static_cast<long>(h), static_cast<long>(v));
    return false;
  }
  VideoImageGeometry g;
  if (FAILED(GetImageGeometry(side.format, side.width, side.height, false, &g))) {
    CommandError("%s frame %s %ldx%ld is too large: media types size a frame in 32 bits, at most 2 GiB", role,
                 GetFormatName(side.format), static_cast<long>(side.width), static_cast<long>(side.height));
    return false;
  }
  if (side.bottomUp && !HasBottomUpRows(side.format)) {
    CommandError("--%s-bottom-up applies to RGB and palette formats; %s rows are always top-down",
                 std::strcmp(role, "input") == 0 ? "in" : "out", GetFormatName(side.format));
    return false;
  }
  const bool square = side.aspectX == 0 ||
                      static_cast<LONGLONG>(side.aspectX) * side.height == static_cast<LONGLONG>(side.aspectY) * side.width;
  pType->InitMediaType();
  pType->SetFormatType(square && !side.videoInfo2 ? &FORMAT_VideoInfo : &FORMAT_VideoInfo2);
  HRESULT hr = BuildVideoMediaType(pType, GetSubtypeFromFormatId(side.format), side.width, side.height,
                                   kDefaultAvgTimePerFrame, side.format);
  if (FAILED(hr)) {
    CommandError("cannot describe %s %s: %s", role, GetFormatName(side.format), ResultText(hr));
    return false;
  }
  BITMAPINFOHEADER* pBmi = GetBitmapHeader(pType);
  if (HasBottomUpRows(side.format) && !side.bottomUp) pBmi->biHeight = -pBmi->biHeight;
  if (!square) {
    auto* pInfo2 = reinterpret_cast<VIDEOINFOHEADER2*>(pType->Format());
    pInfo2->dwPictAspectRatioX = static_cast<DWORD>(side.aspectX);
    pInfo2->dwPictAspectRatioY = static_cast<DWORD>(side.aspectY);
  }
  return true;
}

bool CheckConvertible(const CMediaType& in, const CMediaType& out, const char* inText, const char* outText) {
  const HRESULT can = CMediaTypeConverter2::CanConvert(&in, &out);
  if (can == S_OK) return true;
  if (FAILED(can)) {
    CommandError("cannot convert %s to %s: %s", inText, outText, ResultText(can));
    return false;
  }
  // Refused: either no plan at all, or a chain that cannot be built for these sizes.
  HRESULT hr = E_FAIL;
  const CMediaTypeConverter converter(&in, &out, &hr);
  const char* why = nullptr;
  switch (hr) {
    case E_NOTIMPL:
      why = "keeping the picture's aspect ratio needs black borders in a format of the chain, and none of its "
            "formats can be painted";
      break;
    case VFW_E_TYPE_NOT_ACCEPTED:
      why = "the picture is too small for the chain: a stage would get less than one whole pixel group of its "
            "formats, or the picture would have no rows or columns left after keeping its aspect ratio";
      break;
    case XRMM_E_TOO_MANY_CONVERSIONS:
      why = "the chain would need more stages than a converter holds";
      break;
    default:
      break;
  }
  if (why == nullptr) {
    CommandError("no conversion path from %s to %s", inText, outText);
  } else {
    CommandError("cannot convert %s to %s: %s", inText, outText, why);
  }
  return false;
}

void DescribeSide(const VideoSide& side, char* text, size_t size) {
  if (side.aspectX != 0) {
    std::snprintf(text, size, "%s %ldx%ld (%ld:%ld)", GetFormatName(side.format), static_cast<long>(side.width),
                  static_cast<long>(side.height), static_cast<long>(side.aspectX), static_cast<long>(side.aspectY));
  } else {
    std::snprintf(text, size, "%s %ldx%ld", GetFormatName(side.format), static_cast<long>(side.width),
                  static_cast<long>(side.height));
  }
}

RawFrameLayout GetRawFrameLayout(VideoFormatId format, const VideoFrameGeometry& geometry) {
  const VideoFormatInfo* info = GetVideoFormatInfo(format);
  // The converter's stride is negative on a side it walks upwards; the sample's rows are not.
  const LONG w = geometry.width, h = geometry.rows, stride = geometry.stride < 0 ? -geometry.stride : geometry.stride;
  RawFrameLayout layout = {info->planar, 0, h, stride, 0};
  if (info->planar) {
    // Planes back to back, as the sample holds them: planar strides have no padding.
    const LONG chromaRows = h / info->chromaV;
    const LONG chroma = info->planes == PlaneLayout::Interleaved ? stride * chromaRows
                                                                 : 2 * (w / info->chromaH) * chromaRows;
    layout.rowBytes = stride;
    layout.frameBytes = stride * h + chroma;
    return layout;
  }
  // Rows of whole pixel groups are written tight; formats whose groups do not end on a byte
  // (sub-byte and 12-bit gray pixels) and V210's 128-byte rows keep the sample's rows.
  const bool tight = info->rows == RowRule::Dword && (info->alignH * info->bitCount) % 8 == 0;
  layout.rowBytes = tight ? w * info->bitCount / 8 : stride;
  layout.frameBytes = layout.rowBytes * h;
  return layout;
}

void CopyFrame(const RawFrameLayout& layout, const BYTE* from, BYTE* to, bool toSample) {
  if (layout.planar) {
    std::memcpy(to, from, layout.frameBytes);
    return;
  }
  const LONG fromStride = toSample ? layout.rowBytes : layout.sampleStride;
  const LONG toStride = toSample ? layout.sampleStride : layout.rowBytes;
  for (LONG y = 0; y < layout.rows; ++y) std::memcpy(to + y * toStride, from + y * fromStride, layout.rowBytes);
}

bool IsY4mFormat(VideoFormatId id) { return id == FMT_I420 || id == FMT_IYUV || id == FMT_Gray8 || id == FMT_Y800; }
bool IsGrayFormat(VideoFormatId id) { return id == FMT_Gray8 || id == FMT_Y800; }

bool TakeY4mInput(const Y4mHeader& header, VideoSide* in) {
  if (in->format == FMT_None) in->format = header.IsMono() ? FMT_Y800 : FMT_I420;
  if (!IsY4mFormat(in->format) || IsGrayFormat(in->format) != header.IsMono()) {
    CommandError("the YUV4MPEG2 input holds %s frames, not %s", header.IsMono() ? "gray" : "4:2:0",
                 GetFormatName(in->format));
    return false;
  }
  if (in->width != 0 && (in->width != header.width || in->height != header.height)) {
    CommandError("--in-size disagrees with the YUV4MPEG2 header (%ldx%ld)", static_cast<long>(header.width),
                 static_cast<long>(header.height));
    return false;
  }
  in->width = header.width;
  in->height = header.height;
  return true;
}

Y4mHeader OutputY4mHeader(const VideoSide& side, bool y4mIn, const Y4mHeader& in) {
  Y4mHeader out;
  out.width = side.width;
  out.height = side.height;
  if (y4mIn) {
    out.rateNum = in.rateNum;
    out.rateDen = in.rateDen;
    out.interlace = in.interlace;
  }
  out.aspectNum = out.aspectDen = 1;
  if (side.aspectX != 0) PixelAspectOf(side.aspectX, side.aspectY, side.width, side.height, &out.aspectNum, &out.aspectDen);
  // 4:2:0 chroma made here is the mean of each 2 x 2 block, centred as in JPEG; chroma carried
  // from a YUV4MPEG2 4:2:0 input keeps the siting its tag says.
  out.colour = IsGrayFormat(side.format) ? "mono" : y4mIn && !in.IsMono() ? in.colour : "420jpeg";
  return out;
}

int FailKeepingFrames(const std::string& message, long frames, COutputStream* video, COutputStream* times) {
  if (times != nullptr && !times->IsOpen() && times->Name().empty()) times = nullptr;
  std::string closing;
  if (frames == 0) {
    // What a file holds without a frame is a header at most: nothing worth keeping.
    std::string removed, kept;
    int removedCount = 0;
    for (COutputStream* output : {video, times}) {
      if (output == nullptr || !output->IsFile()) {
        if (output != nullptr) output->Close(&closing);
        continue;
      }
      if (output->Remove()) {
        removed += (removedCount++ > 0 ? " and " : "") + output->Name();
      } else {
        kept += (kept.empty() ? "" : " and ") + output->Name();
      }
    }
    std::string what;
    if (!removed.empty()) what = "; " + removed + (removedCount > 1 ? " were removed" : " was removed");
    if (!kept.empty()) what += "; " + kept + " could not be removed";
    return CommandError("%s (no frame was written%s)", message.c_str(), what.c_str());
  }
  video->Close(&closing);
  std::string timesText;
  if (times != nullptr) {
    times->Close(&closing);
    timesText = ", their times to " + times->Name();
  }
  return CommandError("%s (%ld complete frame%s written to %s%s)", message.c_str(), frames, frames == 1 ? "" : "s",
                      video->Name().c_str(), timesText.c_str());
}

const char* ResultText(HRESULT hr) {
  switch (hr) {
    case S_OK: return "S_OK";
    case S_FALSE: return "S_FALSE";
    case E_INVALIDARG: return "E_INVALIDARG (invalid argument)";
    case E_OUTOFMEMORY: return "E_OUTOFMEMORY (out of memory)";
    case E_POINTER: return "E_POINTER";
    case E_NOTIMPL: return "E_NOTIMPL (not supported for this format)";
    case E_UNEXPECTED: return "E_UNEXPECTED";
    case E_FAIL: return "E_FAIL";
    case VFW_E_INVALID_MEDIA_TYPE: return "VFW_E_INVALID_MEDIA_TYPE (invalid media type)";
    case VFW_E_TYPE_NOT_ACCEPTED: return "VFW_E_TYPE_NOT_ACCEPTED";
    case XRMM_E_TOO_MANY_CONVERSIONS: return "XRMM_E_TOO_MANY_CONVERSIONS";
    default: {
      static char text[24];
      std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(hr));
      return text;
    }
  }
}
