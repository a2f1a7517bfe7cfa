// The About page in a property frame of the test's own: connection, display name, controls,
// the link, colours, help on F1 and the frame-wide help hook.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "about/about_page.h"
#include "about/about_resource.h"
#include "about/about_texts.h"
#include "framework/module_state.h"
#include "tests/about/recorder.h"
#include "tests/about/test_objects.h"

namespace {

using lvp_test::PlainObject;
using lvp_test::TestFilter;
using lvp_test::TestPageSite;

const char kFilterName[] = "Ostrel Video Live Processor";
const char kFilterLink[] =
    XR_PRODUCT_SITE_ROOT
    "?utm_source=XMSDK&utm_medium=about_dialog&utm_campaign=Ostrel-Video-Live-Processor"
    "&SrcOrigin=Ostrel-Video-Live-Processor";

std::string Text(HWND dialog, int id) {
  char text[MAX_PATH] = {0};
  GetDlgItemTextA(dialog, id, text, MAX_PATH);
  return text;
}

std::string Narrow(LPCOLESTR text) {
  std::string out;
  for (; text && *text; text++) out.push_back((char)*text);
  return out;
}

// A page made by its creation function, with the frame the property sheet would give it.
class AboutPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hInst = GetModuleHandleA(nullptr);
    lvp_test::StartRecording();
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ostrel\\DShow\\Help");
    frame_ = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"#32770"), reinterpret_cast<LPCWSTR>(u"Properties"),
                             WS_POPUP, 50, 40, 420, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frame_, nullptr);
    framePreviousProc_ = GetWindowLongPtrA(frame_, GWLP_WNDPROC);
    page_ = NewPage();
    ASSERT_NE(page_, nullptr);
  }

  void TearDown() override {
    if (page_) page_->Release();
    if (frame_) DestroyWindow(frame_);
  }

  IPropertyPage* NewPage() {
    HRESULT hr = S_OK;
    CUnknown* object = CAboutProperties::CreateInstance(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    if (object == nullptr) return nullptr;
    IPropertyPage* page = nullptr;
    object->NonDelegatingQueryInterface(IID_IPropertyPage, (void**)&page);
    return page;
  }

  // Connects page to object and shows it in the frame; returns the page's dialog.
  HWND Activate(IPropertyPage* page, IUnknown* object) {
    EXPECT_EQ(page->SetObjects(1, &object), S_OK);
    RECT where = {10, 10, 400, 250};
    EXPECT_EQ(page->Activate(frame_, &where, FALSE), S_OK);
    HWND dialog = GetWindow(frame_, GW_CHILD);
    while (dialog && GetDlgItem(dialog, IDC_ABOUT_LINK) == nullptr) dialog = GetWindow(dialog, GW_HWNDNEXT);
    return dialog;
  }

  void Mouse(HWND dialog, HWND over, UINT message) {
    SendMessageA(dialog, WM_SETCURSOR, (WPARAM)over, MAKELPARAM(HTCLIENT, message));
  }

  HWND frame_ = nullptr;
  LONG_PTR framePreviousProc_ = 0;
  IPropertyPage* page_ = nullptr;
};

