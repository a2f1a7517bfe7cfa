// Windows as records and messages sent straight to their procedures (see pl_user.h).
#include "pl_user_internal.h"

#include <map>
#include <mutex>

#include "pl_user_record.h"

namespace pl_user {

// Converts in two passes: the first call only measures, the second fills. With -1 as the length
// the count includes the terminator, so "abc" gives n = 4, a buffer of 4 and, after the last
// resize, 3 characters.
std::u16string Wide(const char* text) {
  if (text == nullptr) return std::u16string();
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  // A count of 0 is a failed conversion and 1 is the terminator alone; both come back as empty
  // text.
  if (n <= 1) return std::u16string();
  std::u16string out((size_t)n, u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
  out.resize((size_t)n - 1);
  return out;
}

// Works like Wide in the other direction. The measured size is in bytes, which can differ from the
// number of UTF-16 units once the text leaves ASCII, so byte buffers have to be sized from this
// result and not from the wide length.
std::string Narrow(const char16_t* text) {
  if (text == nullptr) return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out((size_t)n, '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize((size_t)n - 1);
  return out;
}

std::u16string WideOrEmpty(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace pl_user

using namespace pl_user;

namespace {

// One entry of the built-in class table. Windows point at their entry instead of copying it, so a
// cursor or background changed through one window counts for every window of that class. Only proc
// is copied into the window at creation.
struct WndClass {
  std::u16string name;
  WNDPROC proc;
  HCURSOR cursor;
  HBRUSH background;
};

// The record behind a window handle. It is held by shared_ptr, so a function that has looked it up
// can go on using it after a message handler has destroyed the window and taken it out of the map.
struct Wnd {
  HWND self = nullptr;
  WndClass* cls = nullptr;
  std::u16string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  int id = 0;
  // Null for a window created without a parent, or the desktop handle after SetParent with null.
  // Code that climbs the chain has to stop at both.
  HWND parent = nullptr;
  // The outer rectangle with the frame included; GetClientRect takes the frame off.
  RECT rect = {0, 0, 0, 0};
  // Starts as the class procedure. GWLP_WNDPROC replaces it for this window alone, which is how a
  // window is subclassed.
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  // Dialog extra bytes (DWLP_*), dialogs only.
  bool dialog = false;
  LONG_PTR msgResult = 0;
  DLGPROC dlgProc = nullptr;
  LONG_PTR dlgUser = 0;
  // Pixels that stand for 4 horizontal and 8 vertical dialog units in MapDialogRect.
  int baseX = 0, baseY = 0;
  HFONT font = nullptr;
  HICON icon = nullptr;
  // Set before WM_DESTROY goes out, so a handler that calls DestroyWindow on the same window gets
  // TRUE at once instead of recursing.
  bool destroying = false;
  // Check boxes and radio buttons.
  WPARAM check = BST_UNCHECKED;
  // Combo boxes: the list, each item's value, the selection (-1: none).
  std::vector<std::u16string> items;
  // Runs parallel to items: both grow and are cleared together, so one index check serves for
  // either.
  std::vector<LPARAM> itemData;
  int selection = -1;
};

struct Dc {
  HWND hwnd;
  COLORREF textColor;
  int bkMode;
};

LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogClassProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) { return DefDlgProcW(hwnd, msg, w, l); }

// Lies below the first value of nextWindow and has no record in the map, so code that accepts the
// desktop has to test IsDesktop besides Find.
const uintptr_t kDesktop = 0x10010;
const int kDesktopWidth = 1024, kDesktopHeight = 768;
// System cursors, brushes and the like are small fixed values, so they also fit the 32-bit
// class longs of the A/W "Long" functions.
const uintptr_t kCursorBase = 0x10000;
// Cursor values stay below this base: the largest id LoadCursorW accepts, 32651, gives 0x17F8B. A
// brush is this base plus the color index plus 1, so COLOR_BTNFACE (15) is 0x20010.
const uintptr_t kBrushBase = 0x20000;

struct State {
  // A std::mutex is not recursive, so it has to be released before a window procedure runs or
  // another locking function is called; a procedure may call back into any of them. Find and
  // Children therefore copy shared_ptrs out and let go of the lock before they return.
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<Wnd>> windows;  // key order is creation order
  // Only counts up, in steps of 2, so the handle of a destroyed window is not given out again and
  // keeps failing the lookup.
  uintptr_t nextWindow = 0x10020;
  std::map<uintptr_t, Dc> dcs;
  uintptr_t nextDc = 0x40000;
  WndClass classes[5] = {
      {u"#32770", DialogClassProc, (HCURSOR)(kCursorBase + 32512), (HBRUSH)(kBrushBase + COLOR_BTNFACE + 1)},
      {u"Static", StaticProc, (HCURSOR)(kCursorBase + 32512), nullptr},
      {u"Button", ButtonProc, (HCURSOR)(kCursorBase + 32512), nullptr},
      {u"Edit", EditProc, (HCURSOR)(kCursorBase + 32513), nullptr},
      {u"ComboBox", ComboBoxProc, (HCURSOR)(kCursorBase + 32512), nullptr},
  };
  HCURSOR cursor = (HCURSOR)(kCursorBase + 32512);
  HWND focus = nullptr;
  std::vector<PlMessageBoxRecord> messageBoxes;
  int messageBoxAnswer = IDOK;
};
State& S() { return PlLasting<State>(); }

// The member pointer picks the field. Reading the old value and storing the new one happen under
// one lock, so no other change can slip in between.
template <class T>
T ExchangeState(T State::*field, T value) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  T old = s.*field;
  s.*field = value;
  return old;
}

template <class T>
T ReadState(T State::*field) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.*field;
}

// Folds only A to Z. "STATIC" therefore finds the class "Static", while an accented capital does
// not match its small form.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? (char16_t)(c - u'A' + u'a') : c; }
bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Reads the table without the lock, which works because the names and the size of the array stay
// fixed; only cursor and background change. The result may be kept as a pointer for the same
// reason, as Wnd::cls does.
WndClass* FindClass(const std::u16string& name) {
  for (WndClass& c : S().classes)
    if (EqualNoCase(c.name, name)) return &c;
  return nullptr;
}

// The quiet lookup: an unknown handle gives null and leaves the last error as it was. Message
// procedures use it, since a window that is gone is no error of their caller.
std::shared_ptr<Wnd> Find(HWND hwnd) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.windows.find((uintptr_t)hwnd);
  return it == s.windows.end() ? nullptr : it->second;
}

// The lookup for functions that have to report a bad handle: it sets the last error, so their
// callers need only return their failure value.
std::shared_ptr<Wnd> Get(HWND hwnd) {
  std::shared_ptr<Wnd> w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Stores a window or class long into its field and gives back the old value.
template <class T>
LONG_PTR Swap(T& field, LONG_PTR value) {
  LONG_PTR old = (LONG_PTR)field;
  field = (T)value;
  return old;
}

bool IsDesktop(HWND hwnd) { return (uintptr_t)hwnd == kDesktop; }

// Gives back a snapshot in creation order, so DestroyWindow can remove children from the map while
// it walks the result. A null parent lists the windows that have none.
std::vector<std::shared_ptr<Wnd>> Children(HWND parent) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<std::shared_ptr<Wnd>> out;
  for (auto& entry : s.windows)
    if (entry.second->parent == parent) out.push_back(entry.second);
  return out;
}

// Width of the frame around the client area: edges and borders (captions and menus are not
// modelled).
int Frame(const Wnd& w) {
  // The extended edges add up, but of the border styles only the first match counts: WS_CAPTION
  // sets both WS_DLGFRAME and WS_BORDER and gives 3, not 4. An edit control with WS_EX_CLIENTEDGE
  // and WS_BORDER has 2 + 1 = 3 on each side.
  int frame = 0;
  if (w.exStyle & WS_EX_CLIENTEDGE) frame += 2;
  if (w.exStyle & WS_EX_STATICEDGE) frame += 1;
  if (w.style & WS_THICKFRAME)
    frame += 4;
  else if ((w.style & WS_DLGFRAME) || (w.exStyle & WS_EX_DLGMODALFRAME))
    frame += 3;
  else if (w.style & WS_BORDER)
    frame += 1;
  return frame;
}

// Window origin in screen coordinates; children sit in their parent's client area.
POINT ScreenOrigin(const std::shared_ptr<Wnd>& w) {
  POINT p = {w->rect.left, w->rect.top};
  HWND parent = w->parent;
  while (parent != nullptr && !IsDesktop(parent)) {
    std::shared_ptr<Wnd> up = Find(parent);
    if (!up) break;
    // Each parent adds its own corner and its frame. A child at (10, 20) in a top-level parent at
    // (100, 50) with a frame of 3 lands at (113, 73).
    p.x += up->rect.left + Frame(*up);
    p.y += up->rect.top + Frame(*up);
    parent = up->parent;
  }
  return p;
}

// ScreenOrigin adds only the frames of the parents; the window's own frame has to be added to get
// from its outer corner to its client area.
POINT ClientOrigin(const std::shared_ptr<Wnd>& w) {
  POINT p = ScreenOrigin(w);
  p.x += Frame(*w);
  p.y += Frame(*w);
  return p;
}

// Text messages cross the A/W boundary converted; everything else as it is.
LRESULT SendA(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_SETTEXT) {
    std::u16string wide = Wide((const char*)l);
    // The converted text lives only until this call returns, so the receiving procedure has to
    // copy it, as DefWindowProcW does.
    return SendMessageW(hwnd, msg, w, (LPARAM)wide.c_str());
  }
  if (msg == WM_GETTEXT) {
    // Has to come before the subtraction further down: w - 1 on 0 would wrap to the largest size
    // and no longer limit the copy.
    if (w == 0) return 0;
    // Fetches the whole wide text and cuts it only after conversion, because w counts bytes and
    // includes the terminator. With w = 4 and "hello", "hel" and a terminator are written and 3 is
    // returned.
    int length = (int)SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::u16string wide((size_t)length + 1, u'\0');
    SendMessageW(hwnd, WM_GETTEXT, (WPARAM)length + 1, (LPARAM)&wide[0]);
    std::string narrow = Narrow(wide.c_str());
    size_t n = narrow.size() < (size_t)w - 1 ? narrow.size() : (size_t)w - 1;
    std::memcpy((char*)l, narrow.data(), n);
    ((char*)l)[n] = 0;
    return (LRESULT)n;
  }
  if (msg == WM_GETTEXTLENGTH) {
    std::shared_ptr<Wnd> wnd = Find(hwnd);
    // Counts the converted bytes, which is the measure a caller of the A form needs for its
    // buffer.
    return wnd ? (LRESULT)Narrow(wnd->text.c_str()).size() : 0;
  }
  if (msg == CB_ADDSTRING || msg == CB_FINDSTRINGEXACT) {
    std::u16string wide = Wide((const char*)l);
    return SendMessageW(hwnd, msg, w, (LPARAM)wide.c_str());
  }
  if (msg == CB_GETLBTEXT || msg == CB_GETLBTEXTLEN) {
    // The item's length in the A form is that of its converted text.
    LRESULT length = SendMessageW(hwnd, CB_GETLBTEXTLEN, w, 0);
    if (length == CB_ERR) return CB_ERR;
    std::u16string wide((size_t)length + 1, u'\0');
    SendMessageW(hwnd, CB_GETLBTEXT, w, (LPARAM)&wide[0]);
    std::string narrow = Narrow(wide.c_str());
    // The terminator is copied too, so the caller's buffer needs one byte more than the A form of
    // CB_GETLBTEXTLEN reports.
    if (msg == CB_GETLBTEXT && l != 0) std::memcpy((char*)l, narrow.c_str(), narrow.size() + 1);
    return (LRESULT)narrow.size();
  }
  return SendMessageW(hwnd, msg, w, l);
}

