// livevp convert: a file of raw frames (or YUV4MPEG2) through CMediaTypeConverter, frame by
// frame, exactly as the filter converts samples.
//
// Nothing is lost or reported done that was not: the input and the output are never the same
// file, every read error is an error, memory follows the bytes that really arrive, and after an
// error an output without a complete frame is removed and one with frames says how many.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/media_type_converter.h"
#include "tools/livevp/cmd_common.h"
#include "tools/livevp/command.h"
#include "tools/livevp/file_io.h"
#include "tools/livevp/y4m.h"

const char kConvertUsage[] =
    "usage: livevp convert -i FILE --in-format F --in-size WxH [--in-aspect X:Y] [--in-bottom-up]\n"
    "                      -o FILE --out-format G --out-size WxH [--out-aspect X:Y] [--out-bottom-up]\n"
    "                      [--frames N]\n"
    "  FILE '-' is standard input or output. A YUV4MPEG2 input is known by its signature, on files\n"
    "  and pipes alike; its header gives the input's format and size. An output whose name ends in\n"
    "  .y4m (any letter case) is written as YUV4MPEG2 (I420 or gray).";

namespace {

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

// 0 parsed, else the exit code.
int ParseArgs(int argc, char** argv, ConvertArgs* args) {
  for (int i = 0; i < argc; ++i) {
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
      if (!ParseCount(value, &args->frames)) {
        CommandError("--frames: '%s' is not a frame count (digits only)", value);
        return 2;
      }
    } else if ((value = OptionValue(argc, argv, &i, "--in-format")) != nullptr) {
      if ((args->in.format = ParseFormatName(value)) == FMT_None) return UnknownFormat(value);
    } else if ((value = OptionValue(argc, argv, &i, "--out-format")) != nullptr) {
      if ((args->out.format = ParseFormatName(value)) == FMT_None) return UnknownFormat(value);
    } else if (IsValueOption(argv[i])) {
      return 2;  // its value is missing, already reported
    } else {
      CommandError("convert: unexpected argument '%s'\n%s", argv[i], kConvertUsage);
      return 2;
    }
  }
  if (args->input == nullptr || args->output == nullptr) {
    CommandError("convert needs -i and -o\n%s", kConvertUsage);
    return 2;
  }
  return 0;
}

// Takes the input's format and size from its YUV4MPEG2 header; false with the message printed.
bool TakeY4mHeader(CInputStream* input, ConvertArgs* args, Y4mHeader* header) {
  std::string line, error;
  if (!input->ReadLine(&line, kY4mMaxLine, &error)) {
    CommandError("%s", error.empty() ? "the YUV4MPEG2 header ends early" : error.c_str());
    return false;
  }
  if (!ParseY4mHeader(line, header, &error)) {
    CommandError("%s", error.c_str());
    return false;
  }
  return TakeY4mInput(*header, &args->in);
}

// One conversion run: what it has written, to say after an error.
class CConvertRun {
 public:
  explicit CConvertRun(COutputStream* output) : m_pOutput(output) {}
  long Frames() const { return m_nFrames; }
  void FrameWritten() { ++m_nFrames; }
  // Prints the error with what became of the output, and returns the exit code.
  int Fail(const std::string& message) { return FailKeepingFrames(message, m_nFrames, m_pOutput, nullptr); }

 private:
  COutputStream* m_pOutput;
  long m_nFrames = 0;
};

}  // namespace

