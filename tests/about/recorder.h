// What the page and the help lookup showed or opened, read the same way on both targets.
//
// Natively the platform records message boxes and ShellExecute calls (pl_user_record.h). On
// Windows the test program's own import slots of MessageBoxA and ShellExecuteA (user32, shell32)
// are pointed at recorders here: the product code is linked into this program, so every call it
// makes goes through them, and Wine never opens a browser, a document or a dialog box. HTML Help
// goes through the recorder module (hh_recorder), registered as the HTML Help control.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace lvp_test {

struct ShellCall {
  HWND hwnd;
  std::string verb;
  std::string file;
  std::string parameters;
  std::string directory;
  int show;
};

struct BoxCall {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

struct HelpCall {
  HWND caller;
  std::string file;
  UINT command;
};

// Starts recording with empty records; ShellExecuteA succeeds (42) until told otherwise.
void StartRecording();
void SetShellExecuteResult(INT_PTR result);
std::vector<ShellCall> ShellCalls();
std::vector<BoxCall> MessageBoxes();

// Registers the recording HTML Help control under the control's class key for the life of the
// object, and puts back what was registered before. Expandable: registered as
// "%LVP_HH_RECORDER%" (REG_EXPAND_SZ), with the variable set to the control's path.
class HtmlHelpRecorderRegistration {
 public:
  explicit HtmlHelpRecorderRegistration(bool expandable = false);
  // Registers a library that lacks the HtmlHelpA entry point instead.
  struct WithoutEntryPoint {};
  explicit HtmlHelpRecorderRegistration(WithoutEntryPoint);
  ~HtmlHelpRecorderRegistration();
  HtmlHelpRecorderRegistration(const HtmlHelpRecorderRegistration&) = delete;
  HtmlHelpRecorderRegistration& operator=(const HtmlHelpRecorderRegistration&) = delete;

 private:
  void Register(const std::string& path, DWORD type);
  bool hadValue_ = false;
  DWORD type_ = REG_SZ;
  std::string previous_;
};
#ifdef _WIN32
// Records the calls of another loaded module too (a registered server the program loaded).
void RecordCallsOf(HMODULE module);
// Points every import slot of module that holds target at replacement (the same call with the
// two swapped puts it back).
void PatchImports(HMODULE module, void* target, void* replacement);
#endif

// Loads the recording control (a module with no resources of its own); FreeLibrary it after.
HMODULE LoadHtmlHelpRecorder();

// The calls the recording control received (none when it was never loaded).
std::vector<HelpCall> HtmlHelpCalls();

}  // namespace lvp_test
