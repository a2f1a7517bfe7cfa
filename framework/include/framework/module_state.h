// Module-wide values of the base classes, set once by the module's entry step at process attach
// and read by the classes that need them: the module handle (dialog templates, strings) and the
// platform identifier of GetVersionExA (wide string loading only on VER_PLATFORM_WIN32_NT).
#pragma once
#include <windows.h>

#ifndef VER_PLATFORM_WIN32_NT
#define VER_PLATFORM_WIN32_NT 2
#endif

extern HINSTANCE g_hInst;
extern DWORD g_amPlatform;
