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

// The process environment. GetEnvironmentVariableA returns the length without terminator, or
// the size needed with it when nSize is too small (ERROR_ENVVAR_NOT_FOUND: 0).
// SetEnvironmentVariableA with a null value removes the variable.
DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
BOOL SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);
// %NAME% replaced by the environment variable's value (an unknown name stays as written). Returns
// the characters needed with the terminator; when that exceeds nSize nothing is written. 0 and
// the last error on failure.
DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);
DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);


}  // extern "C"
