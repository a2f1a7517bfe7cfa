#include "framework/module_state.h"

HINSTANCE g_hInst = nullptr;
// Until the entry step has asked, strings load wide, as on every system this module runs on.
DWORD g_amPlatform = VER_PLATFORM_WIN32_NT;