// Tells a control's parent of a change, as WM_COMMAND with the control's id and the code.
void Notify(const std::shared_ptr<Wnd>& w, WORD code) {
  if (!(w->style & WS_CHILD) || w->parent == nullptr || IsDesktop(w->parent)) return;
  // The id goes into the low word and the code into the high one: id 5 with EN_CHANGE (0x0300)
  // arrives as 0x03000005. The parent's handler has finished by the time this returns.
  SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM((WORD)w->id, code), (LPARAM)w->self);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  std::shared_ptr<Wnd> wnd = Find(hwnd);
  if (!wnd) return 0;
  switch (msg) {
    case BM_GETCHECK:
      return (LRESULT)wnd->check;
    case BM_SETCHECK:
      // Changes this button alone: the parent is not notified, and the other radio buttons of a
      // group keep their state.
      wnd->check = w;
      return 0;
  }
  return DefWindowProcW(hwnd, msg, w, l);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  std::shared_ptr<Wnd> wnd = Find(hwnd);
  if (!wnd) return 0;
  if (msg == WM_SETTEXT) {
    // The text has to be stored before the parent is told, so that its EN_CHANGE handler already
    // reads the new text.
    LRESULT result = DefWindowProcW(hwnd, msg, w, l);
    // A single-line edit control reports a text set through WM_SETTEXT as a change too.
    if (!(wnd->style & ES_MULTILINE)) Notify(wnd, EN_CHANGE);
    return result;
  }
  return DefWindowProcW(hwnd, msg, w, l);
}

