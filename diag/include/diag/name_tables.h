// The result-code and Winsock tables behind GetResultCodeName (internal to diag/, visible to
// its tests).
#pragma once
#include <windows.h>

struct CResultCodeRow {
  DWORD code;
  LPCSTR text;
};
struct CWinsockRow {
  WORD number;
  LPCSTR text;
};

// Ascending by key, one row per key.
const CResultCodeRow* GetResultCodeTable(int* count);
const CWinsockRow* GetWinsockTable(int* count);
