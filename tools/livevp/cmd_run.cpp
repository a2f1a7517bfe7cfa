// livevp run: the live video processor filter in a filter graph, between a live source and a
// writer. The source plays a file or the built-in generator on its time stamps; the filter makes
// a constant-rate stream of one format and size of it; the writer stores that.
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <control.h>
#include <dvdmedia.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/product_identity.h"
#include "convert/frame_rate.h"
#include "filter/live_video_processor.h"
#include "tools/livevp/cmd_common.h"
#include "tools/livevp/command.h"
#include "tools/livevp/run_frames.h"
#include "tools/livevp/run_graph.h"

const char kRunUsage[] =
    "usage: livevp run [-i FILE --in-format F --in-size WxH | --generate] [--in-aspect X:Y] [--in-bottom-up]\n"
    "                  [--in-rate N/D] [--in-timestamps FILE] [--frames N] [--jitter MS] [--drop-every N]\n"
    "                  [--change-at N --change-format F --change-size WxH [--change-by reconnect|attach]]\n"
    "                  -o FILE [--out-format G] [--out-size WxH] [--out-aspect X:Y] [--out-bottom-up]\n"
    "                  [--out-rate N/D] [--out-timestamps FILE] [--max-frames N] [--realtime]\n"
    "                  [--config FILE] [--save-config FILE]\n"
    "  Plays the input as a live source into the live video processor filter and writes the\n"
    "  constant-rate stream it makes (raw, or YUV4MPEG2 for a .y4m name in any letter case). The\n"
    "  filter takes RGB32, RGB24, YUY2, UYVY, YV12, I420, IYUV or NV12. Without -i the built-in\n"
    "  generator plays moving bars with a frame counter (YUY2 640x480 at 25 fps, 250 frames).\n"
    "  --in-rate       the input's frame rate (default: the .y4m header's, else 25)\n"
    "  --in-timestamps presentation times, '# timestamp format v2' (one time in ms per line, per frame)\n"
    "  --jitter MS     moves every input time by up to MS milliseconds either way\n"
    "  --drop-every N  the source never sends every N-th frame\n"
    "  --change-at N   from frame N (counting from 0) the generator sends another format and size,\n"
    "                  taken by the filter on its running connection (or attached to the sample)\n"
    "  --out-format    default I420; --out-size default the input's; --out-rate default 30000/1001\n"
    "  --out-timestamps writes the output samples' start times in the same form\n"
    "  --max-frames N  the most output frames a run writes (default 10000000): a plan or a time\n"
    "                  file that would make more is refused before the run\n"
    "  --realtime      plays the input at its pace; the default goes as fast as it can, with a\n"
    "                  graph clock that follows the time stamps\n"
    "  --config FILE   the output configuration from a settings file of the filter (XML, or INI\n"
    "                  with the section [" LVP_PRODUCT_NAME "], by content), loaded by the filter\n"
    "                  itself; --out-format, --out-size, --out-bottom-up and --out-rate given as well\n"
    "                  take the place of its parts\n"
    "  --save-config FILE  writes the run's output configuration as the filter's XML settings file,\n"
    "                  which --config and the filter's LoadSettingsFromFile read";

