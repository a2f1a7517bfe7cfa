// Native only: what the headless windowing and shell subset did instead of showing it. Message
// boxes, ShellExecute calls and HTML Help calls are appended to per-process records in call
// order; tests read and clear them, and choose the answers those calls give.
#pragma once
#include <string>
#include <vector>
#include "pl_base.h"

struct PlMessageBoxRecord {
  HWND owner;
  std::string text;  // UTF-8
  std::string caption;
  UINT type;
};

struct PlShellExecuteRecord {
  HWND hwnd;
  std::string verb;  // empty for a null verb
  std::string file;
  std::string parameters;
  std::string directory;
  int show;
};

struct PlHtmlHelpRecord {
  HWND caller;
  std::string file;  // null: empty
  UINT command;
  DWORD_PTR data;
};

std::vector<PlMessageBoxRecord> PlUserMessageBoxes();
std::vector<PlShellExecuteRecord> PlShellExecutions();
std::vector<PlHtmlHelpRecord> PlHtmlHelpCalls();
// Clears the three records and restores the default answers.
void PlUserResetRecords();

// The answer of the next message boxes (IDOK by default).
void PlUserSetMessageBoxAnswer(int answer);
// The result of the next ShellExecute calls: a value above 32 is success (the default, 42), a
// value of 32 or less is that error (SE_ERR_NOASSOC, ERROR_FILE_NOT_FOUND, ...).
void PlShellSetExecuteResult(INT_PTR result);
// The window the built-in HTML Help control returns (null by default, as when it shows nothing).
void PlHtmlHelpSetResult(HWND result);
