// Scratch files of the fuzz targets: in memory-backed /dev/shm when there is one, so that a run
// writes no disk, else in the working folder. One per process.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>

// The same name on every run of the user's: the code under test compares the paths it is given,
// compare tracing records what is compared, and a process id in the name would make two runs of
// one seed fuzz different inputs. A second process at the same time, which finds the name's lock
// held, gets a name with its process id.
inline std::string FuzzScratchFile(const char* extension) {
  const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : ".";
  const std::string fixed = folder + "/lvp-fuzz-" + std::to_string((unsigned)getuid()) + "." + extension;
  // lockf, from unistd.h: fcntl.h's lock names would hide the COM headers' LOCK_WRITE.
  FILE* lock = std::fopen((fixed + ".lock").c_str(), "a");
  if (lock != nullptr && lockf(fileno(lock), F_TLOCK, 0) == 0) return fixed;  // held until the process ends
  if (lock != nullptr) std::fclose(lock);
  return folder + "/lvp-fuzz-" + std::to_string((int)getpid()) + "." + extension;
}

inline bool FuzzWriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}