int RunConvertCommand(int argc, char** argv) {
  ConvertArgs args;
  if (int code = ParseArgs(argc, argv, &args)) return code;
  const bool y4mOut = IsY4mPath(args.output);

  CInputStream input;
  std::string error;
  if (!input.Open(args.input, &error)) return CommandError("%s", error.c_str());
  const bool y4mIn = StartsAsY4m(&input, &error);
  if (!error.empty()) return CommandError("%s", error.c_str());
  Y4mHeader y4mHeader;
  if (y4mIn && !TakeY4mHeader(&input, &args, &y4mHeader)) return 1;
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
  if (!CheckConvertible(inType, outType, inText, outText)) return 1;
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&inType, &outType, &hr);
  if (hr != S_OK) return CommandError("cannot build the chain from %s to %s: %s", inText, outText, ResultText(hr));
  const RawFrameLayout inLayout = GetRawFrameLayout(args.in.format, converter.InputGeometry());
  const RawFrameLayout outLayout = GetRawFrameLayout(args.out.format, converter.OutputGeometry());
  const size_t frameBytes = static_cast<size_t>(inLayout.frameBytes);

  // Before anything is opened for writing: the output must not be the input under another name.
  FileIdentity inIdentity, outIdentity;
  if (input.Identity(&inIdentity) && GetPathIdentity(args.output, true, &outIdentity) && inIdentity == outIdentity) {
    const std::string outName = std::strcmp(args.output, "-") == 0 ? "standard output" : "'" + std::string(args.output) + "'";
    return CommandError("the output %s is the input %s: writing it would destroy the frames being read",
                        outName.c_str(), input.Name().c_str());
  }
  // A regular file shorter than one frame fails now, before any frame memory is taken.
  const LONGLONG remaining = input.Remaining();
  if (remaining > 0 && static_cast<ULONGLONG>(remaining) < frameBytes) {
    return CommandError("frame 1 is short: %s holds %lld byte%s%s, less than one frame of %lu bytes; nothing was "
                        "converted",
                        input.Name().c_str(), static_cast<long long>(remaining), remaining == 1 ? "" : "s",
                        y4mIn ? " after its header" : "", static_cast<unsigned long>(frameBytes));
  }

  COutputStream output;
  if (!output.Open(args.output, &error)) return CommandError("%s", error.c_str());
  CConvertRun run(&output);
  if (y4mOut) {
    const std::string header = FormatY4mHeader(OutputY4mHeader(args.out, y4mIn, y4mHeader));
    if (!output.Write(header.data(), header.size(), &error)) return run.Fail(error);
  }

  // Frame buffers are taken as the first frame's bytes arrive, and only as far as they do.
  std::vector<BYTE> rawIn, sampleIn, sampleOut, rawOut;
  const bool progress = isatty(fileno(stderr)) != 0;
  const auto start = std::chrono::steady_clock::now();
  for (long frame = 1; args.frames < 0 || frame <= args.frames; ++frame) {
    if (y4mIn) {
      std::string line;
      if (!input.ReadLine(&line, kY4mMaxLine, &error)) {
        if (error.empty()) break;  // the end of the stream
        return run.Fail(error);
      }
      if (!IsY4mFrameLine(line)) {
        return run.Fail("frame " + std::to_string(frame) + ": the YUV4MPEG2 stream has no FRAME header here");
      }
    }
    rawIn.clear();
    size_t got = 0;
    if (!input.ReadAppend(&rawIn, frameBytes, &got, &error)) return run.Fail(error);
    if (got == 0 && !y4mIn) break;
    if (got < frameBytes) {
      return run.Fail("frame " + std::to_string(frame) + " is short: " + std::to_string(got) + " of " +
                      std::to_string(frameBytes) + " bytes; it was not converted");
    }
    if (sampleIn.empty()) {
      sampleIn.resize(converter.InputImageSize());
      sampleOut.resize(converter.OutputImageSize());
      rawOut.resize(outLayout.frameBytes);
    }
    CopyFrame(inLayout, rawIn.data(), sampleIn.data(), true);
    hr = converter.Convert(sampleIn.data(), converter.InputImageSize(), sampleOut.data(), converter.OutputImageSize());
    if (FAILED(hr)) return run.Fail("frame " + std::to_string(frame) + ": conversion failed: " + ResultText(hr));
    CopyFrame(outLayout, sampleOut.data(), rawOut.data(), false);
    if ((y4mOut && !output.Write("FRAME\n", 6, &error)) || !output.Write(rawOut.data(), rawOut.size(), &error)) {
      return run.Fail(error);
    }
    run.FrameWritten();
    if (progress) std::fprintf(stderr, "\rframe %ld", frame);
  }
  if (!output.Close(&error)) return run.Fail(error);
  const long frames = run.Frames();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%s%ld frame%s %s -> %s, %.3f ms per frame\n", progress ? "\r" : "", frames,
               frames == 1 ? "" : "s", inText, outText, frames > 0 ? ms / frames : 0.0);
  return 0;
}
