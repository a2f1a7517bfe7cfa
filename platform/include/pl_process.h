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


// The system's version, as a host on the Windows versions the product supports sees it: an NT
// system (6.1), no service pack text. A structure size other than that of OSVERSIONINFOA
// (148 bytes) or OSVERSIONINFOW gives FALSE with ERROR_INSUFFICIENT_BUFFER.
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;
BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);

}  // extern "C"
