// Windows, dialog templates, messages, cursors and device contexts. Under Wine these run against
// its real user32, which is what the native windowing subset must agree with.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dialog_template_builder.h"

namespace {

using lvp_test::BuildDialogTemplate;
using lvp_test::DialogItemSpec;
using lvp_test::DialogSpec;

const DWORD kStaticStyle = WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOTIFY | SS_CENTERIMAGE;

DialogSpec PageSpec(bool extended) {
  DialogSpec spec = {extended, WS_CHILD | DS_CONTROL | DS_SETFONT, 0, 0, 0, 177, 99, u"", 8, u"MS Sans Serif", {}};
  spec.items.push_back({kStaticStyle | WS_GROUP, 0, 1, 27, 174, 11, 5244, 0x82, u"", u"Name line", 0});
  spec.items.push_back({kStaticStyle, WS_EX_TRANSPARENT | WS_EX_STATICEDGE, 47, 81, 83, 12, 5242, 0x82, u"", u"Link", 0});
  spec.items.push_back({WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 10, 60, 50, 14, 100, 0x80, u"", u"Press", 0});
  spec.items.push_back({kStaticStyle, 0, 55, 51, 66, 11, (DWORD)-1, 0, u"Static", u"Fixed", 0});
  spec.items.push_back({WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 10, 80, 60, 12, 200, 0x81,
                        u"", u"", 0});
  spec.items.push_back({WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 80, 80, 60, 12, 201, 0x80, u"", u"Check", 0});
  spec.items.push_back({WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 10, 2, 60, 80, 202, 0x85,
                        u"", u"", 0});
  return spec;
}

// Dialog procedure that keeps what it saw, in the dialog's DWLP_USER.
struct Seen {
  std::vector<UINT> messages;
  LPARAM initParam = 0;
  WPARAM showFlag = 99;
  std::vector<WPARAM> commands;  // WM_COMMAND's control id and notification
  INT_PTR answer = 0;  // what the procedure returns for messages other than WM_INITDIALOG
};

INT_PTR CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, l);
    reinterpret_cast<Seen*>(l)->initParam = l;
  }
  Seen* seen = reinterpret_cast<Seen*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (seen == nullptr) return FALSE;
  seen->messages.push_back(msg);
  if (msg == WM_SHOWWINDOW) seen->showFlag = w;
  if (msg == WM_COMMAND) seen->commands.push_back(w);
  return msg == WM_INITDIALOG ? TRUE : seen->answer;
}

int Count(const Seen& seen, UINT msg) {
  int n = 0;
  for (UINT m : seen.messages) n += m == msg;
  return n;
}

HWND CreateHost() {
  return CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"#32770"), reinterpret_cast<LPCWSTR>(u"Host"), WS_POPUP, 100, 50,
                         400, 300, nullptr, nullptr, nullptr, nullptr);
}

class DialogTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    host_ = CreateHost();
    ASSERT_NE(host_, nullptr) << GetLastError();
    bytes_ = BuildDialogTemplate(PageSpec(GetParam()));
    dialog_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), host_,
                                         RecordingProc, reinterpret_cast<LPARAM>(&seen_));
    ASSERT_NE(dialog_, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (dialog_ && IsWindow(dialog_)) DestroyWindow(dialog_);
    if (host_) DestroyWindow(host_);
  }
  std::string ClassOf(HWND hwnd) {
    char name[64] = {0};
    GetClassNameA(hwnd, name, 64);
    return name;
  }
  std::vector<uint32_t> bytes_;
  Seen seen_;
  HWND host_ = nullptr;
  HWND dialog_ = nullptr;
};

