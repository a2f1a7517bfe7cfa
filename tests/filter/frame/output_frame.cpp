// The Output page in the system's property frame (OleCreatePropertyFrame) on the registered
// filter in the system's filter graph, for a real display (scripts/output-frame-shot drives it
// under xvfb-run).
//
// A push source of the test's own sends YUY2 640x480 at 25 fps into the registered filter, whose
// output is connected to the system's Null Renderer with plain Connect. The first frame shows the
// filter's pages; once the Output page is up, a watching thread types I420, 1280, 720 and
// 30000/1001 into it and prints where the controls and the page's Set button are ("RECT id left
// top width height", "SET x y") and "SHOT1"; the driver takes a screenshot and clicks Set, which
// applies the page. The graph must then show the renderer reconnected to I420 1280x720, and the
// frame is closed. A second frame opens
// on the reconfigured filter and prints "SHOT2"; after the driver's second screenshot (the file
// named by the first argument appears) it is closed. Exit code 0 when the page applied the
// values, the graph reconnected, and the filter reports the configuration by name.
#include <windows.h>
#include <objbase.h>
#include <olectl.h>
#include <strmif.h>
#include <uuids.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "base/product_identity.h"
#include "convert/video_format.h"
#include "filter/output_page_resource.h"
#include "framework/module_state.h"
#include "framework/product_interfaces.h"
#include "tests/support/media_type_builders.h"
#include "tests/support/test_filters.h"

