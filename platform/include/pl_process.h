// Process and thread identity of the native layer, and debugger output.
//
// OutputDebugStringA has no debugger to talk to natively: the environment variable
// LVP_DEBUG_OUTPUT decides where the text goes. Unset or empty: nowhere; "stderr": standard
// error; anything else: the path of a file that the text is appended to.
#pragma once
#include "pl_handle.h"

extern "C" {

DWORD GetCurrentProcessId(void);
DWORD GetCurrentThreadId(void);
void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);

}  // extern "C"
