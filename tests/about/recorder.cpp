#include "tests/about/recorder.h"

#ifdef _WIN32
#include <shellapi.h>

#include <cstring>
#include <mutex>
#else
#include "pl_user_record.h"
#endif

namespace lvp_test {

namespace {

const char kHtmlHelpControlKey[] = "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";

// Where the test libraries are: beside this program on Windows (the build's path is not one
// Wine programs see), where the build put them natively.
std::string TestLibrary(const char* windowsName, const char* nativePath) {
#ifdef _WIN32
  (void)nativePath;
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  return folder.substr(0, folder.find_last_of('\\') + 1) + windowsName;
#else
  (void)windowsName;
  return nativePath;
#endif
}

#ifndef LVP_HTMLHELP_RECORDER
#define LVP_HTMLHELP_RECORDER ""
#define LVP_HTMLHELP_EMPTY ""
#endif
std::string RecorderPath() { return TestLibrary("hh_recorder.dll", LVP_HTMLHELP_RECORDER); }

HMODULE LoadedRecorder() { return GetModuleHandleA(RecorderPath().c_str()); }

}  // namespace

HtmlHelpRecorderRegistration::HtmlHelpRecorderRegistration(bool expandable) {
  std::string path = RecorderPath();
  if (expandable) {
    SetEnvironmentVariableA("LVP_HH_RECORDER", path.c_str());
    path = "%LVP_HH_RECORDER%";
  }
  Register(path, expandable ? REG_EXPAND_SZ : REG_SZ);
}

HtmlHelpRecorderRegistration::HtmlHelpRecorderRegistration(WithoutEntryPoint) {
  Register(TestLibrary("hh_empty.dll", LVP_HTMLHELP_EMPTY), REG_SZ);
}

void HtmlHelpRecorderRegistration::Register(const std::string& path, DWORD type) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, kHtmlHelpControlKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  char value[MAX_PATH] = {0};
  DWORD bytes = sizeof value - 1;
  hadValue_ = RegQueryValueExA(key, nullptr, nullptr, &type_, (LPBYTE)value, &bytes) == ERROR_SUCCESS;
  previous_ = value;
  RegSetValueExA(key, nullptr, 0, type, (const BYTE*)path.c_str(), (DWORD)path.size() + 1);
  RegCloseKey(key);
}

HtmlHelpRecorderRegistration::~HtmlHelpRecorderRegistration() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kHtmlHelpControlKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  if (hadValue_)
    RegSetValueExA(key, nullptr, 0, type_, (const BYTE*)previous_.c_str(), (DWORD)previous_.size() + 1);
  else
    RegDeleteValueA(key, nullptr);
  RegCloseKey(key);
}

HMODULE LoadHtmlHelpRecorder() { return LoadLibraryA(RecorderPath().c_str()); }

std::vector<HelpCall> HtmlHelpCalls() {
  std::vector<HelpCall> out;
  HMODULE recorder = LoadedRecorder();
  if (recorder == nullptr) return out;
  typedef int (*CountFn)();
  typedef BOOL (*CallFn)(int, HWND*, LPSTR, int, UINT*);
  CountFn count = (CountFn)(void*)GetProcAddress(recorder, "HhRecorderCount");
  CallFn call = (CallFn)(void*)GetProcAddress(recorder, "HhRecorderCall");
  if (!count || !call) return out;
  for (int i = 0; i < count(); i++) {
    HelpCall c = {nullptr, "", 0};
    char file[1024];
    if (call(i, &c.caller, file, sizeof file, &c.command)) {
      c.file = file;
      out.push_back(c);
    }
  }
  return out;
}

static void ClearHtmlHelpCalls() {
  typedef void (*ClearFn)();
  HMODULE recorder = LoadedRecorder();
  ClearFn clear = recorder ? (ClearFn)(void*)GetProcAddress(recorder, "HhRecorderClear") : nullptr;
  if (clear) clear();
}

#ifdef _WIN32

namespace {

// The property frame's thread records; a watching thread may read.
std::mutex g_lock;
std::vector<ShellCall> g_shell;
std::vector<BoxCall> g_boxes;
INT_PTR g_shellResult = 42;

std::string Text(LPCSTR s) { return s ? s : ""; }

HINSTANCE WINAPI RecordShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR params, LPCSTR dir, INT show) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_shell.push_back({hwnd, Text(verb), Text(file), Text(params), Text(dir), show});
  return (HINSTANCE)g_shellResult;
}

int WINAPI RecordMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_boxes.push_back({owner, Text(text), Text(caption), type});
  return IDOK;
}

void PatchModule(HMODULE module) {
  PatchImports(module, (void*)GetProcAddress(LoadLibraryA("shell32.dll"), "ShellExecuteA"),
               (void*)RecordShellExecuteA);
  PatchImports(module, (void*)GetProcAddress(LoadLibraryA("user32.dll"), "MessageBoxA"), (void*)RecordMessageBoxA);
}

void InstallRecorders() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  PatchModule(GetModuleHandleW(nullptr));
}

}  // namespace

void RecordCallsOf(HMODULE module) { PatchModule(module); }

void PatchImports(HMODULE module, void* target, void* replacement) {
  BYTE* base = (BYTE*)module;
  IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
  IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (IMAGE_IMPORT_DESCRIPTOR* d = (IMAGE_IMPORT_DESCRIPTOR*)(base + dir.VirtualAddress); d->Name; d++) {
    for (IMAGE_THUNK_DATA* slot = (IMAGE_THUNK_DATA*)(base + d->FirstThunk); slot->u1.Function; slot++) {
      if ((void*)slot->u1.Function != target) continue;
      DWORD old;
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &old);
      slot->u1.Function = (ULONG_PTR)replacement;
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, old, &old);
    }
  }
}

void StartRecording() {
  InstallRecorders();
  ClearHtmlHelpCalls();
  std::lock_guard<std::mutex> guard(g_lock);
  g_shell.clear();
  g_boxes.clear();
  g_shellResult = 42;
}

void SetShellExecuteResult(INT_PTR result) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_shellResult = result;
}

std::vector<ShellCall> ShellCalls() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_shell;
}

std::vector<BoxCall> MessageBoxes() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_boxes;
}

#else

void StartRecording() {
  PlUserResetRecords();
  ClearHtmlHelpCalls();
}
void SetShellExecuteResult(INT_PTR result) { PlShellSetExecuteResult(result); }

std::vector<ShellCall> ShellCalls() {
  std::vector<ShellCall> out;
  for (const PlShellExecuteRecord& r : PlShellExecutions())
    out.push_back({r.hwnd, r.verb, r.file, r.parameters, r.directory, r.show});
  return out;
}

std::vector<BoxCall> MessageBoxes() {
  std::vector<BoxCall> out;
  for (const PlMessageBoxRecord& r : PlUserMessageBoxes()) out.push_back({r.owner, r.text, r.caption, r.type});
  return out;
}

#endif

}  // namespace lvp_test
