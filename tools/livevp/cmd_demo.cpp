// livevp demo [DIR]: what the filter does, in one command. Makes a short clip of moving colour
// bars as a live source would deliver it (YUY2 640x480), converts it to I420 1280x720 with the
// 4:3 picture pillarboxed, and writes it as YUV4MPEG2 for any player.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/livevp/cmd_common.h"
#include "tools/livevp/command.h"

namespace {

constexpr LONG kWidth = 640, kHeight = 480, kFrames = 60;

// The eight bars of a test signal as Y, U, V (BT.601, studio range): white, yellow, cyan,
// green, magenta, red, blue, black.
constexpr BYTE kBars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                              {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

// One YUY2 frame: bars scrolling left by 8 pixels a frame over a gray ramp in the lower quarter.
void DrawFrame(long frame, BYTE* yuy2) {
  for (LONG y = 0; y < kHeight; ++y) {
    BYTE* row = yuy2 + y * kWidth * 2;
    for (LONG x = 0; x < kWidth; x += 2) {
      BYTE luma0, luma1, u, v;
      if (y < kHeight * 3 / 4) {
        const BYTE* bar = kBars[((x + frame * 8) % kWidth) * 8 / kWidth];
        luma0 = luma1 = bar[0];
        u = bar[1];
        v = bar[2];
      } else {
        luma0 = static_cast<BYTE>(16 + x * 219 / kWidth);
        luma1 = static_cast<BYTE>(16 + (x + 1) * 219 / kWidth);
        u = v = 128;
      }
      BYTE* p = row + x * 2;
      p[0] = luma0;
      p[1] = u;
      p[2] = luma1;
      p[3] = v;
    }
  }
}

}  // namespace

const char kDemoUsage[] =
    "usage: livevp demo [DIR]\n"
    "  Makes a short clip of moving colour bars as a live source delivers it (YUY2 640x480) in DIR\n"
    "  (default livevp-demo), converts it to I420 1280x720 with the picture pillarboxed, writes both as\n"
    "  files there, and says how to watch the result. livevp without arguments does the same.";

int RunDemoCommand(int argc, char** argv) {
  if (argc > 1 || (argc == 1 && argv[0][0] == '-')) {
    CommandError("demo takes at most a folder\n%s", kDemoUsage);
    return 2;
  }
  const std::string dir = argc == 1 ? argv[0] : "livevp-demo";
  CreateDirectoryA(dir.c_str(), nullptr);  // an existing folder is fine; writing tells the rest
  const std::string input = dir + "/bars-yuy2-640x480.yuv";
  const std::string output = dir + "/bars-i420-1280x720.y4m";

  FILE* file = std::fopen(input.c_str(), "wb");
  if (file == nullptr) return CommandError("cannot write into '%s'", dir.c_str());
  std::vector<BYTE> frame(kWidth * kHeight * 2);
  bool written = true;
  for (long i = 0; i < kFrames && written; ++i) {
    DrawFrame(i, frame.data());
    written = std::fwrite(frame.data(), 1, frame.size(), file) == frame.size();
  }
  written = std::fclose(file) == 0 && written;
  if (!written) return CommandError("cannot write '%s'", input.c_str());
  std::printf("made %ld frames of moving colour bars, YUY2 640x480: %s\n", static_cast<long>(kFrames), input.c_str());

  const char* args[] = {"-i",           input.c_str(),  "--in-format", "YUY2",      "--in-size", "640x480",
                        "-o",           output.c_str(), "--out-format", "I420",     "--out-size", "1280x720"};
  const int code = RunConvertCommand(static_cast<int>(sizeof(args) / sizeof(args[0])), const_cast<char**>(args));
  if (code != 0) return code;
  std::printf("converted to I420 1280x720, the 4:3 picture centred between black bars: %s\n", output.c_str());
  std::printf("watch it with:  ffplay %s   or   mpv %s\n", output.c_str(), output.c_str());
  std::printf("see the stages: livevp plan YUY2 I420 --in-size 640x480 --out-size 1280x720\n");
  return 0;
}