// CBS_SORT is not modelled: items stay in the order they were added.
LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  std::shared_ptr<Wnd> wnd = Find(hwnd);
  if (!wnd) return 0;
  const int count = (int)wnd->items.size();
  // The cast to int keeps only the low 32 bits, so w is compared at full width as well: on a
  // 64-bit build 0x100000000 would otherwise pass as index 0.
  const bool valid = (int)w >= 0 && (int)w < count && w < (WPARAM)count;
  switch (msg) {
    case CB_ADDSTRING:
      if (l == 0) return CB_ERR;
      wnd->items.push_back((const char16_t*)l);
      wnd->itemData.push_back(0);
      // count was taken before the item was added, so it is the index of the new item: 0 for the
      // first one.
      return (LRESULT)count;
    case CB_GETCOUNT:
      return (LRESULT)count;
    case CB_RESETCONTENT:
      wnd->items.clear();
      wnd->itemData.clear();
      wnd->selection = -1;
      wnd->text.clear();
      return CB_OKAY;
    case CB_GETCURSEL:
      return wnd->selection < 0 ? CB_ERR : (LRESULT)wnd->selection;
    case CB_SETCURSEL:
      // -1 clears the selection; an index past the list leaves it (both answer CB_ERR).
      if (!valid) {
        // Compared as an int, so that -1 is recognized whether it was widened to 64 bits or passed
        // as 0xFFFFFFFF.
        if ((int)w == -1) {
          wnd->selection = -1;
          wnd->text.clear();
        }
        return CB_ERR;
      }
      wnd->selection = (int)w;
      // The chosen item also becomes the window text, so WM_GETTEXT returns it. The parent is not
      // notified of a selection made by message.
      wnd->text = wnd->items[w];
      return (LRESULT)w;
    case CB_GETLBTEXTLEN:
      return valid ? (LRESULT)wnd->items[w].size() : CB_ERR;
    case CB_GETLBTEXT:
      if (!valid || l == 0) return CB_ERR;
      // Copies the terminator as well; the caller's buffer has to hold one character more than
      // CB_GETLBTEXTLEN reports.
      std::memcpy((char16_t*)l, wnd->items[w].c_str(), (wnd->items[w].size() + 1) * sizeof(char16_t));
      return (LRESULT)wnd->items[w].size();
    case CB_GETITEMDATA:
      return valid ? wnd->itemData[w] : CB_ERR;
    case CB_SETITEMDATA:
      if (!valid) return CB_ERR;
      wnd->itemData[w] = l;
      return TRUE;
    case CB_FINDSTRINGEXACT: {
      // Searches after index w, wrapping round; case is not significant.
      if (l == 0 || count == 0) return CB_ERR;
      std::u16string wanted = (const char16_t*)l;
      // With 3 items and w = 1 the order is 2, 0, 1, so the item at w itself is tried last. For w
      // = 2 start is 3 and the modulo brings it back to 0. Both -1 and an index outside the list
      // start at the top.
      int start = ((int)w >= -1 && (int)w < count) ? (int)w + 1 : 0;
      for (int i = 0; i < count; i++) {
        int at = (start + i) % count;
        if (EqualNoCase(wnd->items[(size_t)at], wanted)) return (LRESULT)at;
      }
      return CB_ERR;
    }
  }
  return DefWindowProcW(hwnd, msg, w, l);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  std::shared_ptr<Wnd> wnd = Find(hwnd);
  if (!wnd) return 0;
  switch (msg) {
    case WM_NCHITTEST:
      // Statics let the mouse through to their parent unless they notify it.
      return (wnd->style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case STM_GETICON:
      return (LRESULT)wnd->icon;
    case STM_SETICON: {
      HICON old = wnd->icon;
      // The previous icon is handed back and not destroyed here, so releasing it stays with the
      // caller.
      wnd->icon = (HICON)w;
      return (LRESULT)old;
    }
  }
  return DefWindowProcW(hwnd, msg, w, l);
}

}  // namespace

