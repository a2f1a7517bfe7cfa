// livevp: the live video processor's engine from the command line.
#include <cstdio>
#include <cstring>

#include "tools/livevp/command.h"

namespace {

const LivevpCommand kCommands[] = {
    {"formats", "formats              list the video formats the engine knows", RunFormatsCommand},
};

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: livevp <command> [arguments]\n\ncommands:\n");
  for (const LivevpCommand& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
  std::fprintf(out, "  --help               show this text\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  for (const LivevpCommand& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "livevp: unknown command '%s' (see livevp --help)\n", argv[1]);
  return 2;
}
