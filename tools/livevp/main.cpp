// livevp: the live video processor's engine from the command line.
#include <cstdio>
#include <cstring>

#include "tools/livevp/command.h"

namespace {

const LivevpCommand kCommands[] = {
    {"formats", "formats [FORMAT]     list the video formats the engine knows, or the outputs FORMAT reaches",
     kFormatsUsage, RunFormatsCommand},
    {"plan", "plan IN OUT [--in-size WxH] [--out-size WxH] [--in-aspect X:Y] [--out-aspect X:Y]\n"
             "                       show the stages that convert IN to OUT",
     kPlanUsage, RunPlanCommand},
    {"convert", "convert -i FILE --in-format F --in-size WxH -o FILE --out-format G --out-size WxH ...\n"
                "                       convert raw or .y4m frames as the filter does",
     kConvertUsage, RunConvertCommand},
    {"run", "run [-i FILE ... | --generate ...] -o FILE [--out-format G] [--out-size WxH] [--out-rate N/D] ...\n"
            "                       play a live source through the live video processor filter",
     kRunUsage, RunRunCommand},
    {"demo", "demo [DIR]           make a test clip and convert it (the default without arguments)", kDemoUsage,
     RunDemoCommand},
};

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: livevp <command> [arguments]\n\ncommands:\n");
  for (const LivevpCommand& c : kCommands) std::fprintf(out, "  %s\n", c.synopsis);
  std::fprintf(out, "  --help               show this text; livevp COMMAND --help shows a command's usage\n");
}

bool IsHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return RunDemoCommand(0, nullptr);
  if (IsHelp(argv[1])) {
    PrintUsage(stdout);
    return 0;
  }
  for (const LivevpCommand& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    // --help anywhere among a command's arguments answers with its usage and does nothing else.
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--help") == 0 || (i == 2 && IsHelp(argv[i]))) {
        std::printf("%s\n", c.usage);
        return 0;
      }
    }
    return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "livevp: unknown command '%s' (see livevp --help)\n", argv[1]);
  return 2;
}
