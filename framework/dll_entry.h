// The base classes' part of a DLL's entry point, and the module values it sets.
#pragma once
#include <windows.h>

#include "framework/class_factory.h"

// The module handle the base classes load their resources and type library from. Null until the
// entry step ran: a program that links the classes directly then reads its own file.
extern HINSTANCE g_hInst;
// dwPlatformId of the system (VER_PLATFORM_WIN32_NT on every system a host runs today);
// VER_PLATFORM_WIN32_WINDOWS when the version cannot be read.
extern DWORD g_amPlatform;

// Called from the module's DllMain with its arguments and its factory template table. On
// process attach: thread notifications off, the platform and the module handle stored, then each
// row's initialisation routine called with TRUE; on detach the routines are called with FALSE.
BOOL DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv, const CFactoryTemplate* pTemplates,
                   int cTemplates);

// The calling thread's last error as an HRESULT, for a call that failed; fallback when the call
// left no error code, so that a failure never reads as S_OK.
inline HRESULT HResultFromLastError(DWORD fallback) {
  const DWORD error = GetLastError();
  return HRESULT_FROM_WIN32(error != ERROR_SUCCESS ? error : fallback);
}
