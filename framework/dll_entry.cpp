#include "framework/dll_entry.h"

namespace {

void CallInitRoutines(const CFactoryTemplate* pTemplates, int cTemplates, BOOL bLoading) {
  for (int i = 0; i < cTemplates; ++i) {
    if (pTemplates[i].m_lpfnInit != nullptr) pTemplates[i].m_lpfnInit(bLoading, pTemplates[i].m_ClsID);
  }
}

}  // namespace

BOOL DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID, const CFactoryTemplate* pTemplates,
                   int cTemplates) {
  switch (ulReason) {
    case DLL_PROCESS_ATTACH: {
      DisableThreadLibraryCalls(hInstance);
      OSVERSIONINFOA info = {};
      info.dwOSVersionInfoSize = sizeof(info);
      g_amPlatform = GetVersionExA(&info) ? info.dwPlatformId : VER_PLATFORM_WIN32_WINDOWS;
      g_hInst = hInstance;
      CallInitRoutines(pTemplates, cTemplates, TRUE);
      break;
    }
    case DLL_PROCESS_DETACH:
      CallInitRoutines(pTemplates, cTemplates, FALSE);
      break;
    default:
      break;
  }
  return TRUE;
}
