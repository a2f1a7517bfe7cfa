// A stand-in HTML Help control for the tests: its ordinal-14 entry point (HtmlHelpA) records the
// call instead of showing a help window, and three more exports hand the record to the test
// program and clear it.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Call {
  HWND caller;
  std::string file;
  UINT command;
  DWORD_PTR data;
};
std::vector<Call> g_calls;

}  // namespace

extern "C" {

HWND WINAPI RecordedHtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data) {
  g_calls.push_back({caller, file ? file : "", command, data});
  return nullptr;
}

#ifndef _WIN32
// Natively an export by ordinal is the export of this name (see pl_module.h).
HWND PlOrdinal14(HWND caller, LPCSTR file, UINT command, DWORD_PTR data) {
  return RecordedHtmlHelpA(caller, file, command, data);
}
#endif

int HhRecorderCount() { return (int)g_calls.size(); }

BOOL HhRecorderCall(int index, HWND* caller, LPSTR file, int size, UINT* command) {
  if (index < 0 || index >= (int)g_calls.size() || size <= 0) return FALSE;
  const Call& c = g_calls[(size_t)index];
  *caller = c.caller;
  *command = c.command;
  strncpy(file, c.file.c_str(), (size_t)size - 1);
  file[size - 1] = 0;
  return TRUE;
}

void HhRecorderClear() { g_calls.clear(); }

}  // extern "C"
