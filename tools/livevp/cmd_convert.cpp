// livevp convert: a file of raw frames (or YUV4MPEG2) through CMediaTypeConverter, frame by
// frame, exactly as the filter converts samples.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "convert/media_type_converter.h"
#include "tools/livevp/cmd_common.h"
#include "tools/livevp/command.h"

namespace {

const char kUsage[] =
    "usage: livevp convert -i FILE --in-format F --in-size WxH [--in-aspect X:Y] [--in-bottom-up]\n"
    "                      -o FILE --out-format G --out-size WxH [--out-aspect X:Y] [--out-bottom-up]\n"
    "                      [--frames N]\n"
    "  FILE '-' is standard input or output; a .y4m file is YUV4MPEG2 (I420 or gray), whose header\n"
    "  gives the input's format and size.";

bool IsY4mPath(const char* path) {
  const size_t n = std::strlen(path);
  return n > 4 && (std::strcmp(path + n - 4, ".y4m") == 0 || std::strcmp(path + n - 4, ".Y4M") == 0);
}

// YUV4MPEG2 carries 4:2:0 as I420's planes and gray as plain luma.
bool IsY4mFormat(VideoFormatId id) { return id == FMT_I420 || id == FMT_IYUV || id == FMT_Gray8 || id == FMT_Y800; }
bool IsGray(VideoFormatId id) { return id == FMT_Gray8 || id == FMT_Y800; }

struct Y4mStream {
  LONG width = 0, height = 0;
  bool mono = false;
  LONG rateNum = 30, rateDen = 1;
};

bool ReadLine(FILE* file, char* line, size_t size) {
  size_t n = 0;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') {
      line[n] = 0;
      return true;
    }
    if (n + 1 >= size) return false;
    line[n++] = static_cast<char>(c);
  }
  return false;
}

bool ReadY4mHeader(FILE* file, Y4mStream* stream) {
  char line[512];
  if (!ReadLine(file, line, sizeof(line)) || std::strncmp(line, "YUV4MPEG2", 9) != 0) {
    CommandError("input is not a YUV4MPEG2 stream");
    return false;
  }
  for (char* token = std::strtok(line + 9, " "); token != nullptr; token = std::strtok(nullptr, " ")) {
    switch (token[0]) {
      case 'W': stream->width = std::atol(token + 1); break;
      case 'H': stream->height = std::atol(token + 1); break;
      case 'F': {
        long num = 0, den = 0;
        if (std::sscanf(token + 1, "%ld:%ld", &num, &den) == 2 && num > 0 && den > 0) {
          stream->rateNum = num;
          stream->rateDen = den;
        }
        break;
      }
      case 'C':
        if (std::strncmp(token + 1, "mono", 4) == 0) {
          stream->mono = true;
        } else if (std::strncmp(token + 1, "420", 3) != 0) {
          CommandError("YUV4MPEG2 colour space '%s' is not supported (4:2:0 or mono only)", token + 1);
          return false;
        }
        break;
      default: break;
    }
  }
  if (stream->width <= 0 || stream->height <= 0) {
    CommandError("YUV4MPEG2 header without a picture size");
    return false;
  }
  return true;
}

// 1 at a frame, 0 at the end of the stream, -1 when something else follows.
int ReadY4mFrameMarker(FILE* file) {
  char line[256];
  const int first = std::fgetc(file);
  if (first == EOF) return 0;
  std::ungetc(first, file);
  return ReadLine(file, line, sizeof(line)) && std::strncmp(line, "FRAME", 5) == 0 ? 1 : -1;
}

LONG Gcd(LONG a, LONG b) { return b == 0 ? a : Gcd(b, a % b); }

void WriteY4mHeader(FILE* file, const VideoSide& side, const Y4mStream& rate) {
  // YUV4MPEG2 states the pixel aspect ratio; ours is the picture's.
  LONG parX = 1, parY = 1;
  if (side.aspectX != 0) {
    parX = side.aspectX * side.height;
    parY = side.aspectY * side.width;
    const LONG g = Gcd(parX, parY);
    parX /= g;
    parY /= g;
  }
  std::fprintf(file, "YUV4MPEG2 W%ld H%ld F%ld:%ld Ip A%ld:%ld %s\n", static_cast<long>(side.width),
               static_cast<long>(side.height), static_cast<long>(rate.rateNum), static_cast<long>(rate.rateDen),
               static_cast<long>(parX), static_cast<long>(parY), IsGray(side.format) ? "Cmono" : "C420jpeg");
}

