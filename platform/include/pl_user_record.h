// Native only: what the headless windowing and shell subset did instead of showing it. Message
// boxes and ShellExecute calls are appended to per-process records in call order; tests read and
// clear them, and choose the answers those calls give.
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

std::vector<PlMessageBoxRecord> PlUserMessageBoxes();
std::vector<PlShellExecuteRecord> PlShellExecutions();
// Clears the records and restores the default answers.
void PlUserResetRecords();

// The answer of the next message boxes (IDOK by default).
void PlUserSetMessageBoxAnswer(int answer);
// The result of the next ShellExecute calls: a value above 32 is success (the default, 42), a
// value of 32 or less is that error (SE_ERR_NOASSOC, ERROR_FILE_NOT_FOUND, ...).
void PlShellSetExecuteResult(INT_PTR result);