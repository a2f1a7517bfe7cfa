// Compiled into every native DLL by lvp_add_dll, after the library's own sources: it calls the
// library's DllMain as Windows' loader does, once the library's static objects exist (their
// constructors run first, in link order) and before they are destroyed.
#include <windows.h>

#include <dlfcn.h>

// Weak: a DLL need not have one, as the run-time library supplies one on Windows.
extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) __attribute__((weak));

namespace {

HINSTANCE Self() {
  Dl_info info = {};
  dladdr(reinterpret_cast<void*>(&Self), &info);
  return static_cast<HINSTANCE>(info.dli_fbase);
}

__attribute__((constructor)) void Attach() {
  if (DllMain != nullptr) PlDllAttached(Self(), DllMain(Self(), DLL_PROCESS_ATTACH, nullptr));
}

// Windows calls the detach also after a failed attach.
__attribute__((destructor)) void Detach() {
  if (DllMain != nullptr) DllMain(Self(), DLL_PROCESS_DETACH, nullptr);
}

}  // namespace
