// YUV4MPEG2 stream and frame headers: parsed with every number range-checked, and written back.
// Pure functions over text, so that the fuzz target drives the same code livevp reads with.
#pragma once
#include <windows.h>

#include <string>

#include "tools/livevp/file_io.h"

// The stream header's signature: "YUV4MPEG2" followed by a blank (or the end of the line).
constexpr char kY4mSignature[] = "YUV4MPEG2";
constexpr size_t kY4mSignatureLength = sizeof(kY4mSignature) - 1;

// Lines longer than this are refused: the format sets no limit, the memory of a reader does.
constexpr size_t kY4mMaxLine = 1 << 20;

struct Y4mHeader {
  LONG width = 0, height = 0;
  LONG rateNum = 30, rateDen = 1;    // F; 0:0 (unknown) is kept as it is
  LONG aspectNum = 0, aspectDen = 0; // A, the pixel aspect ratio; 0:0 unknown
  char interlace = 'p';              // I: p progressive, t top field first, b bottom first, m mixed, ? unknown
  std::string colour = "420jpeg";    // C without the letter: 420jpeg, 420paldv, 420mpeg2, 420, mono
  bool IsMono() const { return colour == "mono"; }
};

// Parses a stream header line (its '\n' removed), signature included. False with what is
// wrong in *error: a missing signature, a number that is malformed or does not fit, a missing
// picture size, a colour space other than 8-bit 4:2:0 or mono (named in the message).
bool ParseY4mHeader(const std::string& line, Y4mHeader* header, std::string* error);

// Whether a line (its '\n' removed) is a frame header: "FRAME", then nothing or parameters.
bool IsY4mFrameLine(const std::string& line);

// The stream header line for a header, '\n' included. Pixel aspect ratios are written reduced.
std::string FormatY4mHeader(const Y4mHeader& header);

// The pixel aspect ratio of a picture aspect ratio at a size, reduced; 0:0 (unknown) when it
// does not fit in 32 bits or the ratio is not positive.
void PixelAspectOf(LONG pictureX, LONG pictureY, LONG width, LONG height, LONG* pixelX, LONG* pixelY);

// Whether an output of this name is written as YUV4MPEG2: a name ending in .y4m, any letter case.
bool IsY4mPath(const char* path);

// Whether the stream starts with the YUV4MPEG2 signature (a peek: nothing is consumed). False
// also on a read error, which error then says.
bool StartsAsY4m(CInputStream* input, std::string* error);
