// A minimal AVI file writer for tests: one uncompressed video stream, every frame a key frame,
// with the legacy index, as splitters expect it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace lvp_test {

struct AviVideo {
  LONG width = 0;
  LONG height = 0;
  DWORD fourcc = 0;     // biCompression and the stream handler, e.g. MAKEFOURCC('Y','U','Y','2')
  WORD bitCount = 0;    // per pixel
  DWORD rate = 25;      // frames per second is rate / scale
  DWORD scale = 1;
  std::vector<std::vector<BYTE>> frames;  // each the frame's bytes as the stream carries them
};

// Writes the file; false when it cannot be written or the frames differ in size.
bool WriteAvi(const std::string& path, const AviVideo& video);

}  // namespace lvp_test
