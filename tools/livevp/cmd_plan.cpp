// livevp plan IN OUT [--in-size WxH] [--out-size WxH] [--in-aspect X:Y] [--out-aspect X:Y]:
// the stages the filter would run for the pair, with the size each one produces.
#include <cstdio>

#include "convert/media_type_converter.h"
#include "tools/livevp/cmd_common.h"
#include "tools/livevp/command.h"

namespace {

// Each stage with the size it hands on, as the chain computes it for a frame of the pair. The
// formats are named as the user asked for them: a built Palette1 type reads back as Gray1 (its
// table is black and white), and the stages of that input work in it all the same.
bool PrintStages(const CMediaTypeConverter& converter, VideoFormatId asked, VideoFormatId askedOut) {
  TransformInfo stages[MAX_OPERATION_COUNT];
  if (FAILED(converter.DescribeStages(stages, MAX_OPERATION_COUNT))) return false;
  auto GetFormatName = [&](VideoFormatId id) {
    if (id == converter.InputFormat()) id = asked;
    else if (id == converter.OutputFormat()) id = askedOut;
    return ::GetFormatName(id);
  };
  for (LONG i = 0; i < converter.GetTransformCount(); ++i) {
    const TransformInfo& s = stages[i];
    std::printf("  %ld. ", static_cast<long>(i + 1));
    switch (s.kind) {
      case TRANSFORM_CONVERT:
        std::printf("convert  %s -> %s, %ldx%ld\n", GetFormatName(s.format), GetFormatName(s.dstFormat),
                    static_cast<long>(s.outWidth), static_cast<long>(s.outHeight));
        break;
      case TRANSFORM_RESIZE:
        std::printf("resize   %s to %ldx%ld", GetFormatName(s.format), static_cast<long>(s.outWidth),
                    static_cast<long>(s.outHeight));
        if (s.pictureWidth) {
          std::printf(", picture %ldx%ld at (%ld,%ld), black around", static_cast<long>(s.pictureWidth),
                      static_cast<long>(s.pictureHeight), static_cast<long>(s.pictureLeft),
                      static_cast<long>(s.pictureTop));
        }
        std::printf("\n");
        break;
      case TRANSFORM_PLACE:
        std::printf("place    %s picture %ldx%ld at (%ld,%ld) in %ldx%ld, black around\n", GetFormatName(s.format),
                    static_cast<long>(s.pictureWidth), static_cast<long>(s.pictureHeight),
                    static_cast<long>(s.pictureLeft), static_cast<long>(s.pictureTop), static_cast<long>(s.outWidth),
                    static_cast<long>(s.outHeight));
        break;
      default:
        std::printf("unset\n");
        break;
    }
  }
  return true;
}

}  // namespace

const char kPlanUsage[] =
    "usage: livevp plan IN OUT [--in-size WxH] [--out-size WxH] [--in-aspect X:Y] [--out-aspect X:Y]\n"
    "                   [--in-bottom-up] [--out-bottom-up]\n"
    "  The stages the filter runs to convert IN to OUT (formats in any letter case), with the size\n"
    "  each one hands on. Sizes default to 640x480 in and the input's size out; aspect ratios to\n"
    "  square pixels.";

int RunPlanCommand(int argc, char** argv) {
  VideoSide in, out;
  int positional = 0;
  for (int i = 0; i < argc; ++i) {
    bool error = false;
    if (ParseSideOption(argc, argv, &i, "in", &in, &error) || ParseSideOption(argc, argv, &i, "out", &out, &error)) {
      if (error) return 2;
      continue;
    }
    if (argv[i][0] == '-' || positional == 2) {
      CommandError("plan: unexpected argument '%s'", argv[i]);
      return 2;
    }
    VideoSide& side = positional++ == 0 ? in : out;
    side.format = ParseFormatName(argv[i]);
    if (side.format == FMT_None) return CommandError("unknown format '%s' (see livevp formats)", argv[i]);
  }
  if (positional != 2) {
    CommandError("plan needs an input and an output format\n%s", kPlanUsage);
    return 2;
  }
  // Without sizes: a common capture size, unscaled.
  if (in.width == 0) {
    in.width = 640;
    in.height = 480;
  }
  if (out.width == 0) {
    out.width = in.width;
    out.height = in.height;
  }
  CMediaType inType, outType;
  if (!BuildSideType(in, "input", &inType) || !BuildSideType(out, "output", &outType)) return 1;
  char inText[64], outText[64];
  DescribeSide(in, inText, sizeof(inText));
  DescribeSide(out, outText, sizeof(outText));
  if (!CheckConvertible(inType, outType, inText, outText)) return 1;
  HRESULT hr = E_FAIL;
  CMediaTypeConverter converter(&inType, &outType, &hr);
  if (FAILED(hr)) return CommandError("cannot build the chain from %s to %s: %s", inText, outText, ResultText(hr));
  std::printf("%s -> %s: %ld stage%s\n", inText, outText, static_cast<long>(converter.GetTransformCount()),
              converter.GetTransformCount() == 1 ? "" : "s");
  if (!PrintStages(converter, in.format, out.format)) return CommandError("cannot describe the stages");
  return 0;
}