TEST_F(AboutPageTest, ConnectedToTheFilterItShowsItsDisplayName) {
  TestFilter filter({});
  HWND dialog = Activate(page_, filter.Unknown());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetParent(dialog), frame_);
  EXPECT_TRUE(IsWindowVisible(dialog) || (GetWindowLongA(dialog, GWL_STYLE) & WS_VISIBLE));
  EXPECT_EQ(Text(dialog, IDC_ABOUT_NAME), kFilterName);
  EXPECT_EQ(Text(dialog, IDC_ABOUT_NOTICE), XR_ABOUT_NOTICE_LINE);
  EXPECT_EQ(Text(dialog, IDC_ABOUT_LINK), XR_ABOUT_LINK_TEXT);
  // The page let go of the filter once it knew its name.
  EXPECT_EQ(filter.References(), 1);
  HWND link = GetDlgItem(dialog, IDC_ABOUT_LINK);
  Mouse(dialog, link, WM_LBUTTONDOWN);
  Mouse(dialog, link, WM_LBUTTONUP);
  std::vector<lvp_test::ShellCall> calls = lvp_test::ShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hwnd, nullptr);
  EXPECT_EQ(calls[0].verb, "open");
  EXPECT_EQ(calls[0].file, kFilterLink);
  EXPECT_EQ(calls[0].parameters, "");
  EXPECT_EQ(calls[0].directory, "");
  EXPECT_EQ(calls[0].show, SW_SHOW);
  EXPECT_EQ(page_->Deactivate(), S_OK);
  EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(AboutPageTest, AnObjectThatIsNoFilterGetsTheDefaultName) {
  PlainObject object;
  HWND dialog = Activate(page_, &object);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(dialog, IDC_ABOUT_NAME), XR_DEFAULT_COMPONENT_NAME);
  HWND link = GetDlgItem(dialog, IDC_ABOUT_LINK);
  Mouse(dialog, link, WM_LBUTTONDOWN);
  Mouse(dialog, link, WM_LBUTTONUP);
  ASSERT_EQ(lvp_test::ShellCalls().size(), 1u);
  EXPECT_EQ(lvp_test::ShellCalls()[0].file, XR_PRODUCT_SITE_ROOT
            "?utm_source=XMSDK&utm_medium=about_dialog&utm_campaign=Ostrel-Multimedia-Component"
            "&SrcOrigin=Ostrel-Multimedia-Component");
  page_->Deactivate();
}

TEST_F(AboutPageTest, TheTemplatesControlsInDialogUnits) {
  TestFilter filter({});
  HWND dialog = Activate(page_, filter.Unknown());
  ASSERT_NE(dialog, nullptr);
  struct Control {
    int id;
    RECT units;  // x, y, width, height
    DWORD exStyle;
  };
  const Control controls[] = {
      {IDC_ABOUT_ICON, {80, 6, 20, 20}, 0},
      {IDC_ABOUT_NAME, {1, 27, 174, 11}, 0},
      {IDC_ABOUT_NOTICE, {11, 37, 155, 11}, 0},
      {IDC_ABOUT_LINK, {47, 81, 83, 12}, WS_EX_TRANSPARENT | WS_EX_STATICEDGE},
  };
  RECT origin;
  GetWindowRect(dialog, &origin);
  for (const Control& c : controls) {
    SCOPED_TRACE(c.id);
    HWND control = GetDlgItem(dialog, c.id);
    ASSERT_NE(control, nullptr);
    RECT expected = c.units;
    MapDialogRect(dialog, &expected);
    RECT r;
    GetWindowRect(control, &r);
    EXPECT_EQ(r.left - origin.left, expected.left);
    EXPECT_EQ(r.top - origin.top, expected.top);
    if (c.id != IDC_ABOUT_ICON) {  // an icon static takes its icon's size
      EXPECT_EQ(r.right - r.left, expected.right);
      EXPECT_EQ(r.bottom - r.top, expected.bottom);
    }
    DWORD style = (DWORD)GetWindowLongA(control, GWL_STYLE);
    EXPECT_TRUE(style & SS_NOTIFY);
    EXPECT_EQ(style & SS_TYPEMASK, c.id == IDC_ABOUT_ICON ? (DWORD)SS_ICON : (DWORD)SS_CENTER);
    EXPECT_EQ((DWORD)GetWindowLongA(control, GWL_EXSTYLE) & (WS_EX_TRANSPARENT | WS_EX_STATICEDGE), c.exStyle);
  }
  EXPECT_TRUE(GetWindowLongA(GetDlgItem(dialog, IDC_ABOUT_NAME), GWL_STYLE) & WS_GROUP);
  EXPECT_NE(SendDlgItemMessageA(dialog, IDC_ABOUT_ICON, STM_GETICON, 0, 0), 0);
  // The fifth control: the second notice line, with no id of its own.
  HWND second = GetWindow(GetDlgItem(dialog, IDC_ABOUT_NOTICE), GW_HWNDNEXT);
  char text[64] = {0};
  GetWindowTextA(second, text, 64);
  EXPECT_STREQ(text, XR_ABOUT_SECOND_LINE);
  DWORD dialogStyle = (DWORD)GetWindowLongA(dialog, GWL_STYLE);
  EXPECT_EQ(dialogStyle & (WS_CHILD | DS_CONTROL | DS_SETFONT), (DWORD)(WS_CHILD | DS_CONTROL | DS_SETFONT));
  page_->Deactivate();
}