namespace pl_user {

bool IsDialogClass(const std::u16string& className) { return EqualNoCase(className, u"#32770"); }

// Checks class and parent, then fills in a record and registers it. A refused call leaves no
// record behind and uses up no handle. No message is sent from here, so the procedure first hears
// of the window through what the caller does next.
HWND CreateWindowRecord(const WindowInit& init) {
  WndClass* cls = FindClass(init.className);
  if (cls == nullptr) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if ((init.style & WS_CHILD) && init.parent == nullptr) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  if (init.parent != nullptr && !IsDesktop(init.parent) && !Find(init.parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto w = std::make_shared<Wnd>();
  w->cls = cls;
  w->text = init.text;
  w->style = init.style;
  w->exStyle = init.exStyle;
  w->id = init.id;
  w->parent = init.parent;
  w->rect = init.rect;
  w->proc = cls->proc;
  w->instance = init.instance;
  w->dialog = IsDialogClass(cls->name);
  w->baseX = init.baseX;
  w->baseY = init.baseY;
  // Done before the lock is taken, so that the icon is not loaded while other window functions
  // wait.
  if (init.iconId != 0) w->icon = LoadIconW(init.instance, MAKEINTRESOURCEW(init.iconId));
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  w->self = (HWND)s.nextWindow;
  s.nextWindow += 2;
  s.windows.emplace((uintptr_t)w->self, w);
  return w->self;
}

}  // namespace pl_user

std::vector<PlMessageBoxRecord> PlUserMessageBoxes() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.messageBoxes;
}

void PlUserSetMessageBoxAnswer(int answer) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.messageBoxAnswer = answer;
}

namespace pl_user {
// Clears only what concerns message boxes; windows, device contexts, focus and cursor stay as they
// are.
void ResetMessageBoxes() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.messageBoxes.clear();
  s.messageBoxAnswer = IDOK;
}
}  // namespace pl_user

extern "C" {

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  (void)param;
  // A class atom is a small number in place of a pointer. It has to be turned away here, because
  // reading it as text would access an invalid address.
  if (className == nullptr || IS_INTRESOURCE(className)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  WindowInit init;
  init.exStyle = exStyle;
  // WS_VISIBLE is held back and put on by ShowWindow at the end. Were it set already, ShowWindow
  // would see no change and send no WM_SHOWWINDOW.
  init.style = style & ~WS_VISIBLE;
  init.className = className;
  init.text = WideOrEmpty(windowName);
  init.rect = {x, y, x + width, y + height};
  init.parent = parent;
  // For a child window the menu argument carries the control id that GetDlgItem later looks for;
  // other windows get 0.
  init.id = (style & WS_CHILD) ? (int)(INT_PTR)menu : 0;
  init.instance = instance;
  if (IsDialogClass(init.className)) {
    // Gives dialogs created through this call a base of 8 by 16 pixels, so one dialog unit is 8 /
    // 4 = 2 pixels across and 16 / 8 = 2 pixels down.
    init.baseX = 8;
    init.baseY = 16;
  }
  HWND hwnd = CreateWindowRecord(init);
  if (hwnd != nullptr && (style & WS_VISIBLE)) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (className == nullptr || IS_INTRESOURCE(className)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  std::u16string wideClass = Wide(className), wideName = Wide(windowName);
  return CreateWindowExW(exStyle, wideClass.c_str(), windowName ? wideName.c_str() : nullptr, style, x, y, width,
                         height, parent, menu, instance, param);
}

// The window gets WM_DESTROY before its children go and WM_NCDESTROY after them. Its record is
// erased last, so the handle still resolves while both messages are handled. The lock is taken
// only after the last message.
BOOL DestroyWindow(HWND hwnd) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return FALSE;
  if (w->destroying) return TRUE;
  w->destroying = true;
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  for (auto& child : Children(hwnd)) DestroyWindow(child->self);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.windows.erase((uintptr_t)hwnd);
  if (s.focus == hwnd) s.focus = nullptr;
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return IsDesktop(hwnd) || Find(hwnd) != nullptr; }

// A window counts as visible only if it and each parent up to the top have WS_VISIBLE. A chain
// that breaks at a parent without a record counts as not visible.
BOOL IsWindowVisible(HWND hwnd) {
  if (IsDesktop(hwnd)) return TRUE;
  std::shared_ptr<Wnd> w = Find(hwnd);
  while (w) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (w->parent == nullptr || IsDesktop(w->parent)) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

// Null can mean a bad handle, a window without WS_CHILD or a child of the desktop; only the first
// sets the last error here.
HWND GetParent(HWND hwnd) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w || !(w->style & WS_CHILD) || IsDesktop(w->parent)) return nullptr;
  return w->parent;
}

