// The native registry's file reader on arbitrary text: a file that does not parse is refused as a
// whole, and one that does gives keys and values that read back within their bounds.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/fuzz_settings_files.h"

namespace {

// One folder for the run, named as the scratch files are (see fuzz_settings_files.h). What an
// earlier run left there starts nothing.
std::string Folder() {
  static std::string folder = [] {
    const std::string made = FuzzScratchFile("registry");
    mkdir(made.c_str(), 0700);
    for (const char* leftover : {"/registry", "/registry.in", "/registry.new", "/registry.lock"})
      unlink((made + leftover).c_str());
    return made;
  }();
  return folder;
}

void Walk(HKEY key, int depth) {
  for (DWORD i = 0; depth < 4; ++i) {
    char name[300];
    DWORD count = sizeof name;
    if (RegEnumKeyExA(key, i, name, &count, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub;
    if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
      Walk(sub, depth + 1);
      RegCloseKey(sub);
    }
  }
  for (DWORD i = 0;; ++i) {
    char name[300];
    BYTE data[256];
    DWORD count = sizeof name, size = sizeof data, type = 0;
    const LSTATUS status = RegEnumValueA(key, i, name, &count, nullptr, &type, data, &size);
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = Folder() + "/registry";
  setenv("LVP_REGISTRY", file.c_str(), 1);
  // A new file each time (a rename, as the layer writes), so that the next call reads it.
  const std::string temp = file + ".in";
  FILE* out = fopen(temp.c_str(), "wb");
  if (out == nullptr) return 0;
  fwrite("LVP registry 1\n", 1, 15, out);
  fwrite(data, 1, size, out);
  fclose(out);
  rename(temp.c_str(), file.c_str());
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) Walk(root, 0);
  return 0;
}