TEST_F(AboutPageTest, PageInfoHasTheTitleSizeAndHelpFile) {
  TestFilter filter({});
  IUnknown* object = filter.Unknown();
  ASSERT_EQ(page_->SetObjects(1, &object), S_OK);
  PROPPAGEINFO info;
  memset(&info, 0xCC, sizeof info);
  ASSERT_EQ(page_->GetPageInfo(&info), S_OK);
  EXPECT_EQ(info.cb, sizeof(PROPPAGEINFO));
  EXPECT_EQ(Narrow(info.pszTitle), "About");
  EXPECT_EQ(Narrow(info.pszHelpFile), "OstrelVideoLiveProcessor.htm");
  EXPECT_EQ(info.pszDocString, nullptr);
  EXPECT_EQ(info.dwHelpContext, 0u);
  // The dialog's own size, measured on a made dialog.
  HWND dialog = Activate(page_, filter.Unknown());
  RECT size = {0, 0, 177, 99};
  MapDialogRect(dialog, &size);
  EXPECT_EQ(info.size.cx, size.right);
  EXPECT_EQ(info.size.cy, size.bottom);
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszHelpFile);
  page_->Deactivate();
}

// A property frame asks for the page information before it gives the page its objects: the help
// file is the page's own from the start, and the connected filter's once there is one.
TEST_F(AboutPageTest, HelpFileBeforeAndAfterTheObjects) {
  struct HelpFileCase {
    const char* label;
    const char16_t* pageOf;       // the filter the page is made for, or null
    const char16_t* connectedTo;  // the display name of the filter it is given, or null
    const char* expected;
  };
  const HelpFileCase kCases[] = {
      {"UnnamedPage", nullptr, nullptr, "OstrelMultimediaComponent.htm"},
      {"FilterPage", u"Ostrel Video Live Processor", nullptr, "OstrelVideoLiveProcessor.htm"},
      {"FilterPageConnected", u"Ostrel Video Live Processor", u"Ostrel Gray (Mixer)", "OstrelGrayMixer.htm"},
      {"UnnamedPageConnected", nullptr, u"Ostrel Video Live Processor", "OstrelVideoLiveProcessor.htm"},
  };
  for (const HelpFileCase& c : kCases) {
    SCOPED_TRACE(c.label);
    HRESULT hr = E_FAIL;
    CUnknown* object = CAboutProperties::CreateInstance(nullptr, &hr, reinterpret_cast<LPCWSTR>(c.pageOf));
    ASSERT_NE(object, nullptr);
    IPropertyPage* page = nullptr;
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IPropertyPage, (void**)&page), S_OK);
    TestFilter::Options options;
    if (c.connectedTo != nullptr) options.displayName = c.connectedTo;
    TestFilter filter(options);
    IUnknown* connected = filter.Unknown();
    if (c.connectedTo != nullptr) ASSERT_EQ(page->SetObjects(1, &connected), S_OK);
    PROPPAGEINFO info;
    memset(&info, 0, sizeof info);
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(Narrow(info.pszHelpFile), c.expected);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    if (c.connectedTo != nullptr) page->SetObjects(0, nullptr);
    page->Release();
  }
}