namespace {

struct RunArgs {
  const char* input = nullptr;
  bool generate = false;
  VideoSide in, out, change;
  LONG inRateNum = 0, inRateDen = 0;
  LONG outRateNum = 30000, outRateDen = 1001;
  const char* inTimestamps = nullptr;
  const char* outTimestamps = nullptr;
  const char* output = nullptr;
  long frames = -1;
  long jitterMs = 0;
  long dropEvery = 0;
  long changeAt = -1;
  bool changeByAttaching = false;
  bool realtime = false;
  long maxFrames = 10000000;  // more than 92 hours at 30 fps
  bool outRateGiven = false;
  const char* config = nullptr;
  const char* saveConfig = nullptr;
};

bool IsValueOption(const char* arg) {
  for (const char* name : {"-i", "--input", "-o", "--output", "--in-format", "--out-format", "--change-format",
                           "--in-rate", "--out-rate", "--in-timestamps", "--out-timestamps", "--frames", "--jitter",
                           "--drop-every", "--change-at", "--change-by", "--max-frames", "--config", "--save-config"}) {
    if (std::strcmp(arg, name) == 0) return true;
  }
  return false;
}

int UsageError(const char* format, const char* value) {
  CommandError(format, value);
  return 2;
}

int ParseArgs(int argc, char** argv, RunArgs* args) {
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    bool bad = false;
    if (ParseSideOption(argc, argv, &i, "in", &args->in, &bad) ||
        ParseSideOption(argc, argv, &i, "out", &args->out, &bad) ||
        ParseSideOption(argc, argv, &i, "change", &args->change, &bad)) {
      if (bad) return 2;
      continue;
    }
    const char* value = nullptr;
    if (std::strcmp(arg, "--generate") == 0) {
      args->generate = true;
    } else if (std::strcmp(arg, "--realtime") == 0) {
      args->realtime = true;
    } else if ((value = OptionValue(argc, argv, &i, "-i")) != nullptr || (value = OptionValue(argc, argv, &i, "--input"))) {
      args->input = value;
    } else if ((value = OptionValue(argc, argv, &i, "-o")) != nullptr || (value = OptionValue(argc, argv, &i, "--output"))) {
      args->output = value;
    } else if ((value = OptionValue(argc, argv, &i, "--in-format")) != nullptr ||
               (value = OptionValue(argc, argv, &i, "--out-format")) != nullptr ||
               (value = OptionValue(argc, argv, &i, "--change-format")) != nullptr) {
      VideoSide& side = std::strncmp(argv[i - 1], "--in", 4) == 0 ? args->in
                        : std::strncmp(argv[i - 1], "--out", 5) == 0 ? args->out : args->change;
      side.format = ParseFormatName(value);
      if (side.format == FMT_None) return UsageError("unknown format '%s' (see livevp formats)", value);
    } else if ((value = OptionValue(argc, argv, &i, "--in-rate")) != nullptr) {
      if (!ParseFrameRate(value, &args->inRateNum, &args->inRateDen)) return UsageError("--in-rate: '%s' is not a rate like 25 or 30000/1001", value);
    } else if ((value = OptionValue(argc, argv, &i, "--out-rate")) != nullptr) {
      if (!ParseFrameRate(value, &args->outRateNum, &args->outRateDen)) return UsageError("--out-rate: '%s' is not a rate like 25 or 30000/1001", value);
      args->outRateGiven = true;
    } else if ((value = OptionValue(argc, argv, &i, "--config")) != nullptr) {
      args->config = value;
    } else if ((value = OptionValue(argc, argv, &i, "--save-config")) != nullptr) {
      args->saveConfig = value;
    } else if ((value = OptionValue(argc, argv, &i, "--in-timestamps")) != nullptr) {
      args->inTimestamps = value;
    } else if ((value = OptionValue(argc, argv, &i, "--out-timestamps")) != nullptr) {
      args->outTimestamps = value;
    } else if ((value = OptionValue(argc, argv, &i, "--frames")) != nullptr) {
      if (!ParseCount(value, &args->frames)) return UsageError("--frames: '%s' is not a count", value);
    } else if ((value = OptionValue(argc, argv, &i, "--jitter")) != nullptr) {
      if (!ParseCount(value, &args->jitterMs) || args->jitterMs > 60000) return UsageError("--jitter: '%s' is not a number of milliseconds up to 60000", value);
    } else if ((value = OptionValue(argc, argv, &i, "--drop-every")) != nullptr) {
      if (!ParseCount(value, &args->dropEvery) || args->dropEvery == 1) return UsageError("--drop-every: '%s' is not a count of 2 or more", value);
    } else if ((value = OptionValue(argc, argv, &i, "--max-frames")) != nullptr) {
      if (!ParseCount(value, &args->maxFrames) || args->maxFrames == 0) return UsageError("--max-frames: '%s' is not a count of 1 or more", value);
    } else if ((value = OptionValue(argc, argv, &i, "--change-at")) != nullptr) {
      if (!ParseCount(value, &args->changeAt)) return UsageError("--change-at: '%s' is not a frame number", value);
    } else if ((value = OptionValue(argc, argv, &i, "--change-by")) != nullptr) {
      if (std::strcmp(value, "attach") == 0) {
        args->changeByAttaching = true;
      } else if (std::strcmp(value, "reconnect") != 0) {
        return UsageError("--change-by: '%s' is neither reconnect nor attach", value);
      }
    } else {
      if (IsValueOption(arg)) return 2;  // OptionValue has said that its value is missing
      CommandError("unknown argument '%s' (see livevp run --help)", arg);
      return 2;
    }
  }
  return 0;
}

