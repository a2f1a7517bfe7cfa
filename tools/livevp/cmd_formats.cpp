// livevp formats: the format table, one format per line (name, FourCC, bit count, planar,
// alignment), in id order; livevp formats FORMAT: the outputs FORMAT reaches.
#include <cstdio>

#include "convert/color_space_converter.h"
#include "convert/video_format.h"
#include "tools/livevp/cmd_common.h"
#include "tools/livevp/command.h"

namespace {

// "YUY2" for a FourCC; "-" where the subtype is not FourCC-derived.
void FourCCText(DWORD fourcc, char (&text)[5]) {
  if (fourcc == 0) {
    std::snprintf(text, sizeof(text), "-");
    return;
  }
  for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
  text[4] = 0;
}

// The outputs reachable from a format, in the order the filter offers them.
int PrintOutputsOf(const char* formatName) {
  const VideoFormatId source = ParseFormatName(formatName);
  if (source == FMT_None) return CommandError("unknown format '%s' (see livevp formats)", formatName);
  VideoFormatId list[kVideoFormatCount];
  LONG count = kVideoFormatCount;
  if (FAILED(CColorSpaceConverter::ListOutputFormats(source, list, &count))) {
    return CommandError("cannot list the outputs of %s", GetFormatName(source));
  }
  for (LONG i = 0; i < count; ++i) std::printf("%s\n", GetFormatName(list[i]));
  return 0;
}

}  // namespace

const char kFormatsUsage[] =
    "usage: livevp formats [FORMAT]\n"
    "  Without FORMAT: the 29 formats, with FourCC, bit count, planarity and alignment.\n"
    "  With FORMAT (any letter case): the output formats it reaches, in the order the filter offers them.";

int RunFormatsCommand(int argc, char** argv) {
  if (argc == 1) return PrintOutputsOf(argv[0]);
  if (argc != 0) {
    std::fprintf(stderr, "livevp: formats takes at most one format\n%s\n", kFormatsUsage);
    return 2;
  }
  std::printf("%-9s %-4s %4s %-6s %s\n", "format", "4cc", "bits", "planar", "align");
  for (int i = 0; i < kVideoFormatCount; ++i) {
    const VideoFormatInfo* f = GetVideoFormatInfo(static_cast<VideoFormatId>(i));
    char fourcc[5];
    FourCCText(f->fourcc, fourcc);
    std::printf("%-9s %-4s %4u %-6s %ldx%ld\n", f->name, fourcc, static_cast<unsigned>(f->bitCount),
                f->planar ? "yes" : "no", static_cast<long>(f->alignH), static_cast<long>(f->alignV));
  }
  return 0;
}
