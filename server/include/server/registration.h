// Self-registration: the COM class keys of the creatable classes, the filter mapper's entries in
// the default filter category and in the family's video processors category, and the module's
// type library.
#pragma once
#include <windows.h>

HRESULT RegisterServer();
HRESULT UnregisterServer();

// Registers the type library of the file at pszPath. Failures are traced and, with
// bMessageBoxes, shown in a message box; LoadTypeLib's or RegisterTypeLib's code is returned.
HRESULT X_RegisterTypeLibrary(LPCWSTR pszPath, BOOL bMessageBoxes);

// Category set of the family's filter categories.
enum : DWORD {
  XRMM_CATEGORY_AUDIO_PROCESSORS = 0x1,
  XRMM_CATEGORY_VIDEO_PROCESSORS = 0x2,
};