// The media type of a side at a frame rate.
bool BuildRunType(const VideoSide& side, const char* role, LONG rateNum, LONG rateDen, CMediaType* pType) {
  if (!BuildSideType(side, role, pType)) return false;
  reinterpret_cast<VIDEOINFOHEADER*>(pType->Format())->AvgTimePerFrame = FrameDurationOfRate(rateNum, rateDen);
  return true;
}

const char* EventResultText(HRESULT hr) {
  switch (hr) {
    case VFW_E_SAMPLE_TIME_NOT_SET: return "VFW_E_SAMPLE_TIME_NOT_SET (a sample without a time stamp)";
    case VFW_E_RUNTIME_ERROR: return "VFW_E_RUNTIME_ERROR";
    case VFW_E_INVALIDMEDIATYPE: return "VFW_E_INVALIDMEDIATYPE";
    case VFW_E_NOT_CONNECTED: return "VFW_E_NOT_CONNECTED";
    default: return ResultText(hr);
  }
}

// Everything the run holds, released in the right order whatever happens.
struct RunGraph {
  IGraphBuilder* pGraph = nullptr;
  IMediaControl* pControl = nullptr;
  IMediaEvent* pEvent = nullptr;
  CRunSource* pSource = nullptr;
  CUnknown* pProcessor = nullptr;  // holds one non-delegating reference
  CRunWriter* pWriter = nullptr;
  CFollowingClock* pClock = nullptr;

  ~RunGraph() {
    if (pControl != nullptr) {
      pControl->Stop();
      pControl->Release();
    }
    if (pEvent != nullptr) pEvent->Release();
    if (pGraph != nullptr) pGraph->Release();
    if (pSource != nullptr) pSource->Release();
    if (pProcessor != nullptr) pProcessor->NonDelegatingRelease();
    if (pWriter != nullptr) pWriter->Release();
    if (pClock != nullptr) pClock->Release();
  }
  CLiveVideoProcessor* Processor() const { return static_cast<CLiveVideoProcessor*>(pProcessor); }
};

void PrintLive(const RunGraph& run, double seconds, bool final) {
  const LiveVideoProcessorStats s = run.Processor()->GetStats();
  std::fprintf(stderr, "\r%7.2f s  in %lld  out %lld  repeated %lld  replaced %lld  skipped %lld%s", seconds,
               static_cast<long long>(run.pSource->Sent()), static_cast<long long>(run.pWriter->Written()),
               static_cast<long long>(s.repeated), static_cast<long long>(s.replaced), static_cast<long long>(s.skipped),
               final ? "\n" : "   ");
}


// COM for the command's length, whatever way it returns.
struct ComScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

// The input formats the filter takes, in the format table's order, found by asking it.
std::string FilterInputFormats(CLiveVideoProcessor* pProcessor) {
  std::string names;
  for (int i = 0; i < kVideoFormatCount; ++i) {
    const VideoFormatId id = static_cast<VideoFormatId>(i);
    CMediaType type;
    type.InitMediaType();
    type.SetFormatType(&FORMAT_VideoInfo);
    if (SUCCEEDED(BuildVideoMediaType(&type, GetSubtypeFromFormatId(id), 16, 16, kDefaultAvgTimePerFrame, id)) &&
        pProcessor->CheckInputType(&type) == S_OK) {
      names += (names.empty() ? "" : ", ") + std::string(GetFormatName(id));
    }
  }
  return names;
}

// Whether the filter takes a type on its input, said when it does not; before anything runs, so
// that a run never fails at its first frame or at a format change.
bool CheckFilterInput(CLiveVideoProcessor* pProcessor, const CMediaType& type, const VideoSide& side, const char* what,
                      const char* text) {
  if (pProcessor->CheckInputType(&type) == S_OK) return true;
  const std::string accepted = FilterInputFormats(pProcessor);
  const VideoFormatId id = side.format;
  if (accepted.find(GetFormatName(id)) == std::string::npos) {
    CommandError("the filter takes %s as its input, not %s (%s)", accepted.c_str(), GetFormatName(id), what);
  } else {
    CommandError("the filter refuses %s %s", what, text);
  }
  return false;
}