HWND SetParent(HWND child, HWND newParent) {
  std::shared_ptr<Wnd> w = Get(child);
  if (!w) return nullptr;
  if (newParent == nullptr) newParent = GetDesktopWindow();
  if (!IsWindow(newParent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A window without a parent reports the desktop as its old one, so a null result is left to mean
  // failure. WS_CHILD is not touched; the caller has to adjust the style itself.
  HWND old = w->parent ? w->parent : GetDesktopWindow();
  w->parent = newParent;
  return old;
}

HWND GetDesktopWindow(void) { return (HWND)kDesktop; }

HWND GetAncestor(HWND hwnd, UINT flags) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return w->parent ? w->parent : GetDesktopWindow();
  if (flags != GA_ROOT && flags != GA_ROOTOWNER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Climbs only while the window reached is a child, so a top-level window is its own root. If a
  // parent has no record any more, the last window found is the answer.
  while ((w->style & WS_CHILD) && w->parent && !IsDesktop(w->parent)) {
    std::shared_ptr<Wnd> up = Find(w->parent);
    if (!up) break;
    w = up;
  }
  return w->self;
}

// Looks at direct children only, in creation order, so of several controls with the same id the
// oldest is returned.
HWND GetDlgItem(HWND dialog, int id) {
  if (!Get(dialog)) return nullptr;
  for (auto& child : Children(dialog))
    if (child->id == id) return child->self;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

HWND GetWindow(HWND hwnd, UINT command) {
  if (command == GW_CHILD) {
    if (!IsWindow(hwnd)) return nullptr;
    std::vector<std::shared_ptr<Wnd>> children = Children(hwnd);
    return children.empty() ? nullptr : children.front()->self;
  }
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return nullptr;
  if (command == GW_OWNER) return nullptr;
  // Siblings come in creation order, so GW_HWNDFIRST is the oldest window with the same parent
  // value. The list contains the window itself, which is where next and previous count from.
  std::vector<std::shared_ptr<Wnd>> siblings = Children(w->parent);
  size_t at = 0;
  while (at < siblings.size() && siblings[at] != w) at++;
  switch (command) {
    case GW_HWNDFIRST: return siblings.front()->self;
    case GW_HWNDLAST: return siblings.back()->self;
    case GW_HWNDNEXT: return at + 1 < siblings.size() ? siblings[at + 1]->self : nullptr;
    case GW_HWNDPREV: return at > 0 ? siblings[at - 1]->self : nullptr;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  return w ? w->id : 0;
}

int GetClassNameW(HWND hwnd, LPWSTR name, int maxCount) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w || name == nullptr || maxCount <= 0) return 0;
  // maxCount includes the terminator: with 4, "Button" is cut to "But" and 3 is returned.
  int n = (int)w->cls->name.size() < maxCount - 1 ? (int)w->cls->name.size() : maxCount - 1;
  std::memcpy(name, w->cls->name.data(), (size_t)n * sizeof(WCHAR));
  name[n] = 0;
  return n;
}

int GetClassNameA(HWND hwnd, LPSTR name, int maxCount) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w || name == nullptr || maxCount <= 0) return 0;
  std::string narrow = Narrow(w->cls->name.c_str());
  int n = (int)narrow.size() < maxCount - 1 ? (int)narrow.size() : maxCount - 1;
  std::memcpy(name, narrow.data(), (size_t)n);
  name[n] = 0;
  return n;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return (LONG_PTR)w->proc;
    case GWLP_HINSTANCE: return (LONG_PTR)w->instance;
    case GWLP_HWNDPARENT: return (LONG_PTR)w->parent;
    case GWLP_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    // The detour through LONG extends the sign, so a style with the top bit set, such as WS_POPUP
    // (0x80000000), reads as the same negative number in the 32-bit and 64-bit forms.
    case GWL_STYLE: return (LONG_PTR)(LONG)w->style;
    case GWL_EXSTYLE: return (LONG_PTR)(LONG)w->exStyle;
  }
  if (w->dialog) {
    if (index == DWLP_MSGRESULT) return w->msgResult;
    if (index == DWLP_DLGPROC) return (LONG_PTR)w->dlgProc;
    if (index == DWLP_USER) return w->dlgUser;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return Swap(w->proc, value);
    case GWLP_HINSTANCE: return Swap(w->instance, value);
    case GWLP_ID: return Swap(w->id, value);
    case GWLP_USERDATA: return Swap(w->userData, value);
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // The window hears of the change first and may alter it, as the documentation has it.
      DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
      STYLESTRUCT change = {field, (DWORD)value};
      SendMessageW(hwnd, WM_STYLECHANGING, (WPARAM)(INT_PTR)index, (LPARAM)&change);
      LONG_PTR old = (LONG_PTR)(LONG)field;
      // WS_VISIBLE is kept from the current style and ignored in the new one; ShowWindow is the
      // way to change it. Setting WS_CHILD (0x40000000) on a window with WS_VISIBLE (0x10000000)
      // therefore gives 0x50000000.
      DWORD keep = index == GWL_STYLE ? (field & WS_VISIBLE) : 0;
      field = (change.styleNew & ~(index == GWL_STYLE ? WS_VISIBLE : 0)) | keep;
      change.styleNew = field;
      SendMessageW(hwnd, WM_STYLECHANGED, (WPARAM)(INT_PTR)index, (LPARAM)&change);
      return old;
    }
  }
  if (w->dialog) {
    if (index == DWLP_MSGRESULT) return Swap(w->msgResult, value);
    if (index == DWLP_DLGPROC) return Swap(w->dlgProc, value);
    if (index == DWLP_USER) return Swap(w->dlgUser, value);
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) { return GetWindowLongPtrW(hwnd, index); }
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) { return SetWindowLongPtrW(hwnd, index, value); }
// This form and the ones below cut the value to 32 bits, so pointers on a 64-bit build need the
// LongPtr functions.
LONG GetWindowLongW(HWND hwnd, int index) { return (LONG)GetWindowLongPtrW(hwnd, index); }
LONG GetWindowLongA(HWND hwnd, int index) { return (LONG)GetWindowLongPtrW(hwnd, index); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) { return (LONG)SetWindowLongPtrW(hwnd, index, value); }
LONG SetWindowLongA(HWND hwnd, int index, LONG value) { return (LONG)SetWindowLongPtrW(hwnd, index, value); }

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return 0;
  if (index == GCLP_HCURSOR) return (ULONG_PTR)w->cls->cursor;
  if (index == GCLP_HBRBACKGROUND) return (ULONG_PTR)w->cls->background;
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// The value belongs to the shared class entry, so the change reaches all windows of that class,
// including ones created later.
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return 0;
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (index == GCLP_HCURSOR) return (ULONG_PTR)Swap(w->cls->cursor, value);
  if (index == GCLP_HBRBACKGROUND) return (ULONG_PTR)Swap(w->cls->background, value);
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) { return GetClassLongPtrW(hwnd, index); }
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) { return SetClassLongPtrW(hwnd, index, value); }
DWORD GetClassLongW(HWND hwnd, int index) { return (DWORD)GetClassLongPtrW(hwnd, index); }
DWORD GetClassLongA(HWND hwnd, int index) { return (DWORD)GetClassLongPtrW(hwnd, index); }
DWORD SetClassLongW(HWND hwnd, int index, LONG value) { return (DWORD)SetClassLongPtrW(hwnd, index, value); }
DWORD SetClassLongA(HWND hwnd, int index, LONG value) { return (DWORD)SetClassLongPtrW(hwnd, index, value); }

