// ShellExecute recorded instead of carried out, and the reset of all windowing records
// (see pl_user_record.h).
#include <shellapi.h>

#include <mutex>

#include "pl_user_internal.h"
#include "pl_user_record.h"

namespace {

// ShellExecute reports success with a value above 32, so 42 puts callers on their success path
// until PlShellSetExecuteResult stores something else.
const INT_PTR kDefaultExecuteResult = 42;

struct ShellState {
  std::mutex lock;
  std::vector<PlShellExecuteRecord> calls;
  INT_PTR result = kDefaultExecuteResult;
};
ShellState& Shell() { return PlLasting<ShellState>(); }

std::string Text(LPCSTR s) { return s ? std::string(s) : std::string(); }

}  // namespace

namespace pl_user {
// Puts the result back as well as emptying the list, so a failure value set earlier does not carry
// over into later calls.
void ResetShellRecords() {
  ShellState& s = Shell();
  std::lock_guard<std::mutex> guard(s.lock);
  s.calls.clear();
  s.result = kDefaultExecuteResult;
}
}  // namespace pl_user

// Hands out a copy made under the lock, so the caller can walk it while further calls are being
// recorded.
std::vector<PlShellExecuteRecord> PlShellExecutions() {
  ShellState& s = Shell();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.calls;
}

void PlShellSetExecuteResult(INT_PTR result) {
  ShellState& s = Shell();
  std::lock_guard<std::mutex> guard(s.lock);
  s.result = result;
}

void PlUserResetRecords() {
  pl_user::ResetMessageBoxes();
  pl_user::ResetShellRecords();
}

extern "C" {

HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT showCmd) {
  ShellState& s = Shell();
  std::lock_guard<std::mutex> guard(s.lock);
  s.calls.push_back({hwnd, Text(operation), Text(file), Text(parameters), Text(directory), showCmd});
  return (HINSTANCE)s.result;
}

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCmd) {
  using pl_user::Narrow;
  // Narrow turns a null pointer into an empty string, so a null argument leaves the same empty
  // text in the record as it does in the A form.
  std::string op = Narrow(operation), f = Narrow(file), p = Narrow(parameters), d = Narrow(directory);
  return ShellExecuteA(hwnd, operation ? op.c_str() : nullptr, f.c_str(), p.c_str(), d.c_str(), showCmd);
}

}  // extern "C"
