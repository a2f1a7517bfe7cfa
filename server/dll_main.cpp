// The module's entry point and its four exports.
#include <windows.h>
#include <objbase.h>

#include "diag/trace.h"
#include "framework/dll_entry.h"
#include "server/module.h"
#include "server/registration.h"

HINSTANCE g_hModule = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
  if (fdwReason == DLL_PROCESS_ATTACH) g_hModule = hinstDLL;
  DllEntryPoint(hinstDLL, fdwReason, lpvReserved, g_Templates, g_cTemplates);
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return CClassFactory::GetClassObject(g_Templates, g_cTemplates, rclsid, riid, ppv);
}

// The moment the module becomes unloadable is the last one at which the shared trace sink may
// still refer to this module's buffer and timer callback: its share is given back here.
STDAPI DllCanUnloadNow(void) {
  const HRESULT hr = CClassFactory::CanUnloadNow();
  if (hr == S_OK) ReleaseTraceSink();
  return hr;
}

STDAPI DllRegisterServer(void) { return RegisterServer(); }

STDAPI DllUnregisterServer(void) { return UnregisterServer(); }
