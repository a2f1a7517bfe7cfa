// The layer's HTML Help control: it shows nothing and records what it was asked to show.
#include <htmlhelp.h>

#include <mutex>

#include "pl_user_internal.h"
#include "pl_user_record.h"

namespace {

struct HelpState {
  std::mutex lock;
  std::vector<PlHtmlHelpRecord> calls;
  HWND result = nullptr;
};
HelpState& Help() { return PlLasting<HelpState>(); }

}  // namespace

namespace pl_user {
void ResetHtmlHelpRecords() {
  HelpState& s = Help();
  std::lock_guard<std::mutex> guard(s.lock);
  s.calls.clear();
  s.result = nullptr;
}
}  // namespace pl_user

std::vector<PlHtmlHelpRecord> PlHtmlHelpCalls() {
  HelpState& s = Help();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.calls;
}

void PlHtmlHelpSetResult(HWND result) {
  HelpState& s = Help();
  std::lock_guard<std::mutex> guard(s.lock);
  s.result = result;
}

extern "C" {

HWND HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data) {
  HelpState& s = Help();
  std::lock_guard<std::mutex> guard(s.lock);
  s.calls.push_back({caller, file ? file : "", command, data});
  return s.result;
}

HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data) {
  std::string narrow = pl_user::Narrow(file);
  return HtmlHelpA(caller, file ? narrow.c_str() : nullptr, command, data);
}

}  // extern "C"