// Calls the window's current procedure directly and returns its answer; nothing is queued. The
// lock is free during the call, so a handler can send messages, create or destroy windows, all
// nested inside this call. Callers therefore have to expect that the window is gone afterwards.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w || w->proc == nullptr) return 0;
  return w->proc(hwnd, msg, wParam, lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return SendA(hwnd, msg, wParam, lParam); }

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, msg, wParam, lParam) : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendA(item, msg, wParam, lParam) : 0;
}

// There is no queue to post to, so the call fails openly instead of dropping the message.
BOOL PostMessageW(HWND, UINT, WPARAM, LPARAM) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return FALSE;
}
BOOL PostMessageA(HWND, UINT, WPARAM, LPARAM) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return FALSE;
}

// The class procedures pass on here what they do not handle themselves. Text, font and similar
// state live in the record, so a subclass procedure that keeps a message to itself also prevents
// the change.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Wnd> w = Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_SETTEXT:
      w->text = WideOrEmpty((const char16_t*)lParam);
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      // wParam counts characters with the terminator, so 4 with "hello" stores "hel" and returns
      // 3. The check for 0 above keeps the subtraction from wrapping.
      size_t n = w->text.size() < (size_t)wParam - 1 ? w->text.size() : (size_t)wParam - 1;
      std::memcpy((char16_t*)lParam, w->text.data(), n * sizeof(char16_t));
      ((char16_t*)lParam)[n] = 0;
      return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH:
      return (LRESULT)w->text.size();
    case WM_SETFONT:
      w->font = (HFONT)wParam;
      return 0;
    case WM_GETFONT:
      return (LRESULT)w->font;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_SETCURSOR:
      // The parent has the first word; then the class cursor, if the class has one.
      if ((w->style & WS_CHILD) && w->parent && !IsDesktop(w->parent) &&
          SendMessageW(w->parent, WM_SETCURSOR, wParam, lParam))
        return TRUE;
      // The low word of lParam is the hit-test code; outside the client area the cursor is left
      // alone.
      if (LOWORD(lParam) == HTCLIENT && w->cls->cursor != nullptr) {
        SetCursor(w->cls->cursor);
        return TRUE;
      }
      return FALSE;
    case WM_HELP:
      // Help climbs to the parent of a child window.
      if ((w->style & WS_CHILD) && w->parent && !IsDesktop(w->parent))
        return SendMessageW(w->parent, WM_HELP, wParam, lParam);
      return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      // The text color is set on the caller's device context, while the background is returned as
      // a brush for the caller to fill with.
      SetTextColor((HDC)wParam, GetSysColor(COLOR_WINDOWTEXT));
      return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
      SetTextColor((HDC)wParam, GetSysColor(COLOR_WINDOWTEXT));
      return (LRESULT)GetSysColorBrush(COLOR_WINDOW);
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
  }
  return 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH) {
    // Text arrives in the A form here: give it the same treatment as the W form.
    std::shared_ptr<Wnd> w = Find(hwnd);
    if (!w) return 0;
    if (msg == WM_SETTEXT) {
      // Works on the record directly. Sending the message instead would enter the window's
      // procedure again, and without end if that procedure had called this function for the same
      // message.
      w->text = Wide((const char*)lParam);
      return TRUE;
    }
    std::string narrow = Narrow(w->text.c_str());
    if (msg == WM_GETTEXTLENGTH) return (LRESULT)narrow.size();
    if (wParam == 0 || lParam == 0) return 0;
    size_t n = narrow.size() < (size_t)wParam - 1 ? narrow.size() : (size_t)wParam - 1;
    std::memcpy((char*)lParam, narrow.data(), n);
    ((char*)lParam)[n] = 0;
    return (LRESULT)n;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Offers each message to the dialog procedure first. A zero answer, or no dialog procedure at all,
// leaves the message to DefWindowProcW. For other messages than those listed, the procedure has to
// store its result under DWLP_MSGRESULT and return nonzero.
LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Wnd> w = Find(hwnd);
  if (!w) return 0;
  if (w->dlgProc != nullptr) {
    INT_PTR handled = w->dlgProc(hwnd, msg, wParam, lParam);
    if (handled) {
      // These messages return the dialog procedure's own value; the rest its DWLP_MSGRESULT.
      switch (msg) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
          return handled;
      }
      // The dialog procedure may have destroyed the dialog, so it is looked up again; 0 is
      // returned if it is gone.
      std::shared_ptr<Wnd> still = Find(hwnd);
      return still ? still->msgResult : 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT DefDlgProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefDlgProcW(hwnd, msg, wParam, lParam); }

// Lets a subclass procedure pass a message on to the procedure that SetWindowLongPtrW returned
// when it was replaced. A null procedure answers 0.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!Get(hwnd)) return FALSE;
  // Goes through WM_SETTEXT instead of writing the record, so the window's own procedure takes
  // part and a single-line edit control notifies its parent. Null is sent as empty text.
  return SendMessageW(hwnd, WM_SETTEXT, 0, (LPARAM)(text ? text : u"")) ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!Get(hwnd)) return FALSE;
  return SendA(hwnd, WM_SETTEXT, 0, (LPARAM)(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
  if (!Get(hwnd) || text == nullptr || maxCount <= 0) return 0;
  return (int)SendMessageW(hwnd, WM_GETTEXT, (WPARAM)maxCount, (LPARAM)text);
}

int GetWindowTextA(HWND hwnd, LPSTR text, int maxCount) {
  if (!Get(hwnd) || text == nullptr || maxCount <= 0) return 0;
  return (int)SendA(hwnd, WM_GETTEXT, (WPARAM)maxCount, (LPARAM)text);
}

int GetWindowTextLengthW(HWND hwnd) { return Get(hwnd) ? (int)SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0) : 0; }
int GetWindowTextLengthA(HWND hwnd) { return Get(hwnd) ? (int)SendA(hwnd, WM_GETTEXTLENGTH, 0, 0) : 0; }

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // Without the control the buffer still becomes an empty string, so the caller does not read
    // old contents.
    if (text && maxCount > 0) text[0] = 0;
    return 0;
  }
  return (UINT)GetWindowTextW(item, text, maxCount);
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (text && maxCount > 0) text[0] = 0;
    return 0;
  }
  return (UINT)GetWindowTextA(item, text, maxCount);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  (void)repaint;
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return FALSE;
  bool moved = w->rect.left != x || w->rect.top != y;
  bool sized = w->rect.right - w->rect.left != width || w->rect.bottom - w->rect.top != height;
  // Stored before the messages go out, so handlers that ask for the position already get the new
  // one.
  w->rect = {x, y, x + width, y + height};
  // Packs x into the low and y into the high 16 bits: (10, 20) is sent as 0x0014000A.
  if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELONG(x, y));
  if (sized) SendMessageW(hwnd, WM_SIZE, 0, MAKELONG(width, height));
  return TRUE;
}