TEST_F(AboutPageTest, PageInfoOfAModuleWithoutTheDialogHasTheDefaultSize) {
  HMODULE other = lvp_test::LoadHtmlHelpRecorder();
  ASSERT_NE(other, nullptr);
  g_hInst = other;
  PROPPAGEINFO info;
  HRESULT hr = page_->GetPageInfo(&info);
  g_hInst = GetModuleHandleA(nullptr);
  FreeLibrary(other);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(info.size.cx, 340);
  EXPECT_EQ(info.size.cy, 150);
  ASSERT_NE(info.pszTitle, nullptr);
  EXPECT_EQ(Narrow(info.pszTitle), "");
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszHelpFile);
}

TEST_F(AboutPageTest, LinkOpensOnlyOnPressAndReleaseOverIt) {
  TestFilter filter({});
  HWND dialog = Activate(page_, filter.Unknown());
  HWND link = GetDlgItem(dialog, IDC_ABOUT_LINK);
  HWND name = GetDlgItem(dialog, IDC_ABOUT_NAME);
  Mouse(dialog, link, WM_LBUTTONDOWN);
  Mouse(dialog, name, WM_MOUSEMOVE);
  Mouse(dialog, name, WM_LBUTTONUP);
  Mouse(dialog, link, WM_LBUTTONUP);
  EXPECT_TRUE(lvp_test::ShellCalls().empty());
  Mouse(dialog, name, WM_LBUTTONDOWN);
  Mouse(dialog, link, WM_LBUTTONUP);
  EXPECT_TRUE(lvp_test::ShellCalls().empty());
  Mouse(dialog, link, WM_LBUTTONDOWN);
  Mouse(dialog, link, WM_MOUSEMOVE);
  Mouse(dialog, link, WM_LBUTTONUP);
  EXPECT_EQ(lvp_test::ShellCalls().size(), 1u);
  // The press is used up by the release.
  Mouse(dialog, link, WM_LBUTTONUP);
  EXPECT_EQ(lvp_test::ShellCalls().size(), 1u);
  page_->Deactivate();
}

TEST_F(AboutPageTest, HandCursorOverTheLinkAndTheOldOneAfter) {
  TestFilter filter({});
  HWND dialog = Activate(page_, filter.Unknown());
  HWND link = GetDlgItem(dialog, IDC_ABOUT_LINK);
  ULONG_PTR classCursor = GetClassLongPtrA(link, GCLP_HCURSOR);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW), hand = LoadCursorA(nullptr, IDC_HAND);
  SetCursor(arrow);
  Mouse(dialog, link, WM_MOUSEMOVE);
  EXPECT_EQ(GetCursor(), hand);
  EXPECT_EQ(GetClassLongPtrA(link, GCLP_HCURSOR), 0u);
  Mouse(dialog, GetDlgItem(dialog, IDC_ABOUT_NAME), WM_MOUSEMOVE);
  EXPECT_EQ(GetCursor(), arrow);
  SetClassLongPtrA(link, GCLP_HCURSOR, (LONG_PTR)classCursor);
  page_->Deactivate();
}

TEST_F(AboutPageTest, LinkTextIsBlueOnTheFaceColour) {
  TestFilter filter({});
  HWND dialog = Activate(page_, filter.Unknown());
  HWND link = GetDlgItem(dialog, IDC_ABOUT_LINK);
  HDC dc = GetDC(link);
  SetTextColor(dc, RGB(1, 1, 1));
  SetBkMode(dc, OPAQUE);
  EXPECT_EQ(SendMessageA(dialog, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)link), (LRESULT)GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 230));
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  // Other statics get the default handling's window text colour.
  SetTextColor(dc, RGB(1, 1, 1));
  SendMessageA(dialog, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)GetDlgItem(dialog, IDC_ABOUT_NAME));
  EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
  ReleaseDC(link, dc);
  page_->Deactivate();
}

