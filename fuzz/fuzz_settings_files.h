// A scratch file of the settings fuzz targets: in memory-backed /dev/shm when there is one, so
// that a run writes no disk, else in the working folder. One per process.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>

inline std::string FuzzScratchFile(const char* extension) {
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : ".";
  char name[256];
  std::snprintf(name, sizeof(name), "%s/lvp-fuzz-%d.%s", folder, static_cast<int>(getpid()), extension);
  return name;
}

inline bool FuzzWriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}