// The filter keeps its output buffers in one block whose length is a 32-bit number.
bool CheckOutputFrameSize(const CMediaType& type, const char* text) {
  const LONGLONG bytes = GetMediaTypeSize(&type);
  const LONGLONG most = (LONGLONG{INT32_MAX} - 1) / kOutputBufferCount;
  if (bytes <= most) return true;
  CommandError("output frame %s is %lld bytes: the filter's %ld output buffers lie in one block whose length is a "
               "32-bit number, so an output frame holds at most %lld bytes (64 MiB less one byte)",
               text, bytes, static_cast<long>(kOutputBufferCount), most);
  return false;
}

// Output frames the filter makes up to input time `latest` from a grid that starts at `first`: a
// grid point goes out once a later time passes it by more than half a frame.
LONGLONG OutputFramesUpTo(REFERENCE_TIME first, REFERENCE_TIME latest, REFERENCE_TIME duration) {
  const REFERENCE_TIME span = latest - first - duration / 2;  // stream times are bounded: no overflow
  return span > 0 ? (span + duration - 1) / duration : 0;
}

// Refuses, before the run, a plan that would make more than --max-frames output frames: a time
// file by the line that passes the bound, the rate's frames by their count. A plan of unknown
// length (a pipe) is bounded by the writer as it goes.
bool CheckPlanBound(const RunArgs& args, const std::vector<REFERENCE_TIME>& times, const std::vector<long>& lines,
                    LONGLONG inputFrames, REFERENCE_TIME inDuration, REFERENCE_TIME outDuration) {
  if (!times.empty()) {
    REFERENCE_TIME latest = times[0];
    for (size_t i = 1; i < times.size(); ++i) {
      latest = std::max(latest, times[i]);
      const LONGLONG frames = OutputFramesUpTo(times[0], latest, outDuration);
      if (frames > args.maxFrames) {
        CommandError("%s:%ld: the time %s ms lies %s ms after the first: the processor would write %lld frames to "
                     "reach it, more than --max-frames %ld",
                     args.inTimestamps, lines[i], MillisecondsText(times[i]).c_str(),
                     MillisecondsText(times[i] - times[0]).c_str(), frames, args.maxFrames);
        return false;
      }
    }
    return true;
  }
  if (inputFrames < 2) return true;
  if (inputFrames - 1 > kMaxStreamTime / inDuration) {
    CommandError("the input's %lld frames at %ld/%ld fps would be played after %lld ms, beyond the times a stream may "
                 "have", inputFrames, static_cast<long>(args.inRateNum), static_cast<long>(args.inRateDen),
                 kMaxStreamTimeMs);
    return false;
  }
  const LONGLONG frames = OutputFramesUpTo(0, (inputFrames - 1) * inDuration, outDuration);
  if (frames > args.maxFrames) {
    CommandError("the input's %lld frames at %ld/%ld fps would make %lld output frames at %ld/%ld fps, more than "
                 "--max-frames %ld", inputFrames, static_cast<long>(args.inRateNum), static_cast<long>(args.inRateDen),
                 frames, static_cast<long>(args.outRateNum), static_cast<long>(args.outRateDen), args.maxFrames);
    return false;
  }
  return true;
}

// A file the run reads or writes, to tell whether two of them are one.
struct RunFile {
  const char* path;
  const char* role;  // "the output", ...
  bool times;        // a time file (else a video)
};

// No file is written that the run reads, under any name: checked before anything is opened
// for writing.
bool CheckNoInputIsWritten(const RunArgs& args, CFileFrames* file) {
  const RunFile reads[] = {{args.generate ? nullptr : args.input, "the input", false},
                           {args.inTimestamps, "the input times", true}};
  const RunFile writes[] = {{args.output, "the output", false}, {args.outTimestamps, "the output times", true}};
  for (const RunFile& read : reads) {
    if (read.path == nullptr) continue;
    FileIdentity readIdentity;
    const bool known = read.path == args.input ? file->Stream().Identity(&readIdentity)
                                               : GetPathIdentity(read.path, false, &readIdentity);
    if (!known) continue;
    for (const RunFile& write : writes) {
      FileIdentity writeIdentity;
      if (write.path == nullptr || !GetPathIdentity(write.path, true, &writeIdentity) || !(writeIdentity == readIdentity)) {
        continue;
      }
      const auto name = [](const char* path) {
        return std::strcmp(path, "-") == 0 ? std::string("standard output") : "'" + std::string(path) + "'";
      };
      CommandError("%s %s %s %s %s: writing it would destroy the %s being read", write.role, name(write.path).c_str(),
                   write.times ? "are" : "is", read.role, read.path == args.input ? file->Stream().Name().c_str() : name(read.path).c_str(),
                   read.times ? "times" : "frames");
      return false;
    }
  }
  return true;
}