TEST_F(AboutPageTest, F1OnThePageOpensTheOnlineHelp) {
  TestFilter filter({});
  HWND dialog = Activate(page_, filter.Unknown());
  HELPINFO info = {sizeof info, HELPINFO_WINDOW, IDC_ABOUT_NAME, GetDlgItem(dialog, IDC_ABOUT_NAME), 0, {0, 0}};
  SendMessageA(dialog, WM_HELP, 0, (LPARAM)&info);
  ASSERT_EQ(lvp_test::ShellCalls().size(), 1u);
  EXPECT_EQ(lvp_test::ShellCalls()[0].file,
            XR_ONLINE_HELP_ROOT "v23/multimedia/filters/Ostrel-Video-Live-Processor.html");
  EXPECT_TRUE(lvp_test::MessageBoxes().empty());
  page_->Deactivate();
}

TEST_F(AboutPageTest, F1WithoutAnyHelpSaysSo) {
  TestFilter filter({});
  HWND dialog = Activate(page_, filter.Unknown());
  lvp_test::SetShellExecuteResult(SE_ERR_NOASSOC);
  HELPINFO info = {sizeof info, HELPINFO_WINDOW, IDC_ABOUT_NAME, GetDlgItem(dialog, IDC_ABOUT_NAME), 0, {0, 0}};
  SendMessageA(dialog, WM_HELP, 0, (LPARAM)&info);
  std::vector<lvp_test::BoxCall> boxes = lvp_test::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].text, "Can't find help file.");
  EXPECT_EQ(boxes[0].caption, kFilterName);
  EXPECT_EQ(boxes[0].type, (UINT)MB_OK);
  // The sheet's Help button: the same lookup, no message of its own, and S_OK.
  EXPECT_EQ(page_->Help(nullptr), S_OK);
  EXPECT_EQ(lvp_test::MessageBoxes().size(), 1u);
  EXPECT_EQ(lvp_test::ShellCalls().size(), 2u);
  page_->Deactivate();
}

TEST_F(AboutPageTest, OneFrameHookForTwoPagesRemovedByTheFirstToGo) {
  TestFilter filter({});
  IPropertyPage* second = NewPage();
  ASSERT_NE(second, nullptr);
  LONG_PTR userData = GetWindowLongPtrA(frame_, GWLP_USERDATA);
  Activate(page_, filter.Unknown());
  LONG_PTR hooked = GetWindowLongPtrA(frame_, GWLP_WNDPROC);
  LONG_PTR block = GetWindowLongPtrA(frame_, GWLP_USERDATA);
  EXPECT_NE(hooked, framePreviousProc_);
  EXPECT_NE(block, userData);
  Activate(second, filter.Unknown());
  EXPECT_EQ(GetWindowLongPtrA(frame_, GWLP_WNDPROC), hooked);
  EXPECT_EQ(GetWindowLongPtrA(frame_, GWLP_USERDATA), block);

  // F1 anywhere in the frame: the frame's own help.
  HELPINFO info = {sizeof info, HELPINFO_WINDOW, 0, frame_, 0, {0, 0}};
  EXPECT_EQ(SendMessageA(frame_, WM_HELP, 0, (LPARAM)&info), 1);
  ASSERT_EQ(lvp_test::ShellCalls().size(), 1u);
  EXPECT_EQ(lvp_test::ShellCalls()[0].file,
            XR_ONLINE_HELP_ROOT "v23/multimedia/filters/Ostrel-Video-Live-Processor.html");
  // Other messages still reach the frame's own procedure.
  SetWindowTextA(frame_, "Renamed");
  char title[32];
  GetWindowTextA(frame_, title, 32);
  EXPECT_STREQ(title, "Renamed");

  EXPECT_EQ(page_->Deactivate(), S_OK);
  EXPECT_EQ(GetWindowLongPtrA(frame_, GWLP_WNDPROC), framePreviousProc_);
  EXPECT_EQ(GetWindowLongPtrA(frame_, GWLP_USERDATA), userData);
  SendMessageA(frame_, WM_HELP, 0, (LPARAM)&info);
  EXPECT_EQ(lvp_test::ShellCalls().size(), 1u);
  EXPECT_EQ(second->Deactivate(), S_OK);
  EXPECT_EQ(GetWindowLongPtrA(frame_, GWLP_WNDPROC), framePreviousProc_);
  second->Release();
}

