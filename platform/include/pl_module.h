// Modules of the native layer: shared libraries loaded with dlopen, as Windows loads DLLs.
//
// An HMODULE is the address at which the module's file is mapped (the ELF header), as a Windows
// module handle is its image base; GetModuleHandle(NULL) is the program's. Module names and paths
// are native paths (UTF-8); GetModuleHandle also finds a module by its file name alone.
//
// DllMain: a library built with lvp_add_dll (cmake/LvpModule.cmake) has its DllMain called with
// DLL_PROCESS_ATTACH when it is loaded, after its static objects are constructed, and with
// DLL_PROCESS_DETACH when it is unloaded, before they are destroyed. A DllMain that fails the
// attach makes LoadLibrary fail with ERROR_DLL_INIT_FAILED (and the library is unloaded, with
// DLL_PROCESS_DETACH). There are no thread notifications.
//
// GetProcAddress by ordinal (MAKEINTRESOURCE(n)) looks for the export named "PlOrdinal<n>".
// LoadLibraryEx with LOAD_LIBRARY_AS_DATAFILE (or AS_IMAGE_RESOURCE) reads the file's resources
// without loading it; such a handle serves the resource functions and FreeLibrary only.
#pragma once
#include "pl_base.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

#define ERROR_DLL_INIT_FAILED 1114

typedef INT_PTR (*FARPROC)(void);
typedef INT_PTR (*PROC)(void);

extern "C" {

// A path without a slash is looked up as dlopen looks it up. Missing file or not a library:
// null with ERROR_MOD_NOT_FOUND. Each successful call takes a reference that FreeLibrary drops.
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
// Flags other than the datafile ones and LOAD_WITH_ALTERED_SEARCH_PATH give
// ERROR_INVALID_PARAMETER; hFile must be null.
HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// A handle that no LoadLibrary gave: FALSE with ERROR_MOD_NOT_FOUND.
BOOL FreeLibrary(HMODULE hLibModule);
// Missing export: null with ERROR_PROC_NOT_FOUND; unknown module: null with ERROR_MOD_NOT_FOUND.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// A loaded module by path or file name (with or without ".so"); no reference is taken.
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
// The module's full path. Returns the characters copied without the terminator; a path that does
// not fit is cut to nSize - 1 characters, terminated, and nSize is returned with
// ERROR_INSUFFICIENT_BUFFER. Unknown module: 0 with ERROR_MOD_NOT_FOUND.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// There are no thread notifications to switch off.
BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

// Called by the entry code that lvp_add_dll compiles into a library, with DllMain's answer.
void PlDllAttached(HMODULE module, BOOL succeeded);

}  // extern "C"