TEST_P(DialogTest, ControlsCarryTheTemplatesClassesIdsTextsAndStyles) {
  HWND name = GetDlgItem(dialog_, 5244), link = GetDlgItem(dialog_, 5242), button = GetDlgItem(dialog_, 100);
  ASSERT_NE(name, nullptr);
  ASSERT_NE(link, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(GetDlgItem(dialog_, 4242), nullptr);
  EXPECT_EQ(ClassOf(dialog_), "#32770");
  EXPECT_STRCASEEQ(ClassOf(name).c_str(), "Static");
  EXPECT_STRCASEEQ(ClassOf(button).c_str(), "Button");
  EXPECT_EQ(GetDlgCtrlID(link), 5242);
  EXPECT_EQ(GetParent(link), dialog_);
  EXPECT_EQ(GetParent(dialog_), host_);

  char text[64];
  EXPECT_EQ(GetDlgItemTextA(dialog_, 5244, text, 64), 9u);
  EXPECT_STREQ(text, "Name line");
  DWORD style = (DWORD)GetWindowLongW(link, GWL_STYLE);
  EXPECT_EQ(style & (WS_CHILD | SS_CENTER | SS_NOTIFY | SS_CENTERIMAGE), WS_CHILD | SS_CENTER | SS_NOTIFY | SS_CENTERIMAGE);
  DWORD exStyle = (DWORD)GetWindowLongW(link, GWL_EXSTYLE);
  EXPECT_EQ(exStyle & (WS_EX_TRANSPARENT | WS_EX_STATICEDGE), (DWORD)(WS_EX_TRANSPARENT | WS_EX_STATICEDGE));
  EXPECT_TRUE(GetWindowLongW(name, GWL_STYLE) & WS_GROUP);

  // The control with id -1 is there too, after the others.
  HWND fixed = GetWindow(button, GW_HWNDNEXT);
  ASSERT_NE(fixed, nullptr);
  int fixedId = GetDlgCtrlID(fixed);
  EXPECT_EQ(fixedId, GetParam() ? -1 : 0xFFFF);
  GetWindowTextA(fixed, text, 64);
  EXPECT_STREQ(text, "Fixed");
}

TEST_P(DialogTest, ControlParentStyleAndNoCaptionForADialogInsideAnother) {
  EXPECT_TRUE(GetWindowLongW(dialog_, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  EXPECT_FALSE(GetWindowLongW(dialog_, GWL_STYLE) & WS_CAPTION);
  EXPECT_FALSE(IsWindowVisible(dialog_));
}

TEST_P(DialogTest, PositionsAreTheTemplatesDialogUnitsInPixels) {
  RECT page = {0, 0, 177, 99};
  ASSERT_TRUE(MapDialogRect(dialog_, &page));
  RECT client;
  GetClientRect(dialog_, &client);
  EXPECT_EQ(client.right, page.right);
  EXPECT_EQ(client.bottom, page.bottom);

  // Position and size are converted each on its own, as the dialog manager does.
  RECT expected = {47, 81, 83, 12};
  MapDialogRect(dialog_, &expected);
  RECT link, origin;
  GetWindowRect(GetDlgItem(dialog_, 5242), &link);
  GetWindowRect(dialog_, &origin);
  EXPECT_EQ(link.left - origin.left, expected.left);
  EXPECT_EQ(link.top - origin.top, expected.top);
  EXPECT_EQ(link.right - link.left, expected.right);
  EXPECT_EQ(link.bottom - link.top, expected.bottom);
}

TEST_P(DialogTest, InitDialogCarriesTheCreationParameter) {
  ASSERT_FALSE(seen_.messages.empty());
  EXPECT_EQ(Count(seen_, WM_INITDIALOG), 1);
  EXPECT_EQ(seen_.initParam, reinterpret_cast<LPARAM>(&seen_));
  EXPECT_EQ(GetWindowLongPtrW(dialog_, DWLP_DLGPROC) != 0, true);
}

TEST_P(DialogTest, ShowWindowTellsTheDialogOnlyWhenTheStateChanges) {
  EXPECT_FALSE(ShowWindow(dialog_, SW_SHOW));
  EXPECT_EQ(Count(seen_, WM_SHOWWINDOW), 1);
  EXPECT_EQ(seen_.showFlag, (WPARAM)TRUE);
  EXPECT_TRUE(GetWindowLongW(dialog_, GWL_STYLE) & WS_VISIBLE);
  EXPECT_TRUE(ShowWindow(dialog_, SW_SHOW));
  EXPECT_EQ(Count(seen_, WM_SHOWWINDOW), 1);
  EXPECT_TRUE(ShowWindow(dialog_, SW_HIDE));
  EXPECT_EQ(Count(seen_, WM_SHOWWINDOW), 2);
  EXPECT_EQ(seen_.showFlag, (WPARAM)FALSE);
}

TEST_P(DialogTest, TextsRoundTripThroughBothCharacterSets) {
  ASSERT_TRUE(SetDlgItemTextW(dialog_, 5244, reinterpret_cast<LPCWSTR>(u"Caf\u00e9")));
  WCHAR wide[16];
  EXPECT_EQ(GetDlgItemTextW(dialog_, 5244, wide, 16), 4u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"Caf\u00e9");
  ASSERT_TRUE(SetDlgItemTextA(dialog_, 5244, "Name"));
  EXPECT_EQ(GetDlgItemTextW(dialog_, 5244, wide, 16), 4u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"Name");
  ASSERT_TRUE(SetDlgItemTextW(dialog_, 5242, reinterpret_cast<LPCWSTR>(u"www")));
  char narrow[16];
  GetDlgItemTextA(dialog_, 5242, narrow, 16);
  EXPECT_STREQ(narrow, "www");
  // A short buffer gets what fits and a terminator.
  EXPECT_EQ(GetDlgItemTextA(dialog_, 5242, narrow, 3), 2u);
  EXPECT_STREQ(narrow, "ww");
  EXPECT_FALSE(SetDlgItemTextA(dialog_, 4242, "none"));
}

TEST_P(DialogTest, DestroyingTheDialogDestroysItsControls) {
  HWND link = GetDlgItem(dialog_, 5242);
  ASSERT_TRUE(DestroyWindow(dialog_));
  EXPECT_FALSE(IsWindow(dialog_));
  EXPECT_FALSE(IsWindow(link));
  EXPECT_EQ(Count(seen_, WM_DESTROY), 1);
  dialog_ = nullptr;
}

TEST_P(DialogTest, HelpAndCursorQuestionsOfAControlGoToTheDialogFirst) {
  HWND link = GetDlgItem(dialog_, 5242);
  HELPINFO info = {sizeof(HELPINFO), HELPINFO_WINDOW, 5242, link, 0, {0, 0}};
  SendMessageW(link, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(Count(seen_, WM_HELP), 1);
  SendMessageW(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELONG(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(Count(seen_, WM_SETCURSOR), 1);
}

TEST_P(DialogTest, ExtendedStyleChangesPassThroughStyleChanging) {
  LONG before = GetWindowLongW(dialog_, GWL_EXSTYLE);
  SetWindowLongW(dialog_, GWL_EXSTYLE, before & ~WS_EX_CONTROLPARENT);
  EXPECT_EQ(Count(seen_, WM_STYLECHANGING), 1);
  EXPECT_EQ(Count(seen_, WM_STYLECHANGED), 1);
  EXPECT_FALSE(GetWindowLongW(dialog_, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
}

TEST_P(DialogTest, MovedAndReparented) {
  HWND other = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), host_,
                                          RecordingProc, reinterpret_cast<LPARAM>(&seen_));
  ASSERT_NE(other, nullptr);
  HWND link = GetDlgItem(dialog_, 5242);
  ASSERT_TRUE(MoveWindow(link, 3, 4, 50, 20, TRUE));
  RECT r, origin;
  GetWindowRect(link, &r);
  GetWindowRect(dialog_, &origin);
  EXPECT_EQ(r.left - origin.left, 3);
  EXPECT_EQ(r.top - origin.top, 4);
  // The static edge takes a pixel on each side of the client area.
  EXPECT_EQ(r.right - r.left, 50);
  GetClientRect(link, &r);
  EXPECT_EQ(r.right, 48);
  EXPECT_EQ(r.bottom, 18);
  POINT corner = {0, 0};
  ClientToScreen(link, &corner);
  EXPECT_EQ(corner.x - origin.left, 4);
  EXPECT_EQ(SetParent(link, other), dialog_);
  EXPECT_EQ(GetParent(link), other);
  EXPECT_EQ(GetDlgItem(dialog_, 5242), nullptr);
  EXPECT_EQ(GetDlgItem(other, 5242) != nullptr, true);
  DestroyWindow(other);
  EXPECT_FALSE(IsWindow(link));
}

TEST_P(DialogTest, ColoursOfStaticsComeFromTheDialogProcedure) {
  HWND link = GetDlgItem(dialog_, 5242);
  HDC dc = GetDC(link);
  ASSERT_NE(dc, nullptr);
  SetTextColor(dc, RGB(1, 2, 3));
  EXPECT_EQ(SetTextColor(dc, RGB(0, 0, 230)), RGB(1, 2, 3));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 230));
  SetBkMode(dc, OPAQUE);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  ReleaseDC(link, dc);
  // Unanswered, the colour question gets a brush from the default handling.
  EXPECT_NE(SendMessageW(dialog_, WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(link)), 0);
}

TEST_P(DialogTest, ComboBoxListsItemsAndShowsItsSelection) {
  HWND combo = GetDlgItem(dialog_, 202);
  ASSERT_NE(combo, nullptr);
  EXPECT_STRCASEEQ(ClassOf(combo).c_str(), "ComboBox");
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "I420"), 0);
  EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)u"RGB24"), 1);
  EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "Gr\xc3\xa4y"), 2);  // UTF-8 in the native build's A form
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_NE(SendMessageW(combo, CB_SETITEMDATA, 1, 24), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 1, 0), 24);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 0, 0), 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 3, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 1, 0), 5);
  WCHAR wide[16] = {0};
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 1, (LPARAM)wide), 5);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"RGB24");
  char narrow[16] = {0};
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 0, (LPARAM)narrow), 4);
  EXPECT_STREQ(narrow, "I420");
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 7, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "rgb24"), 1);
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "RGB"), CB_ERR);

  // Choosing an item by message shows it and tells the dialog nothing.
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  char text[16] = {0};
  GetWindowTextA(combo, text, 16);
  EXPECT_STREQ(text, "RGB24");
  EXPECT_TRUE(seen_.commands.empty());
  // Past the list: refused, the selection stays.
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, (WPARAM)-1, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_P(DialogTest, CheckBoxKeepsItsState) {
  HWND check = GetDlgItem(dialog_, 201);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  SendMessageW(check, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(seen_.commands.empty());
}

TEST_P(DialogTest, EditControlReportsANewTextAsAChange) {
  HWND edit = GetDlgItem(dialog_, 200);
  ASSERT_NE(edit, nullptr);
  seen_.commands.clear();
  SetWindowTextA(edit, "1280");
  int changes = 0;
  for (WPARAM w : seen_.commands) changes += (LOWORD(w) == 200 && HIWORD(w) == EN_CHANGE);
  EXPECT_EQ(changes, 1);
  char text[16] = {0};
  GetDlgItemTextA(dialog_, 200, text, 16);
  EXPECT_STREQ(text, "1280");
}

INSTANTIATE_TEST_SUITE_P(Templates, DialogTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Extended") : std::string("Classic");
                         });

