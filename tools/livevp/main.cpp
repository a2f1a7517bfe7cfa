// livevp: the live video processor's engine from the command line.
#include <cstdio>
#include <cstring>

#include "tools/livevp/command.h"

namespace {

const LivevpCommand kCommands[] = {
    {"formats", "formats [FORMAT]     list the video formats the engine knows, or the outputs FORMAT reaches",
     RunFormatsCommand},
    {"plan", "plan IN OUT [--in-size WxH] [--out-size WxH] [--in-aspect X:Y] [--out-aspect X:Y]\n"
             "                       show the stages that convert IN to OUT",
     RunPlanCommand},
    {"convert", "convert -i FILE --in-format F --in-size WxH -o FILE --out-format G --out-size WxH ...\n"
                "                       convert raw or .y4m frames as the filter does (convert --help)",
     RunConvertCommand},
    {"demo", "demo [DIR]           make a test clip and convert it (the default without arguments)", RunDemoCommand},
};

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: livevp <command> [arguments]\n\ncommands:\n");
  for (const LivevpCommand& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
  std::fprintf(out, "  --help               show this text\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return RunDemoCommand(0, nullptr);
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  for (const LivevpCommand& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "livevp: unknown command '%s' (see livevp --help)\n", argv[1]);
  return 2;
}