// Why a run that went well wrote no frame.
std::string NothingWrittenCause(LONGLONG sent, LONGLONG dropped) {
  if (sent == 0) {
    return dropped > 0 ? "every frame of the input was dropped by the source (--drop-every)" : "the input gave no frame";
  }
  const char* rule = "the processor delivers a frame only once a later one shows that its time has passed";
  if (sent == 1) return std::string("the input gave one frame, and ") + rule;
  return std::string("no frame's time passed the first one's by half an output frame, and ") + rule +
         " (times that go backwards or stand still make no output)";
}

// A BSTR of a command-line (ANSI) text; null when it does not convert.
BSTR AnsiToBstr(const char* text) {
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(units - 1));
  if (b != nullptr && MultiByteToWideChar(CP_ACP, 0, text, -1, b, units) != units) {
    SysFreeString(b);
    return nullptr;
  }
  return b;
}

// One of the filter's settings entry points on a file name.
HRESULT MoveSettings(CLiveVideoProcessor* pProcessor, const char* file, bool save) {
  // A bare name would be an INI file of the Windows folder: the user means the current one.
  const std::string path = std::strpbrk(file, "\\/:") == nullptr ? std::string(".\\") + file : std::string(file);
  BSTR name = AnsiToBstr(path.c_str());
  if (name == nullptr) return E_OUTOFMEMORY;
  IXMMCommon* pCommon = pProcessor;
  const HRESULT hr = save ? pCommon->SaveSettingsToFile(name) : pCommon->LoadSettingsFromFile(name);
  SysFreeString(name);
  return hr;
}

// The parts of a loaded configuration that no --out option gave become the output's.
void TakeConfiguredOutput(const LiveVideoOutputConfig& config, RunArgs* args) {
  if (args->out.format == FMT_None && config.format != FMT_None) {
    args->out.format = config.format;
    if (config.height > 0 && HasBottomUpRows(config.format)) args->out.bottomUp = true;
  }
  if (args->out.width == 0 && config.width != 0) {
    args->out.width = config.width;
    args->out.height = config.height < 0 ? -config.height : config.height;
  }
  if (!args->outRateGiven && config.HasRate()) args->outRateNum = config.rateNum, args->outRateDen = config.rateDen;
  if (config.videoInfo2) args->out.videoInfo2 = true;
}

// The configuration that stands for the run's output (what --save-config writes).
LiveVideoOutputConfig RunOutputConfig(const RunArgs& args) {
  LiveVideoOutputConfig config;
  config.format = args.out.format;
  config.width = args.out.width;
  config.height = HasBottomUpRows(args.out.format) && !args.out.bottomUp ? -args.out.height : args.out.height;
  config.rateNum = args.outRateNum;
  config.rateDen = args.outRateDen;
  config.videoInfo2 = args.out.videoInfo2 || (args.out.aspectX != 0 && static_cast<LONGLONG>(args.out.aspectX) * args.out.height !=
                                                                         static_cast<LONGLONG>(args.out.aspectY) * args.out.width);
  return config;
}

}  // namespace