namespace {

// The system's Null Renderer, whose identifier the compiler's headers lack.
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

struct Shared {
  IPin* rendererIn = nullptr;
  std::string doneFile;
  bool applied = false;
  bool reconnected = false;
};

HWND g_found = nullptr;
int g_wanted = 0;

BOOL CALLBACK FindControl(HWND hwnd, LPARAM) {
  if (GetDlgCtrlID(hwnd) == g_wanted) {
    g_found = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND FindIn(HWND frame, int id) {
  g_found = nullptr;
  g_wanted = id;
  EnumChildWindows(frame, FindControl, 0);
  return g_found;
}

// The frame's button whose text is text (mnemonic ampersands ignored).
HWND g_button = nullptr;
const char* g_buttonText = nullptr;
BOOL CALLBACK FindButton(HWND hwnd, LPARAM) {
  char name[32] = {0}, text[64] = {0}, bare[64] = {0};
  GetClassNameA(hwnd, name, sizeof name);
  GetWindowTextA(hwnd, text, sizeof text);
  for (size_t i = 0, j = 0; text[i] != 0 && j + 1 < sizeof bare; ++i)
    if (text[i] != '&') bare[j++] = text[i];
  if (lstrcmpiA(name, "Button") == 0 && strcmp(bare, g_buttonText) == 0) {
    g_button = hwnd;
    return FALSE;
  }
  return TRUE;
}

bool IsHd(IPin* pin) {
  AM_MEDIA_TYPE mt = {};
  if (pin->ConnectionMediaType(&mt) != S_OK) return false;
  const BITMAPINFOHEADER* header = GetBitmapHeader(&mt);
  const bool hd = IsEqualGUID(MEDIASUBTYPE_I420, mt.subtype) && header != nullptr && header->biWidth == 1280 &&
                  header->biHeight == 720;
  FreeMediaType(mt);
  return hd;
}

void PrintConnection(const char* what, IPin* pin) {
  AM_MEDIA_TYPE mt = {};
  if (pin->ConnectionMediaType(&mt) != S_OK) {
    printf("%s not connected\n", what);
    return;
  }
  const BITMAPINFOHEADER* header = GetBitmapHeader(&mt);
  printf("%s %s %ldx%ld\n", what, GetFormatName(GetFormatIdFromMediaType(&mt)), header ? (long)header->biWidth : 0L,
         header ? (long)header->biHeight : 0L);
  FreeMediaType(mt);
}

HWND WaitForFrame() {
  HWND frame = nullptr;
  // A loaded machine can take a minute or more to show a fresh prefix's first window.
  for (int i = 0; i < 1200 && frame == nullptr; i++) {
    frame = FindWindowA(nullptr, "Properties for Ostrel Video Live Processor");
    if (frame == nullptr) Sleep(100);
  }
  return frame;
}

HWND WaitForPage(HWND frame) {
  HWND format = nullptr;
  for (int i = 0; i < 100 && format == nullptr; i++) {
    format = FindIn(frame, IDC_OUTPUT_FORMAT);
    if (format == nullptr) Sleep(100);
  }
  return format != nullptr ? GetParent(format) : nullptr;
}

void PrintControls(HWND page) {
  for (int id : {IDC_OUTPUT_FORMAT, IDC_OUTPUT_WIDTH, IDC_OUTPUT_HEIGHT, IDC_OUTPUT_RATE, IDC_OUTPUT_STATE}) {
    RECT c = {0, 0, 0, 0};
    GetWindowRect(GetDlgItem(page, id), &c);
    printf("RECT %d %ld %ld %ld %ld\n", id, c.left, c.top, c.right - c.left, c.bottom - c.top);
  }
  char text[160] = {0};
  GetDlgItemTextA(page, IDC_OUTPUT_STATE, text, sizeof text);
  printf("STATE %s\n", text);
  GetDlgItemTextA(page, IDC_OUTPUT_MESSAGE, text, sizeof text);
  printf("MESSAGE %s\n", text);
}

HWND Button(HWND frame, const char* text) {
  g_button = nullptr;
  g_buttonText = text;
  EnumChildWindows(frame, FindButton, 0);
  return g_button;
}

// The first frame: the values typed as a user types them, then the user's click on Set (by the
// driver, at the printed place), which applies the page.
void Type(Shared* shared) {
  HWND frame = WaitForFrame();
  HWND page = frame ? WaitForPage(frame) : nullptr;
  if (page == nullptr) {
    printf("%s\n", frame ? "NOPAGE" : "NOFRAME");
    fflush(stdout);
    if (frame) PostMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  HWND format = GetDlgItem(page, IDC_OUTPUT_FORMAT);
  const LRESULT at = SendMessageA(format, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "I420");
  SendMessageA(format, CB_SETCURSEL, (WPARAM)at, 0);
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_OUTPUT_FORMAT, CBN_SELCHANGE), (LPARAM)format);
  SetDlgItemTextA(page, IDC_OUTPUT_WIDTH, "1280");
  SetDlgItemTextA(page, IDC_OUTPUT_HEIGHT, "720");
  SetDlgItemTextA(page, IDC_OUTPUT_RATE, "30000/1001");
  PrintControls(page);
  HWND apply = Button(frame, "Apply");
  // Windows enables Apply once a page reports a change; Wine's frame leaves it disabled and
  // applies no page on OK: the page's own Set button applies it.
  printf("APPLY %s\n", apply == nullptr ? "missing" : IsWindowEnabled(apply) ? "enabled" : "disabled");
  RECT r = {0, 0, 0, 0};
  GetWindowRect(GetDlgItem(page, IDC_OUTPUT_SET), &r);
  printf("SET %ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  printf("SHOT1\n");
  fflush(stdout);
  // The driver's click on Set applies the page; the graph reconnects the renderer.
  for (int i = 0; i < 600 && !IsHd(shared->rendererIn); i++) Sleep(100);
  shared->applied = true;
  shared->reconnected = IsHd(shared->rendererIn);
  PrintConnection("RENDERER", shared->rendererIn);
  fflush(stdout);
  PostMessageA(frame, WM_COMMAND, IDCANCEL, 0);
}

// The second frame: the page as it opens on the reconnected filter.
void Show(Shared* shared) {
  HWND frame = WaitForFrame();
  HWND page = frame ? WaitForPage(frame) : nullptr;
  if (page == nullptr) {
    printf("%s\n", frame ? "NOPAGE" : "NOFRAME");
    fflush(stdout);
    if (frame) PostMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  PrintControls(page);
  printf("SHOT2\n");
  fflush(stdout);
  for (int i = 0; i < 600 && GetFileAttributesA(shared->doneFile.c_str()) == INVALID_FILE_ATTRIBUTES; i++) Sleep(100);
  PostMessageA(frame, WM_COMMAND, IDCANCEL, 0);
}

HRESULT ShowFrame(IUnknown* object, const CAUUID& pages, void (*watch)(Shared*), Shared* shared) {
  std::thread watcher(watch, shared);
  HRESULT hr = OleCreatePropertyFrame(nullptr, 40, 40, L"Ostrel Video Live Processor", 1, &object, pages.cElems,
                                      pages.pElems, 0, 0, nullptr);
  watcher.join();
  printf("OleCreatePropertyFrame 0x%08lx\n", (unsigned long)hr);
  fflush(stdout);
  return hr;
}

template <class T>
T* Create(REFCLSID clsid, REFIID iid) {
  T* p = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&p));
  if (FAILED(hr)) printf("CoCreateInstance 0x%08lx\n", (unsigned long)hr);
  return p;
}

IPin* Pin(IBaseFilter* filter, PIN_DIRECTION wanted) {
  IEnumPins* pins = nullptr;
  IPin* found = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  IPin* pin = nullptr;
  while (found == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == wanted)
      found = pin;
    else
      pin->Release();
  }
  pins->Release();
  return found;
}

std::string TextOf(BSTR text) {
  std::string out;
  for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i) out.push_back((char)text[i]);
  return out;
}

