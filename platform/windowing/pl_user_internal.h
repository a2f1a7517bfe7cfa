// Shared inside the windowing subset: window records, dialog template parsing, text conversion.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace pl_user {

std::u16string Wide(const char* text);  // ANSI (UTF-8) to UTF-16; null gives ""
std::string Narrow(const char16_t* text);
std::u16string WideOrEmpty(const char16_t* text);

// One item or the header of a dialog template (DLGTEMPLATE or DLGTEMPLATEEX), resolved.
struct DialogItem {
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  WORD classAtom = 0;  // 0x80 Button ... 0x85 ComboBox, or 0 when className is set
  std::u16string className;
  bool titleIsOrdinal = false;
  WORD titleOrdinal = 0;
  std::u16string title;
};

struct DialogTemplate {
  bool extended = false;
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  bool hasMenu = false;
  bool hasClass = false;
  std::u16string className;
  std::u16string title;
  bool hasFont = false;
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::u16string face;
  std::vector<DialogItem> items;
};

// Reads a template of at most size bytes; false when it is malformed or runs past the end.
bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate* out);

// Creates the dialog a parsed template describes (the common part of the CreateDialog family).
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param);

}  // namespace pl_user

namespace pl_user {

// What a new window record starts with; CreateWindowRecord sends no message.
struct WindowInit {
  DWORD exStyle = 0;
  DWORD style = 0;
  std::u16string className;  // "#32770", "Static", "Button", "Edit", "ComboBox" (any case)
  std::u16string text;
  RECT rect = {0, 0, 0, 0};  // pixels, relative to the parent's client area
  HWND parent = nullptr;
  int id = 0;
  HINSTANCE instance = nullptr;
  int baseX = 0, baseY = 0;  // dialog base units (dialogs only)
  WORD iconId = 0;           // icon resource of an SS_ICON static
};
// Null with ERROR_CANNOT_FIND_WND_CLASS for a class that is not built in.
HWND CreateWindowRecord(const WindowInit& init);
bool IsDialogClass(const std::u16string& className);
// Record resets of the pieces, gathered by PlUserResetRecords.
void ResetMessageBoxes();
void ResetShellRecords();

}  // namespace pl_user
