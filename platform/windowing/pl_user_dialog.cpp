// Dialog templates (DLGTEMPLATE and DLGTEMPLATEEX as the resource compiler lays them out) made
// into a dialog window with its controls.
#include "pl_user_internal.h"

namespace pl_user {

namespace {

class Reader {
 public:
  Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}
  bool Word(WORD* v) { return Bytes(v, 2); }
  bool Dword(DWORD* v) { return Bytes(v, 4); }
  bool Short(short* v) { return Bytes(v, 2); }
  bool Byte(BYTE* v) { return Bytes(v, 1); }
  // A zero-terminated UTF-16 string.
  bool String(std::u16string* out) {
    out->clear();
    for (;;) {
      WORD c;
      if (!Word(&c)) return false;
      if (c == 0) return true;
      out->push_back((char16_t)c);
    }
  }
  // The sz_Or_Ord form: 0 (none), 0xFFFF and an ordinal, or a string.
  bool StringOrOrdinal(bool* present, bool* isOrdinal, WORD* ordinal, std::u16string* text) {
    WORD first;
    text->clear();
    *isOrdinal = false;
    *ordinal = 0;
    if (!Word(&first)) return false;
    *present = first != 0;
    if (first == 0) return true;
    if (first == 0xFFFF) {
      *isOrdinal = true;
      return Word(ordinal);
    }
    pos_ -= 2;
    return String(text);
  }
  bool AlignDword() {
    size_t aligned = (pos_ + 3) & ~(size_t)3;
    if (aligned > size_) return false;
    pos_ = aligned;
    return true;
  }
  bool Skip(size_t n) {
    if (n > size_ - pos_) return false;
    pos_ += n;
    return true;
  }

 private:
  bool Bytes(void* v, size_t n) {
    if (n > size_ - pos_) return false;
    std::memcpy(v, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  const BYTE* data_;
  size_t size_;
  size_t pos_ = 0;
};

std::u16string AtomClassName(WORD atom) {
  switch (atom) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
  }
  return u"";
}

// Character cell of a face of the given point size (see pl_user.h for the model).
void FontBaseUnits(WORD points, int* x, int* y) {
  int em = MulDiv(points, 96, 72);
  *y = MulDiv(em, 6, 5);
  *x = MulDiv(*y, 6, 13);
}

}  // namespace

bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate* out) {
  if (data == nullptr) return false;
  Reader r(data, size);
  DialogTemplate t;
  WORD version = 0, signature = 0, count = 0;
  if (!r.Word(&version) || !r.Word(&signature)) return false;
  t.extended = version == 1 && signature == 0xFFFF;
  if (t.extended) {
    if (!r.Dword(&t.helpId) || !r.Dword(&t.exStyle) || !r.Dword(&t.style)) return false;
  } else {
    Reader again(data, size);
    r = again;
    if (!r.Dword(&t.style) || !r.Dword(&t.exStyle)) return false;
  }
  if (!r.Word(&count) || !r.Short(&t.x) || !r.Short(&t.y) || !r.Short(&t.cx) || !r.Short(&t.cy)) return false;
  bool isOrdinal;
  WORD ordinal;
  std::u16string ignored;
  if (!r.StringOrOrdinal(&t.hasMenu, &isOrdinal, &ordinal, &ignored)) return false;
  if (!r.StringOrOrdinal(&t.hasClass, &isOrdinal, &ordinal, &t.className)) return false;
  if (isOrdinal) {
    // A class atom, named as the system names its own ("#32770").
    t.className = u"#";
    std::string digits = std::to_string(ordinal);
    for (char c : digits) t.className.push_back((char16_t)c);
  }
  if (!r.String(&t.title)) return false;
  if (t.style & DS_SETFONT) {
    t.hasFont = true;
    if (!r.Word(&t.pointSize)) return false;
    if (t.extended && (!r.Word(&t.weight) || !r.Byte(&t.italic) || !r.Byte(&t.charset))) return false;
    if (!r.String(&t.face)) return false;
  }
  for (WORD i = 0; i < count; i++) {
    DialogItem item;
    if (!r.AlignDword()) return false;
    if (t.extended) {
      if (!r.Dword(&item.helpId) || !r.Dword(&item.exStyle) || !r.Dword(&item.style)) return false;
    } else {
      if (!r.Dword(&item.style) || !r.Dword(&item.exStyle)) return false;
    }
    if (!r.Short(&item.x) || !r.Short(&item.y) || !r.Short(&item.cx) || !r.Short(&item.cy)) return false;
    if (t.extended) {
      if (!r.Dword(&item.id)) return false;
    } else {
      WORD id;
      if (!r.Word(&id)) return false;
      item.id = id;
    }
    bool present;
    WORD atom;
    if (!r.StringOrOrdinal(&present, &isOrdinal, &atom, &item.className) || !present) return false;
    if (isOrdinal) {
      item.classAtom = atom;
      item.className = AtomClassName(atom);
    }
    if (!r.StringOrOrdinal(&present, &item.titleIsOrdinal, &item.titleOrdinal, &item.title)) return false;
    WORD extra;
    if (!r.Word(&extra)) return false;
    if (extra != 0 && (!r.AlignDword() || !r.Skip(extra))) return false;
    t.items.push_back(item);
  }
  *out = t;
  return true;
}

HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
  if (t.hasMenu || (t.hasClass && !IsDialogClass(t.className))) {
    // Menus and private dialog classes are not supported here.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  int baseX = 8, baseY = 16;
  if (t.hasFont) FontBaseUnits(t.pointSize == 0x7FFF ? 8 : t.pointSize, &baseX, &baseY);

  WindowInit init;
  init.className = u"#32770";
  init.text = t.title;
  init.style = t.style & ~WS_VISIBLE;
  init.exStyle = t.exStyle;
  if (t.style & DS_CONTROL) {
    // A dialog meant to sit inside another: no caption, and its controls take part in the
    // parent's tab order.
    init.style &= ~(WS_CAPTION | WS_SYSMENU);
    init.exStyle |= WS_EX_CONTROLPARENT;
  }
  int width = MulDiv(t.cx, baseX, 4), height = MulDiv(t.cy, baseY, 8);
  int x = MulDiv(t.x, baseX, 4), y = MulDiv(t.y, baseY, 8);
  if ((t.style & DS_CENTER) && !(t.style & WS_CHILD)) {
    RECT desk;
    GetWindowRect(GetDesktopWindow(), &desk);
    x = (desk.right - width) / 2;
    y = (desk.bottom - height) / 2;
  }
  init.rect = {x, y, x + width, y + height};
  init.parent = parent;
  init.instance = instance;
  init.baseX = baseX;
  init.baseY = baseY;
  HWND dialog = CreateWindowRecord(init);
  if (dialog == nullptr) return nullptr;
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, (LONG_PTR)proc);

  // The dialog's font goes to the dialog procedure and then to every control.
  HFONT font = t.hasFont ? (HFONT)(ULONG_PTR)(0x50000 + t.pointSize) : nullptr;
  if (font) SendMessageW(dialog, WM_SETFONT, (WPARAM)font, FALSE);
  HWND firstTab = nullptr;
  for (const DialogItem& item : t.items) {
    WindowInit c;
    c.className = item.className;
    c.style = (item.style | WS_CHILD) & ~WS_VISIBLE;
    c.exStyle = item.exStyle;
    c.id = (int)item.id;
    c.parent = dialog;
    c.instance = instance;
    int cx = MulDiv(item.x, baseX, 4), cy = MulDiv(item.y, baseY, 8);
    c.rect = {cx, cy, cx + MulDiv(item.cx, baseX, 4), cy + MulDiv(item.cy, baseY, 8)};
    if (item.titleIsOrdinal)
      c.iconId = item.titleOrdinal;
    else
      c.text = item.title;
    HWND control = CreateWindowRecord(c);
    if (control == nullptr) {
      if (t.style & DS_NOFAILCREATE) continue;
      DWORD error = GetLastError();
      DestroyWindow(dialog);
      SetLastError(error);
      return nullptr;
    }
    if (item.style & WS_VISIBLE) ShowWindow(control, SW_SHOWNA);
    if (font) SendMessageW(control, WM_SETFONT, (WPARAM)font, FALSE);
    if (firstTab == nullptr && (item.style & WS_TABSTOP)) firstTab = control;
  }
  SendMessageW(dialog, WM_INITDIALOG, (WPARAM)firstTab, param);
  if (!IsWindow(dialog)) return nullptr;
  if (t.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOWNORMAL);
  return dialog;
}

}  // namespace pl_user

using namespace pl_user;

extern "C" {

// The caller vouches for the template, as the API has it: it is read without a known size.
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent, DLGPROC dialogProc,
                                LPARAM initParam) {
  DialogTemplate t;
  if (!ParseDialogTemplate((const BYTE*)dialogTemplate, (size_t)1 << 20, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateDialogFromTemplate(instance, t, parent, dialogProc, initParam);
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND parent, DLGPROC dialogProc,
                                LPARAM initParam) {
  return CreateDialogIndirectParamW(instance, dialogTemplate, parent, dialogProc, initParam);
}

INT_PTR DialogBoxParamW(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return -1;
}

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return -1;
}

BOOL EndDialog(HWND, INT_PTR) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return FALSE;
}

BOOL IsDialogMessageW(HWND, LPMSG) { return FALSE; }
BOOL IsDialogMessageA(HWND, LPMSG) { return FALSE; }

LONG GetDialogBaseUnits(void) { return MAKELONG(8, 16); }

}  // extern "C"