int Run(const char* doneFile) {
  IGraphBuilder* graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
  IBaseFilter* filter = Create<IBaseFilter>(CLSID_XMVLiveProc, IID_IBaseFilter);
  IBaseFilter* renderer = Create<IBaseFilter>(kNullRenderer, IID_IBaseFilter);
  if (graph == nullptr || filter == nullptr || renderer == nullptr) return 2;
  lvp_test::SourceConfig config;
  config.type = lvp_test::MakeVideoType(FMT_YUY2, 640, 480);
  reinterpret_cast<VIDEOINFOHEADER*>(config.type.Format())->AvgTimePerFrame = 400000;
  config.image = {FMT_YUY2, 640, 480};
  lvp_test::CTestPushSource* source = lvp_test::CTestPushSource::Create(config);
  graph->AddFilter(source, L"Source");
  graph->AddFilter(filter, L"Ostrel Video Live Processor");
  graph->AddFilter(renderer, L"Null Renderer");
  IPin* filterIn = Pin(filter, PINDIR_INPUT);
  IPin* filterOut = Pin(filter, PINDIR_OUTPUT);
  Shared shared;
  shared.rendererIn = Pin(renderer, PINDIR_INPUT);
  shared.doneFile = doneFile;
  HRESULT hr = graph->ConnectDirect(source->OutputPin(), filterIn, nullptr);
  printf("ConnectDirect source 0x%08lx\n", (unsigned long)hr);
  hr = graph->Connect(filterOut, shared.rendererIn);
  printf("Connect renderer 0x%08lx\n", (unsigned long)hr);
  PrintConnection("BEFORE", shared.rendererIn);
  fflush(stdout);

  ISpecifyPropertyPages* specify = nullptr;
  CAUUID pages = {0, nullptr};
  filter->QueryInterface(IID_ISpecifyPropertyPages, (void**)&specify);
  if (specify != nullptr) specify->GetPages(&pages);
  IUnknown* object = filter;
  HRESULT first = ShowFrame(object, pages, Type, &shared);
  hr = ShowFrame(object, pages, Show, &shared);
  if (FAILED(first)) hr = first;

  // The configuration the page applied, as a script reads it.
  IXMVLiveProcOutput* output = nullptr;
  std::string format, rate;
  LONG width = 0, height = 0;
  if (SUCCEEDED(filter->QueryInterface(IID_IXMVLiveProcOutput, (void**)&output))) {
    BSTR text = nullptr;
    output->get_Format(&text);
    format = TextOf(text);
    SysFreeString(text);
    text = nullptr;
    output->get_FrameRate(&text);
    rate = TextOf(text);
    SysFreeString(text);
    output->get_Width(&width);
    output->get_Height(&height);
    output->Release();
  }
  printf("CONFIG %s %ldx%ld at %s\n", format.c_str(), (long)width, (long)height, rate.c_str());
  const bool ok = SUCCEEDED(hr) && shared.applied && shared.reconnected && format == "I420" && width == 1280 &&
                  height == 720 && rate == "30000/1001";
  printf("%s\n", ok ? "PASS" : "FAIL");
  fflush(stdout);

  CoTaskMemFree(pages.pElems);
  if (specify) specify->Release();
  graph->Disconnect(filterOut);
  graph->Disconnect(shared.rendererIn);
  graph->Disconnect(filterIn);
  graph->Disconnect(source->OutputPin());
  filterIn->Release();
  filterOut->Release();
  shared.rendererIn->Release();
  graph->Release();
  renderer->Release();
  filter->Release();
  source->Release();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  g_hInst = GetModuleHandleA(nullptr);
  CoInitialize(nullptr);
  const int result = Run(argc > 1 ? argv[1] : "output-frame.done");
  CoUninitialize();
  return result;
}
