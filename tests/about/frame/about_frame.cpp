// Shows the About page in the system's property frame (OleCreatePropertyFrame) for a filter of
// the test's own, for a real display (scripts/about-frame-shot drives it under xvfb-run).
//
// The page's class is registered in this process only. Once the frame shows, a watching thread
// prints "LINK x y" (the link's centre on the screen) and "FRAME title"; the driver takes its
// screenshot, clicks the link and presses F1. When both the link's ShellExecuteA and the help's
// have been recorded (or after 60 s), the watcher prints every recorded call and closes the
// frame. Exit code 0 when both calls were seen with the expected addresses.
#include <windows.h>
#include <objbase.h>
#include <olectl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "about/about_page.h"
#include "about/about_resource.h"
#include "about/about_texts.h"
#include "framework/class_factory.h"
#include "framework/module_state.h"
#include "framework/product_ids.h"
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
  for (int i = 0; i < 600 && frame == nullptr; i++) {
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
  printf("FRAME %ld %ld %ld %ld\nLINK %ld %ld\n", f.left, f.top, f.right, f.bottom, (r.left + r.right) / 2,
         (r.top + r.bottom) / 2);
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

}  // namespace

int main() {
  g_hInst = GetModuleHandleA(nullptr);
  CoInitialize(nullptr);
  lvp_test::StartRecording();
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
  IUnknown* object = filter.Unknown();
  CLSID page = CLSID_XMVLiveProcAboutPage;
  int result = 1;
  std::thread watcher(Watch, &result);
  HRESULT hr = OleCreatePropertyFrame(nullptr, 40, 40, reinterpret_cast<LPCOLESTR>(u"Ostrel Video Live Processor"), 1,
                                      &object, 1, &page, 0, 0, nullptr);
  watcher.join();
  printf("OleCreatePropertyFrame 0x%08lx\n", (unsigned long)hr);
  CoRevokeClassObject(cookie);
  factory->Release();
  CoUninitialize();
  return SUCCEEDED(hr) ? result : 3;
}