BOOL ShowWindow(HWND hwnd, int cmdShow) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return FALSE;
  bool was = (w->style & WS_VISIBLE) != 0;
  bool show = cmdShow != SW_HIDE;
  if (was != show) {
    // The style changes only after this message, so the handler still sees the old visibility. The
    // second lookup skips the change if the handler destroyed the window.
    SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    std::shared_ptr<Wnd> still = Find(hwnd);
    if (still) still->style = show ? (still->style | WS_VISIBLE) : (still->style & ~WS_VISIBLE);
  }
  return was ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return FALSE;
  // Read before the change, because the result tells whether the window was disabled before the
  // call, not whether the call succeeded.
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  w->style = enable ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::shared_ptr<Wnd> w = Get(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  if (IsDesktop(hwnd)) {
    *rect = {0, 0, kDesktopWidth, kDesktopHeight};
    return TRUE;
  }
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return FALSE;
  POINT origin = ScreenOrigin(w);
  *rect = {origin.x, origin.y, origin.x + (w->rect.right - w->rect.left), origin.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  if (IsDesktop(hwnd)) {
    *rect = {0, 0, kDesktopWidth, kDesktopHeight};
    return TRUE;
  }
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return FALSE;
  int frame = Frame(*w);
  // The frame comes off on both sides: 100 by 40 with a frame of 3 leaves 94 by 34. A window
  // smaller than its frame gets 0 instead of a negative size.
  int width = w->rect.right - w->rect.left - 2 * frame, height = w->rect.bottom - w->rect.top - 2 * frame;
  *rect = {0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (point == nullptr) return FALSE;
  // The desktop's client area starts at (0, 0), so the point is already in screen coordinates.
  if (IsDesktop(hwnd)) return TRUE;
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return FALSE;
  POINT origin = ClientOrigin(w);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

// The exact inverse of ClientToScreen: both use ClientOrigin, so converting there and back returns
// the same point.
BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (point == nullptr) return FALSE;
  if (IsDesktop(hwnd)) return TRUE;
  std::shared_ptr<Wnd> w = Get(hwnd);
  if (!w) return FALSE;
  POINT origin = ClientOrigin(w);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  std::shared_ptr<Wnd> w = Get(dialog);
  if (!w || rect == nullptr) return FALSE;
  if (!w->dialog) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // With a base of 8 by 16, x = 7 becomes 7 * 8 / 4 = 14 and y = 14 becomes 14 * 16 / 8 = 28.
  // MulDiv rounds to the nearest pixel instead of cutting off.
  rect->left = MulDiv(rect->left, w->baseX, 4);
  rect->right = MulDiv(rect->right, w->baseX, 4);
  rect->top = MulDiv(rect->top, w->baseY, 8);
  rect->bottom = MulDiv(rect->bottom, w->baseY, 8);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  (void)rect;
  (void)erase;
  // Nothing is painted; the result only tells whether the handle is valid. Null is accepted, as it
  // stands for all windows.
  return hwnd == nullptr || IsWindow(hwnd);
}

HWND SetFocus(HWND hwnd) {
  // Null is allowed and clears the focus. A null result can therefore mean a bad handle or that no
  // window had the focus before.
  if (hwnd != nullptr && !Get(hwnd)) return nullptr;
  return ExchangeState(&State::focus, hwnd);
}

HWND GetFocus(void) { return ReadState(&State::focus); }

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // The record keeps narrow text, so both forms meet in MessageBoxA, which also takes the lock.
  std::string narrowText = Narrow(text), narrowCaption = Narrow(caption);
  return MessageBoxA(owner, narrowText.c_str(), narrowCaption.c_str(), type);
}

// Shows nothing and does not wait: the call is recorded and the prepared answer returned at once.
// The answer is not matched against the buttons in type, so the one who sets it has to choose a
// fitting value.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.messageBoxes.push_back({owner, text ? text : "", caption ? caption : "", type});
  return s.messageBoxAnswer;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (instance != nullptr) {
    // Cursors of a module's resources are not drawn here, so they are not kept either.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  switch ((ULONG_PTR)name) {
    case 32512: case 32513: case 32514: case 32515: case 32646: case 32648: case 32649: case 32651:
      // The handle follows from the id alone, so loading the same cursor twice gives equal values.
      // 32512 gives 0x17F00, the same value the class table uses, and the two can be compared
      // directly.
      return (HCURSOR)(kCursorBase + (ULONG_PTR)name);
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // A real string has to be refused before the cast below, which is only valid for a number passed
  // as a pointer.
  if (!IS_INTRESOURCE(name)) {
    SetLastError(instance ? ERROR_CALL_NOT_IMPLEMENTED : ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return LoadCursorW(instance, (LPCWSTR)name);
}

HCURSOR SetCursor(HCURSOR cursor) { return ExchangeState(&State::cursor, cursor); }
HCURSOR GetCursor(void) { return ReadState(&State::cursor); }

// The colors are fixed, so results do not depend on the user's theme. An index that is not listed
// gives 0, which cannot be told from black.
DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_HOTLIGHT: return RGB(0, 102, 204);
  }
  return 0;
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index > 30) return nullptr;
  // Uses the same formula as the class table, so the dialog class background equals
  // GetSysColorBrush(COLOR_BTNFACE). COLOR_WINDOW (5) gives 0x20006.
  return (HBRUSH)(kBrushBase + (ULONG_PTR)index + 1);
}