// The system's frame may put a page dialog of its own between the frame and the page: F1 in the
// frame still finds the hook.
TEST_F(AboutPageTest, HookGoesOnTheTopLevelFrame) {
  HWND wrapper = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"#32770"), nullptr, WS_CHILD, 5, 25, 400, 260, frame_,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(wrapper, nullptr);
  LONG_PTR wrapperProc = GetWindowLongPtrA(wrapper, GWLP_WNDPROC);
  TestFilter filter({});
  IUnknown* object = filter.Unknown();
  ASSERT_EQ(page_->SetObjects(1, &object), S_OK);
  RECT where = {0, 0, 390, 250};
  ASSERT_EQ(page_->Activate(wrapper, &where, FALSE), S_OK);
  EXPECT_EQ(GetWindowLongPtrA(wrapper, GWLP_WNDPROC), wrapperProc);
  EXPECT_NE(GetWindowLongPtrA(frame_, GWLP_WNDPROC), framePreviousProc_);
  HELPINFO info = {sizeof info, HELPINFO_WINDOW, 0, frame_, 0, {0, 0}};
  SendMessageA(frame_, WM_HELP, 0, (LPARAM)&info);
  EXPECT_EQ(lvp_test::ShellCalls().size(), 1u);
  EXPECT_EQ(page_->Deactivate(), S_OK);
  EXPECT_EQ(GetWindowLongPtrA(frame_, GWLP_WNDPROC), framePreviousProc_);
}

TEST_F(AboutPageTest, ActivePageKeepsItsControlParentStyle) {
  TestFilter filter({});
  HWND dialog = Activate(page_, filter.Unknown());
  ASSERT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  SetWindowLongA(dialog, GWL_EXSTYLE, GetWindowLongA(dialog, GWL_EXSTYLE) & ~WS_EX_CONTROLPARENT);
  EXPECT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  page_->Deactivate();
}

TEST_F(AboutPageTest, PagePreconditions) {
  TestFilter filter({});
  RECT where = {0, 0, 100, 100};
  EXPECT_EQ(page_->Activate(frame_, &where, FALSE), E_UNEXPECTED);  // no object yet
  EXPECT_EQ(page_->Show(SW_SHOW), E_UNEXPECTED);
  EXPECT_EQ(page_->Deactivate(), E_UNEXPECTED);
  IUnknown* objects[2] = {filter.Unknown(), filter.Unknown()};
  EXPECT_EQ(page_->SetObjects(2, objects), E_UNEXPECTED);
  EXPECT_EQ(page_->SetObjects(1, nullptr), E_POINTER);
  HWND dialog = Activate(page_, filter.Unknown());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(page_->Activate(frame_, &where, FALSE), E_UNEXPECTED);  // already active
  EXPECT_EQ(page_->Show(SW_MINIMIZE), E_INVALIDARG);
  EXPECT_EQ(page_->Show(SW_HIDE), S_OK);
  EXPECT_FALSE(GetWindowLongA(dialog, GWL_STYLE) & WS_VISIBLE);
  RECT moved = {5, 6, 305, 206};
  EXPECT_EQ(page_->Move(&moved), S_OK);
  RECT r, frameRect;
  GetWindowRect(dialog, &r);
  GetClientRect(dialog, &frameRect);
  EXPECT_EQ(frameRect.right, 300);
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page_->Apply(), E_UNEXPECTED);  // no site
  TestPageSite site;
  EXPECT_EQ(page_->SetPageSite(&site), S_OK);
  EXPECT_EQ(page_->SetPageSite(&site), E_UNEXPECTED);
  EXPECT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page_->TranslateAccelerator(nullptr), E_NOTIMPL);
  EXPECT_EQ(page_->Deactivate(), S_OK);
  // The last release lets go of the site.
  EXPECT_EQ(site.References(), 2);
  page_->Release();
  page_ = nullptr;
  EXPECT_EQ(site.References(), 1);
}

