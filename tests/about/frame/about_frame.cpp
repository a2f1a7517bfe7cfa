// Shows the About page in the system's property frame (OleCreatePropertyFrame), for a real
// display (scripts/about-frame-shot drives it under xvfb-run).
//
// Without arguments the frame shows a filter of the test's own, and the page's class is
// registered in this process only. With --registered it shows the registered filter
// (CoCreateInstance of its class) with the pages its ISpecifyPropertyPages names, all served by
// the registered module, and the watcher chooses the About page's tab. Once the frame shows, a watching thread
// prints "LINK x y" (the link's centre on the screen) and "FRAME title"; the driver takes its
// screenshot, clicks the link and presses F1. When both the link's ShellExecuteA and the help's
// have been recorded (or after 60 s), the watcher prints every recorded call and closes the
// frame. Exit code 0 when both calls were seen with the expected addresses.
#include <windows.h>
#include <objbase.h>
#include <olectl.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include "about/about_page.h"
#include "about/about_resource.h"
#include "about/about_texts.h"
#include "framework/class_factory.h"
#include "framework/module_state.h"
#include "base/product_identity.h"
#include "tests/about/recorder.h"
#include "tests/about/test_objects.h"

namespace {

const CFactoryTemplate kTemplates[] = {
    {reinterpret_cast<const WCHAR*>(u"About Ostrel Video Live Processor"), &CLSID_XMVLiveProcAboutPage, CAboutProperties::CreateInstance, nullptr,
     nullptr},
};

const char kLink[] = XR_PRODUCT_SITE_ROOT
    "?utm_source=XMSDK&utm_medium=about_dialog&utm_campaign=Ostrel-Video-Live-Processor"
    "&SrcOrigin=Ostrel-Video-Live-Processor";
const char kOnlineHelp[] = XR_ONLINE_HELP_ROOT "v23/multimedia/filters/Ostrel-Video-Live-Processor.html";

HWND g_link = nullptr;
HWND g_tabs = nullptr;
// The About page's place among the pages the frame shows.
int g_aboutTab = 0;

BOOL CALLBACK FindTabs(HWND hwnd, LPARAM) {
  char name[64] = {0};
  GetClassNameA(hwnd, name, sizeof name);
  if (lstrcmpiA(name, "SysTabControl32") == 0) {
    g_tabs = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindLink(HWND hwnd, LPARAM) {
  if (GetDlgCtrlID(hwnd) == IDC_ABOUT_LINK) {
    g_link = hwnd;
    return FALSE;
  }
  return TRUE;
}

bool Seen(const char* address) {
  for (const lvp_test::ShellCall& c : lvp_test::ShellCalls())
    if (c.file == address) return true;
  return false;
}

void Watch(int* result) {
  HWND frame = nullptr;
  // A loaded machine can take a minute or more to show a fresh prefix's first window.
  for (int i = 0; i < 1200 && frame == nullptr; i++) {
    frame = FindWindowA(nullptr, "Properties for Ostrel Video Live Processor");
    if (frame == nullptr) Sleep(100);
  }
  if (frame == nullptr) {
    printf("NOFRAME\n");
    fflush(stdout);
    return;
  }
  for (int i = 0; i < 100 && g_link == nullptr; i++) {
    EnumChildWindows(frame, FindLink, 0);
    if (g_link == nullptr) Sleep(100);
    // The filter's first page is its Output page: the About page is shown by choosing its tab,
    // as a user does (the tab control tells the frame of the change).
    if (g_link == nullptr && i == 20 && g_aboutTab > 0) {
      g_tabs = nullptr;
      EnumChildWindows(frame, FindTabs, 0);
      if (g_tabs != nullptr) SendMessageA(g_tabs, TCM_SETCURFOCUS, (WPARAM)g_aboutTab, 0);
      printf("TAB %d\n", g_aboutTab);
    }
  }
  RECT r = {0, 0, 0, 0};
  if (g_link) GetWindowRect(g_link, &r);
  // The windows between the link and the frame, for the record.
  for (HWND w = g_link ? GetParent(g_link) : nullptr; w != nullptr; w = GetParent(w)) {
    char name[64] = {0};
    GetClassNameA(w, name, sizeof name);
    printf("PARENT %p %s%s\n", (void*)w, name, w == frame ? " (frame)" : "");
  }
  RECT f;
  GetWindowRect(frame, &f);
  printf("FRAME %ld %ld %ld %ld\n", f.left, f.top, f.right, f.bottom);
  // Where the page's controls are on the screen, for the screenshot's checks.
  HWND page = g_link ? GetParent(g_link) : nullptr;
  for (int id : {IDC_ABOUT_ICON, IDC_ABOUT_NAME, IDC_ABOUT_NOTICE, IDC_ABOUT_LINK}) {
    RECT c = {0, 0, 0, 0};
    if (page) GetWindowRect(GetDlgItem(page, id), &c);
    printf("RECT %d %ld %ld %ld %ld\n", id, c.left, c.top, c.right - c.left, c.bottom - c.top);
  }
  printf("LINK %ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  fflush(stdout);
  for (int i = 0; i < 600 && !(Seen(kLink) && Seen(kOnlineHelp)); i++) Sleep(100);
  for (const lvp_test::ShellCall& c : lvp_test::ShellCalls())
    printf("SHELLEXECUTE verb=%s file=%s show=%d\n", c.verb.c_str(), c.file.c_str(), c.show);
  for (const lvp_test::BoxCall& b : lvp_test::MessageBoxes())
    printf("MESSAGEBOX caption=%s text=%s\n", b.caption.c_str(), b.text.c_str());
  *result = Seen(kLink) && Seen(kOnlineHelp) ? 0 : 1;
  printf("%s\n", *result == 0 ? "PASS" : "FAIL");
  fflush(stdout);
  PostMessageA(frame, WM_COMMAND, IDCANCEL, 0);
}

int ShowFrame(IUnknown* object, ULONG pageCount, CLSID* pages) {
  int result = 1;
  std::thread watcher(Watch, &result);
  HRESULT hr = OleCreatePropertyFrame(nullptr, 40, 40, reinterpret_cast<LPCOLESTR>(u"Ostrel Video Live Processor"), 1,
                                      &object, pageCount, pages, 0, 0, nullptr);
  watcher.join();
  printf("OleCreatePropertyFrame 0x%08lx\n", (unsigned long)hr);
  return SUCCEEDED(hr) ? result : 3;
}

// The registered module's filter and pages.
int ShowRegistered() {
  IUnknown* filter = nullptr;
  ISpecifyPropertyPages* specify = nullptr;
  CAUUID pages = {0, nullptr};
  if (FAILED(CoCreateInstance(CLSID_XMVLiveProc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&filter)) ||
      FAILED(filter->QueryInterface(IID_ISpecifyPropertyPages, (void**)&specify)) ||
      FAILED(specify->GetPages(&pages))) {
    printf("NOFILTER\n");
    if (specify) specify->Release();
    if (filter) filter->Release();
    return 2;
  }
  // The page lives in the filter's module: its calls are the ones to record.
  HMODULE server = nullptr;
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         *reinterpret_cast<LPCSTR*>(filter), &server))
    lvp_test::RecordCallsOf(server);
  for (ULONG i = 0; i < pages.cElems; i++)
    if (IsEqualGUID(pages.pElems[i], CLSID_XMVLiveProcAboutPage)) g_aboutTab = (int)i;
  int result = ShowFrame(filter, pages.cElems, pages.pElems);
  CoTaskMemFree(pages.pElems);
  specify->Release();
  filter->Release();
  return result;
}

// A filter of the test's own, with the page's class registered in this process.
int ShowOwn() {
  IClassFactory* factory = nullptr;
  DWORD cookie = 0;
  if (FAILED(CClassFactory::GetClassObject(kTemplates, 1, CLSID_XMVLiveProcAboutPage, IID_IClassFactory,
                                           (void**)&factory)) ||
      FAILED(CoRegisterClassObject(CLSID_XMVLiveProcAboutPage, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                   &cookie))) {
    printf("NOCLASS\n");
    return 2;
  }
  lvp_test::TestFilter filter({});
  CLSID page = CLSID_XMVLiveProcAboutPage;
  int result = ShowFrame(filter.Unknown(), 1, &page);
  CoRevokeClassObject(cookie);
  factory->Release();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  g_hInst = GetModuleHandleA(nullptr);
  CoInitialize(nullptr);
  lvp_test::StartRecording();
  int result = (argc > 1 && strcmp(argv[1], "--registered") == 0) ? ShowRegistered() : ShowOwn();
  CoUninitialize();
  return result;
}