HDC GetDC(HWND hwnd) {
  if (hwnd != nullptr && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  uintptr_t value = s.nextDc;
  s.nextDc += 4;
  // Each call makes a new record with black text and opaque background, even for the same window,
  // so settings do not carry over from an earlier GetDC. The record stays until ReleaseDC.
  s.dcs[value] = {hwnd, RGB(0, 0, 0), OPAQUE};
  return (HDC)value;
}

int ReleaseDC(HWND hwnd, HDC dc) {
  (void)hwnd;
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  // Only the device context decides; releasing it a second time finds nothing and returns 0.
  return s.dcs.erase((uintptr_t)dc) ? 1 : 0;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.dcs.find((uintptr_t)dc);
  // CLR_INVALID marks an unknown device context, since 0 would be a valid old color, namely black.
  if (it == s.dcs.end()) return CLR_INVALID;
  COLORREF old = it->second.textColor;
  it->second.textColor = color;
  return old;
}

COLORREF GetTextColor(HDC dc) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.dcs.find((uintptr_t)dc);
  return it == s.dcs.end() ? CLR_INVALID : it->second.textColor;
}

int SetBkMode(HDC dc, int mode) {
  // The two modes are 1 and 2, which leaves 0 free to report a bad mode or an unknown device
  // context.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.dcs.find((uintptr_t)dc);
  if (it == s.dcs.end()) return 0;
  int old = it->second.bkMode;
  it->second.bkMode = mode;
  return old;
}

int GetBkMode(HDC dc) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.dcs.find((uintptr_t)dc);
  return it == s.dcs.end() ? 0 : it->second.bkMode;
}

}  // extern "C"