TEST_F(AboutPageTest, EachPageCountsAsAnActiveObject) {
  LONG before = CBaseObject::ObjectsActive();
  IPropertyPage* another = NewPage();
  ASSERT_NE(another, nullptr);
  EXPECT_EQ(CBaseObject::ObjectsActive(), before + 1);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(another->QueryInterface(IID_IUnknown, (void**)&unknown), S_OK);
  unknown->Release();
  another->Release();
  EXPECT_EQ(CBaseObject::ObjectsActive(), before);
}

// Display names, in the order the page asks for them.
struct NameCase {
  const char* label;
  TestFilter::Options options;
  bool registerClass;
  const char* expected;
  HRESULT result;
};

const CLSID kTestClass = {0x6c1f0e47, 0x52a8, 0x4c55, {0x9e, 0x1d, 0x0b, 0x73, 0x1a, 0x2c, 0x44, 0x91}};

TestFilter::Options Named(bool displayName, HRESULT displayResult, HRESULT classResult, const char16_t* graph,
                          HRESULT infoResult) {
  TestFilter::Options o;
  o.answersDisplayName = displayName;
  o.displayName = u"Own Name";
  o.displayNameResult = displayResult;
  o.classId = kTestClass;
  o.classIdResult = classResult;
  o.graphName = graph;
  o.filterInfoResult = infoResult;
  return o;
}

class DisplayNameTest : public ::testing::TestWithParam<NameCase> {
 protected:
  void TearDown() override { RegDeleteKeyA(HKEY_CLASSES_ROOT, ClassKey().c_str()); }
  static std::string ClassKey() { return "CLSID\\{6C1F0E47-52A8-4C55-9E1D-0B731A2C4491}"; }
};

TEST_P(DisplayNameTest, FromTheFilterTheRegistryOrTheGraph) {
  const NameCase& c = GetParam();
  if (c.registerClass) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ClassKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, nullptr, 0, REG_SZ, (const BYTE*)"Registered Name", 16);
    RegCloseKey(key);
  }
  TestFilter filter(c.options);
  char name[MAX_PATH];
  EXPECT_EQ(XRCommon::GetFilterDisplayName(&filter, name, MAX_PATH), c.result);
  EXPECT_STREQ(name, c.expected);
  EXPECT_EQ(filter.References(), 1);
  EXPECT_TRUE(filter.GraphReleased());
}

const NameCase kDisplayNames[] = {
    {"OwnName", Named(true, S_OK, S_OK, u"In Graph", S_OK), true, "Own Name", S_OK},
    {"OwnNameFails", Named(true, E_FAIL, S_OK, u"In Graph", S_OK), true, "Registered Name", S_OK},
    {"ClassKey", Named(false, S_OK, S_OK, u"In Graph", S_OK), true, "Registered Name", S_OK},
    {"GraphName", Named(false, S_OK, S_OK, u"In Graph", S_OK), false, "In Graph", S_OK},
    {"NoClassId", Named(false, S_OK, E_NOTIMPL, u"In Graph", S_OK), true, "In Graph", S_OK},
    {"EmptyGraphName", Named(false, S_OK, S_OK, u"", S_OK), false, XR_DEFAULT_COMPONENT_NAME, S_FALSE},
    {"NoFilterInfo", Named(false, S_OK, S_OK, u"In Graph", E_FAIL), false, XR_DEFAULT_COMPONENT_NAME, S_FALSE},
};

INSTANTIATE_TEST_SUITE_P(Names, DisplayNameTest, ::testing::ValuesIn(kDisplayNames),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

}  // namespace
