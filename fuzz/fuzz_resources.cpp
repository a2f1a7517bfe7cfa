// The native layer's resource readers on arbitrary bytes: a .res image (as a module's note or a
// file holds it) and the version tree in it never make a lookup read outside the image.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/kernel/pl_resource_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that the sanitizer sees any read past the image.
  std::vector<BYTE> image(data, data + size);
  CPlResourceSet set;
  set.AddImage(image.data(), image.size());
  DWORD error = 0;
  CPlResourceId type, name;
  type.id = 16;
  name.id = 1;
  set.Find(type, name, 0, &error);
  for (const CPlResource& r : set.Entries()) {
    // A version block as GetFileVersionInfo leaves it: the root's length within the copy, and room
    // for VerQueryValueA's ANSI strings behind it.
    if (r.size < 2) continue;
    std::vector<BYTE> block(((r.size + 3) & ~3u) * 3);
    memcpy(block.data(), r.data, r.size);
    const WORD root = (WORD)(block[0] | block[1] << 8);
    const WORD clamped = root < r.size ? root : (WORD)(r.size < 0xFFFF ? r.size : 0xFFFF);
    block[0] = (BYTE)clamped;
    block[1] = (BYTE)(clamped >> 8);
    void* value = nullptr;
    UINT length = 0;
    for (const char* path : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904B0\\FileVersion", "\\a\\b\\c"})
      VerQueryValueA(block.data(), path, &value, &length);
    VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\ProductName", &value, &length);
  }
  return 0;
}