class CFile {
 public:
  CFile(const char* path, bool write)
      : m_pFile(std::strcmp(path, "-") == 0 ? (write ? stdout : stdin) : std::fopen(path, write ? "wb" : "rb")),
        m_bOwned(std::strcmp(path, "-") != 0) {}
  ~CFile() {
    if (m_bOwned && m_pFile != nullptr) std::fclose(m_pFile);
  }
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  FILE* get() const { return m_pFile; }
  // Closes an owned file, reporting whether everything written reached it.
  bool Close() {
    bool ok = std::fflush(m_pFile) == 0 && !std::ferror(m_pFile);
    if (m_bOwned) ok = std::fclose(m_pFile) == 0 && ok;
    m_pFile = nullptr;
    return ok;
  }

 private:
  FILE* m_pFile;
  bool m_bOwned;
};

struct ConvertArgs {
  const char* input = nullptr;
  const char* output = nullptr;
  VideoSide in, out;
  long frames = -1;
};

bool IsValueOption(const char* arg) {
  static const char* const kValueOptions[] = {"-i", "-o", "--frames", "--in-format", "--out-format"};
  for (const char* option : kValueOptions) {
    if (std::strcmp(arg, option) == 0) return true;
  }
  return false;
}

int UnknownFormat(const char* name) { return CommandError("unknown format '%s' (see livevp formats)", name); }

// 0 parsed, -1 for --help, else the exit code.
int ParseArgs(int argc, char** argv, ConvertArgs* args) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("%s\n", kUsage);
      return -1;
    }
    bool error = false;
    if (ParseSideOption(argc, argv, &i, "in", &args->in, &error) ||
        ParseSideOption(argc, argv, &i, "out", &args->out, &error)) {
      if (error) return 2;
      continue;
    }
    const char* value;
    if ((value = OptionValue(argc, argv, &i, "-i")) != nullptr) {
      args->input = value;
    } else if ((value = OptionValue(argc, argv, &i, "-o")) != nullptr) {
      args->output = value;
    } else if ((value = OptionValue(argc, argv, &i, "--frames")) != nullptr) {
      char* end;
      args->frames = std::strtol(value, &end, 10);
      if (*end != 0 || args->frames < 0) return CommandError("--frames: '%s' is not a frame count", value);
    } else if ((value = OptionValue(argc, argv, &i, "--in-format")) != nullptr) {
      if ((args->in.format = ParseFormatName(value)) == FMT_None) return UnknownFormat(value);
    } else if ((value = OptionValue(argc, argv, &i, "--out-format")) != nullptr) {
      if ((args->out.format = ParseFormatName(value)) == FMT_None) return UnknownFormat(value);
    } else if (IsValueOption(argv[i])) {
      return 2;  // its value is missing, already reported
    } else {
      CommandError("convert: unexpected argument '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (args->input == nullptr || args->output == nullptr) {
    CommandError("convert needs -i and -o\n%s", kUsage);
    return 2;
  }
  return 0;
}

}  // namespace