int RunRunCommand(int argc, char** argv) {
  RunArgs args;
  if (int code = ParseArgs(argc, argv, &args)) return code;
  if (args.output == nullptr) return UsageError("%s", "the output needs -o FILE (see livevp run --help)");
  if (args.input != nullptr && args.generate) return UsageError("%s", "-i and --generate exclude each other");
  args.generate = args.input == nullptr;
  if (args.changeAt >= 0 && !args.generate) return UsageError("%s", "--change-at needs the generator: a file has one format");
  if (args.changeAt >= 0 && (args.change.format == FMT_None || args.change.width == 0)) {
    return UsageError("%s", "--change-at needs --change-format and --change-size");
  }
  if (args.outTimestamps != nullptr && std::strcmp(args.output, "-") == 0 && std::strcmp(args.outTimestamps, "-") == 0) {
    return UsageError("%s", "the output and --out-timestamps cannot both be standard output");
  }

  // Destroyed in this order's reverse: the graph stops before the outputs it writes go.
  const ComScope com;
  std::string error;
  CFileFrames file;
  COutputStream output;
  CTimestampWriter outTimes;
  RunGraph run;

  HRESULT hrCreate = S_OK;
  run.pProcessor = CLiveVideoProcessor::CreateInstance(nullptr, &hrCreate);
  if (run.pProcessor == nullptr) return CommandError("cannot create the processor: %s", ResultText(hrCreate));
  run.pProcessor->NonDelegatingAddRef();
  if (args.config != nullptr) {
    const HRESULT hrLoad = MoveSettings(run.Processor(), args.config, false);
    if (FAILED(hrLoad)) return CommandError("cannot load the configuration '%s': %s", args.config, ResultText(hrLoad));
    TakeConfiguredOutput(run.Processor()->GetOutputConfig(), &args);
  }

  // The input: the generator's defaults, or what the file and the arguments say.
  if (args.generate) {
    if (args.in.format == FMT_None) args.in.format = FMT_YUY2;
    if (args.in.width == 0) args.in.width = 640, args.in.height = 480;
    if (args.frames < 0 && args.inTimestamps == nullptr) args.frames = 250;
  } else {
    if (!file.Open(args.input, &error)) return CommandError("%s", error.c_str());
    if (file.IsY4m()) {
      const Y4mHeader& h = file.Header();
      if (!TakeY4mInput(h, &args.in)) return 1;
      if (args.inRateNum == 0 && h.rateNum > 0 && h.rateDen > 0) args.inRateNum = h.rateNum, args.inRateDen = h.rateDen;
    }
    if (args.in.format == FMT_None || args.in.width == 0) return CommandError("the input needs --in-format and --in-size");
  }
  if (args.inRateNum == 0) args.inRateNum = 25, args.inRateDen = 1;
  if (args.out.format == FMT_None) args.out.format = FMT_I420;
  if (args.out.width == 0) args.out.width = args.in.width, args.out.height = args.in.height;
  const bool y4mOut = IsY4mPath(args.output);
  if (y4mOut && !IsY4mFormat(args.out.format)) {
    return CommandError("YUV4MPEG2 output carries I420 or gray frames, not %s", GetFormatName(args.out.format));
  }

  CMediaType inType, outType, changeType;
  if (!BuildRunType(args.in, "input", args.inRateNum, args.inRateDen, &inType) ||
      !BuildRunType(args.out, "output", args.outRateNum, args.outRateDen, &outType)) {
    return 1;
  }
  char inText[64], outText[64], changeText[64] = "";
  DescribeSide(args.in, inText, sizeof(inText));
  DescribeSide(args.out, outText, sizeof(outText));
  // A configured filter offers and takes exactly the run's output, so the file saved says what ran.
  if (args.config != nullptr || args.saveConfig != nullptr) {
    const LiveVideoOutputConfig config = RunOutputConfig(args);
    const HRESULT hrConfig = run.Processor()->SetOutputConfig(&config);
    if (FAILED(hrConfig)) return CommandError("the processor cannot be configured for %s: %s", outText, ResultText(hrConfig));
  }
  if (!CheckFilterInput(run.Processor(), inType, args.in,
                        file.IsY4m() ? (file.Header().IsMono() ? "a gray YUV4MPEG2 input" : "a YUV4MPEG2 input")
                                     : "--in-format", inText) ||
      !CheckConvertible(inType, outType, inText, outText) || !CheckOutputFrameSize(outType, outText)) {
    return 1;
  }
  if (args.changeAt >= 0) {
    if (!BuildRunType(args.change, "changed input", args.inRateNum, args.inRateDen, &changeType)) return 1;
    DescribeSide(args.change, changeText, sizeof(changeText));
    if (!CheckFilterInput(run.Processor(), changeType, args.change, "--change-format", changeText) ||
        !CheckConvertible(changeType, outType, changeText, outText)) {
      return 1;
    }
  }

  std::vector<REFERENCE_TIME> times;
  std::vector<long> timeLines;
  if (args.inTimestamps != nullptr && !ReadTimestampsV2(args.inTimestamps, &times, &error, &timeLines)) {
    return CommandError("%s", error.c_str());
  }
  if (args.frames >= 0 && !times.empty() && times.size() > static_cast<size_t>(args.frames)) times.resize(args.frames);

  CBarsGenerator generator(args.frames);
  CFrameSource* pFrames = args.generate ? static_cast<CFrameSource*>(&generator) : &file;
  if (!pFrames->SetType(inType, &error)) return CommandError("%s", error.c_str());
  if (!times.empty() && pFrames->Remaining() > static_cast<LONGLONG>(times.size())) {
    std::fprintf(stderr, "livevp: %s gives %zu times: only as many frames are played\n", args.inTimestamps, times.size());
  }
  LONGLONG inputFrames = pFrames->Remaining();
  if (args.frames >= 0 && (inputFrames < 0 || inputFrames > args.frames)) inputFrames = args.frames;
  const REFERENCE_TIME inDuration = FrameDurationOfRate(args.inRateNum, args.inRateDen);
  const REFERENCE_TIME outDuration = FrameDurationOfRate(args.outRateNum, args.outRateDen);
  if (!CheckPlanBound(args, times, timeLines, inputFrames, inDuration, outDuration)) return 1;
  if (!CheckNoInputIsWritten(args, &file)) return 1;

  // The graph, with the processor's word on both types, before any output is opened.
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&run.pGraph));
  if (FAILED(hr)) return CommandError("no filter graph manager: %s", ResultText(hr));
  run.pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&run.pControl));
  run.pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&run.pEvent));
  if (run.pControl == nullptr || run.pEvent == nullptr) return CommandError("the filter graph manager has no control");

  RunSourcePlan plan;
  plan.type = inType;
  plan.pFrames = pFrames;
  plan.times = times;
  plan.maxFrames = args.frames;
  plan.frameDuration = inDuration;
  plan.jitterMs = static_cast<LONG>(args.jitterMs);
  plan.dropEvery = static_cast<LONG>(args.dropEvery);
  plan.changeAt = args.changeAt;
  plan.changeType = changeType;
  plan.changeByAttaching = args.changeByAttaching;
  plan.realtime = args.realtime;
  plan.bufferBytes = static_cast<LONG>(std::max(GetMediaTypeSize(&inType), GetMediaTypeSize(&changeType)));
  if (!args.realtime) {
    run.pClock = new CFollowingClock;
    plan.pClock = run.pClock;
  }
  run.pSource = new CRunSource(plan);
  run.pSource->AddRef();
  RunWriterPlan writerPlan;
  writerPlan.type = outType;
  writerPlan.pOutput = &output;
  writerPlan.y4m = y4mOut;
  writerPlan.pTimes = &outTimes;
  writerPlan.maxFrames = args.maxFrames;
  run.pWriter = new CRunWriter(writerPlan);
  run.pWriter->AddRef();

  IBaseFilter* pProcessorFilter = run.Processor();
  if (FAILED(hr = run.pGraph->AddFilter(run.pSource, OLESTR("Live source"))) ||
      FAILED(hr = run.pGraph->AddFilter(pProcessorFilter, LVP_OLESTR(LVP_PRODUCT_NAME))) ||
      FAILED(hr = run.pGraph->AddFilter(run.pWriter, OLESTR("Writer")))) {
    return CommandError("cannot build the graph: %s", ResultText(hr));
  }
  if (FAILED(hr = run.pGraph->ConnectDirect(run.pSource->OutputPin(), run.Processor()->InputPin(), &inType))) {
    return CommandError("the processor refused the input %s: %s", inText, ResultText(hr));
  }
  if (FAILED(hr = run.pGraph->ConnectDirect(run.Processor()->OutputPin(), run.pWriter->InputPin(), &outType))) {
    return CommandError("the processor cannot make %s: %s", outText, ResultText(hr));
  }
  if (args.saveConfig != nullptr) {
    const HRESULT hrSave = MoveSettings(run.Processor(), args.saveConfig, true);
    if (FAILED(hrSave)) return CommandError("cannot save the configuration to '%s': %s", args.saveConfig, ResultText(hrSave));
    std::fprintf(stderr, "saved the output configuration to %s\n", args.saveConfig);
  }
  if (run.pClock != nullptr) {
    IMediaFilter* pMediaFilter = nullptr;
    if (SUCCEEDED(run.pGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMediaFilter)))) {
      pMediaFilter->SetSyncSource(run.pClock);
      pMediaFilter->Release();
    }
  }

  // The outputs: opened as they are, both checked, and only then emptied, so that a refusal
  // leaves an existing file as it was.
  if (!output.OpenKeeping(args.output, &error)) return CommandError("%s", error.c_str());
  if (args.outTimestamps != nullptr) {
    FileIdentity videoIdentity, timesIdentity;
    if (output.Identity(&videoIdentity) && GetPathIdentity(args.outTimestamps, true, &timesIdentity) &&
        videoIdentity == timesIdentity) {
      output.Abandon();
      return CommandError("the output times '%s' are the output %s: one file cannot hold both", args.outTimestamps,
                          output.Name().c_str());
    }
    if (!outTimes.OpenKeeping(args.outTimestamps, &error)) {
      output.Abandon();
      return CommandError("%s", error.c_str());
    }
  }
  if (!output.Truncate(&error) || (outTimes.IsOpen() && !outTimes.Begin(&error))) {
    return FailKeepingFrames(error, 0, &output, &outTimes.Stream());
  }
  if (y4mOut) {
    Y4mHeader header = OutputY4mHeader(args.out, file.IsY4m(), file.Header());
    header.rateNum = args.outRateNum;
    header.rateDen = args.outRateDen;
    const std::string text = FormatY4mHeader(header);
    if (!output.Write(text.data(), text.size(), &error)) return FailKeepingFrames(error, 0, &output, &outTimes.Stream());
  }

  std::fprintf(stderr, "%s %s at %ld/%ld fps%s -> processor -> %s at %ld/%ld fps, %s\n",
               args.generate ? "generator" : args.input, inText, static_cast<long>(args.inRateNum),
               static_cast<long>(args.inRateDen), args.changeAt >= 0 ? (std::string(", then ") + changeText + " from frame " + std::to_string(args.changeAt)).c_str() : "",
               outText, static_cast<long>(args.outRateNum), static_cast<long>(args.outRateDen),
               args.realtime ? "in real time" : "as fast as possible");
  const auto start = std::chrono::steady_clock::now();
  if (FAILED(hr = run.pControl->Run())) {
    return FailKeepingFrames(std::string("the graph does not run: ") + ResultText(hr), 0, &output, &outTimes.Stream());
  }

  const bool live = isatty(fileno(stderr)) != 0;
  std::vector<HRESULT> aborts;
  bool complete = false;
  while (!complete && aborts.empty() && !run.pWriter->Failed()) {
    LONG event = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (SUCCEEDED(run.pEvent->GetEvent(&event, &p1, &p2, 200))) {
      if (event == EC_COMPLETE) complete = true;
      if (event == EC_ERRORABORT) aborts.push_back(static_cast<HRESULT>(p1));
      run.pEvent->FreeEventParams(event, p1, p2);
    }
    if (live) PrintLive(run, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), false);
  }
  run.pControl->Stop();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (live) PrintLive(run, seconds, true);

  // Everything but the frames goes to standard error: the output may be standard output.
  const LiveVideoProcessorStats s = run.Processor()->GetStats();
  const LONGLONG written = run.pWriter->Written();
  std::fprintf(stderr, "frames in %lld, frames out %lld, repeated %lld, replaced %lld, skipped %lld, dropped by the source %lld, "
               "format changes %lld, %.2f s\n",
               static_cast<long long>(run.pSource->Sent()), static_cast<long long>(written),
               static_cast<long long>(s.repeated), static_cast<long long>(s.replaced),
               static_cast<long long>(s.skipped), static_cast<long long>(run.pSource->Dropped()),
               static_cast<long long>(s.formatChanges), seconds);
  std::vector<std::string> failures;
  if (aborts.empty()) {
    std::fprintf(stderr, "errors from the graph: none\n");
  } else {
    for (HRESULT hrAbort : aborts) std::fprintf(stderr, "errors from the graph: EC_ERRORABORT %s\n", EventResultText(hrAbort));
    failures.push_back("the processor stopped the run on an error");
  }
  if (!run.pSource->Error().empty()) failures.push_back("the source stopped: " + run.pSource->Error());
  if (run.pWriter->Failed()) failures.push_back(run.pWriter->Error());
  if (failures.empty() && written == 0) failures.push_back(NothingWrittenCause(run.pSource->Sent(), run.pSource->Dropped()));
  if (failures.empty() && (!outTimes.Close(&error) || !output.Close(&error))) failures.push_back(error);
  if (!failures.empty()) {
    for (size_t i = 0; i + 1 < failures.size(); ++i) CommandError("%s", failures[i].c_str());
    return FailKeepingFrames(failures.back(), static_cast<long>(written), &output, &outTimes.Stream());
  }
  std::fprintf(stderr, "wrote %s%s%s\n", args.output, args.outTimestamps ? " and " : "", args.outTimestamps ? args.outTimestamps : "");
  return 0;
}
