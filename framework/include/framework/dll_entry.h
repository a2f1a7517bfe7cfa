// The base classes' part of a DLL's entry point, and the module values it sets.
#pragma once
#include <windows.h>

#include "framework/class_factory.h"
#include "framework/module_state.h"

// Called from the module's DllMain with its arguments and its factory template table. On
// process attach: thread notifications off, the platform identifier stored (the dwPlatformId of
// GetVersionExA, VER_PLATFORM_WIN32_WINDOWS when that fails) and the module handle (g_hInst,
// whose null value before the entry step names the program's own file), then each row's
// initialisation routine called with TRUE; on detach the routines are called with FALSE.
BOOL DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv, const CFactoryTemplate* pTemplates,
                   int cTemplates);

// The calling thread's last error as an HRESULT, for a call that failed; fallback when the call
// left no error code, so that a failure never reads as S_OK.
inline HRESULT HResultFromLastError(DWORD fallback) {
  const DWORD error = GetLastError();
  return HRESULT_FROM_WIN32(error != ERROR_SUCCESS ? error : fallback);
}