int RunConvertCommand(int argc, char** argv) {
  ConvertArgs args;
  if (int code = ParseArgs(argc, argv, &args)) return code < 0 ? 0 : code;
  const bool y4mIn = IsY4mPath(args.input), y4mOut = IsY4mPath(args.output);

  CFile input(args.input, false);
  if (input.get() == nullptr) return CommandError("cannot open '%s' for reading", args.input);
  Y4mStream stream;
  if (y4mIn) {
    if (!ReadY4mHeader(input.get(), &stream)) return 1;
    if (args.in.format == FMT_None) args.in.format = stream.mono ? FMT_Y800 : FMT_I420;
    if (!IsY4mFormat(args.in.format) || IsGray(args.in.format) != stream.mono) {
      return CommandError("the YUV4MPEG2 input holds %s frames, not %s", stream.mono ? "gray" : "4:2:0",
                          GetFormatName(args.in.format));
    }
    if (args.in.width != 0 && (args.in.width != stream.width || args.in.height != stream.height)) {
      return CommandError("--in-size disagrees with the YUV4MPEG2 header (%ldx%ld)", static_cast<long>(stream.width),
                          static_cast<long>(stream.height));
    }
    args.in.width = stream.width;
    args.in.height = stream.height;
  }
  if (args.in.format == FMT_None || args.in.width == 0) return CommandError("the input needs --in-format and --in-size");
  if (args.out.format == FMT_None || args.out.width == 0) {
    return CommandError("the output needs --out-format and --out-size");
  }
  if (y4mOut && !IsY4mFormat(args.out.format)) {
    return CommandError("YUV4MPEG2 output carries I420 or gray frames, not %s", GetFormatName(args.out.format));
  }

  CMediaType inType, outType;
  if (!BuildSideType(args.in, "input", &inType) || !BuildSideType(args.out, "output", &outType)) return 1;
  char inText[64], outText[64];
  DescribeSide(args.in, inText, sizeof(inText));
  DescribeSide(args.out, outText, sizeof(outText));
  HRESULT hr = CMediaTypeConverter2::CanConvert(&inType, &outType);
  if (hr == S_FALSE) return CommandError("no conversion path from %s to %s", inText, outText);
  if (FAILED(hr)) return CommandError("cannot convert %s to %s: %s", inText, outText, ResultText(hr));
  CMediaTypeConverter converter(&inType, &outType, &hr);
  if (hr != S_OK) return CommandError("cannot build the chain from %s to %s: %s", inText, outText, ResultText(hr));

  const RawFrameLayout inLayout = GetRawFrameLayout(args.in.format, converter.InputGeometry());
  const RawFrameLayout outLayout = GetRawFrameLayout(args.out.format, converter.OutputGeometry());
  std::vector<BYTE> rawIn(inLayout.frameBytes), sampleIn(converter.InputImageSize());
  std::vector<BYTE> sampleOut(converter.OutputImageSize()), rawOut(outLayout.frameBytes);

  CFile output(args.output, true);
  if (output.get() == nullptr) return CommandError("cannot open '%s' for writing", args.output);
  if (y4mOut) WriteY4mHeader(output.get(), args.out, stream);

  const bool progress = isatty(fileno(stderr)) != 0;
  const auto start = std::chrono::steady_clock::now();
  long frame = 0;
  for (; args.frames < 0 || frame < args.frames; ++frame) {
    if (y4mIn) {
      const int marker = ReadY4mFrameMarker(input.get());
      if (marker == 0) break;
      if (marker < 0) return CommandError("frame %ld: the YUV4MPEG2 stream has no FRAME marker here", frame + 1);
    }
    const size_t got = std::fread(rawIn.data(), 1, rawIn.size(), input.get());
    if (got == 0 && !y4mIn) break;
    if (got < rawIn.size()) {
      return CommandError("frame %ld is short: %lu of %lu bytes; it was not converted", frame + 1,
                          static_cast<unsigned long>(got), static_cast<unsigned long>(rawIn.size()));
    }
    CopyFrame(inLayout, rawIn.data(), sampleIn.data(), true);
    hr = converter.Convert(sampleIn.data(), converter.InputImageSize(), sampleOut.data(), converter.OutputImageSize());
    if (FAILED(hr)) return CommandError("frame %ld: conversion failed: %s", frame + 1, ResultText(hr));
    CopyFrame(outLayout, sampleOut.data(), rawOut.data(), false);
    if ((y4mOut && std::fputs("FRAME\n", output.get()) < 0) ||
        std::fwrite(rawOut.data(), 1, rawOut.size(), output.get()) != rawOut.size()) {
      return CommandError("cannot write frame %ld to '%s'", frame + 1, args.output);
    }
    if (progress) std::fprintf(stderr, "\rframe %ld", frame + 1);
  }
  if (!output.Close()) return CommandError("cannot write '%s'", args.output);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%s%ld frame%s %s -> %s, %.3f ms per frame\n", progress ? "\r" : "", frame,
               frame == 1 ? "" : "s", inText, outText, frame > 0 ? ms / frame : 0.0);
  return 0;
}
