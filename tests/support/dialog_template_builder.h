// Builds dialog templates in memory, in the layout the resource compiler writes: DLGTEMPLATEEX
// (extended) or DLGTEMPLATE, each item DWORD-aligned.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lvp_test {

struct DialogItemSpec {
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  DWORD id;
  WORD classAtom;          // 0x80 Button, 0x81 Edit, 0x82 Static; 0 to use className
  std::u16string className;
  std::u16string title;    // used when titleOrdinal is 0
  WORD titleOrdinal;       // an icon or bitmap resource id
};

struct DialogSpec {
  bool extended;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  std::u16string title;
  WORD pointSize;          // with DS_SETFONT
  std::u16string face;
  std::vector<DialogItemSpec> items;
};

// The template bytes, in a DWORD-aligned buffer (as resources are).
std::vector<uint32_t> BuildDialogTemplate(const DialogSpec& spec);

}  // namespace lvp_test