// Subclassing: the new procedure sees messages first and hands them to the old one.
WNDPROC g_previous = nullptr;
int g_subclassCalls = 0;
LRESULT CALLBACK Subclass(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_USER + 7) {
    g_subclassCalls++;
    return 1234;
  }
  return CallWindowProcW(g_previous, hwnd, msg, w, l);
}

TEST(WindowTest, SubclassedProcedureAndUserData) {
  HWND hwnd = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Static"), reinterpret_cast<LPCWSTR>(u"before"), WS_POPUP,
                              10, 20, 100, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
  ASSERT_NE(g_previous, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(Subclass));
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 7, 0, 0), 1234);
  EXPECT_EQ(g_subclassCalls, 1);
  // Text still reaches the original procedure.
  SetWindowTextA(hwnd, "after");
  char text[16];
  GetWindowTextA(hwnd, text, 16);
  EXPECT_STREQ(text, "after");
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 77), 0);
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 78), 77);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 78);
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(g_previous));
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(WindowTest, ClassCursorIsSharedByTheClassesWindows) {
  HWND a = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Static"), nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  HWND b = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Static"), nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(hand, nullptr);
  EXPECT_NE(arrow, hand);
  ULONG_PTR original = SetClassLongPtrA(a, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(hand));
  EXPECT_EQ(GetClassLongPtrA(b, GCLP_HCURSOR), reinterpret_cast<ULONG_PTR>(hand));
  EXPECT_EQ(SetClassLongPtrA(b, GCLP_HCURSOR, 0), reinterpret_cast<ULONG_PTR>(hand));
  EXPECT_EQ(GetClassLongPtrA(a, GCLP_HCURSOR), 0u);
  SetClassLongPtrA(a, GCLP_HCURSOR, (LONG_PTR)original);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(WindowTest, SetCursorReturnsThePreviousCursor) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
  SetCursor(arrow);
  EXPECT_EQ(SetCursor(hand), arrow);
  EXPECT_EQ(GetCursor(), hand);
  EXPECT_EQ(SetCursor(arrow), hand);
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
}

TEST(WindowTest, ChildWindowsNeedAParent) {
  std::vector<uint32_t> bytes = BuildDialogTemplate(PageSpec(true));
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, RecordingProc, 0),
            nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TLW_WITH_WSCHILD);
}

TEST(WindowTest, SystemColourBrushesAreFixedPerIndex) {
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  EXPECT_NE(face, nullptr);
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);
  EXPECT_NE(GetSysColorBrush(COLOR_WINDOW), face);
}

TEST(WindowTest, DesktopAndBadHandles) {
  HWND desktop = GetDesktopWindow();
  EXPECT_TRUE(IsWindow(desktop));
  RECT r;
  EXPECT_TRUE(GetWindowRect(desktop, &r));
  EXPECT_GT(r.right, 0);
  HWND bogus = CreateHost();
  ASSERT_NE(bogus, nullptr);
  DestroyWindow(bogus);
  EXPECT_FALSE(IsWindow(bogus));
  EXPECT_EQ(SendMessageW(bogus, WM_SETTEXT, 0, 0), 0);
  EXPECT_FALSE(DestroyWindow(bogus));
  EXPECT_EQ(GetWindowLongW(bogus, GWL_STYLE), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
