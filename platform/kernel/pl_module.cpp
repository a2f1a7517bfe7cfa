// Modules of the native layer over dlopen (see pl_module.h).
#include <windows.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include "pl_module_map.h"
#include "pl_resource_internal.h"

namespace {

// readlink does not terminate what it writes, so the string is built from the returned length. A
// failed call gives an empty path.
std::string ProgramPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, (size_t)n) : std::string();
}

// Only joins text: "lib/a.so" in "/opt" becomes "/opt/lib/a.so", while links and ".." stay as they
// are. When getcwd fails, the relative path comes back unchanged.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
}

// dladdr reports the load address of the object that contains the address; 0 means no object does.
// Handles, symbols and dynamic sections are all compared through this one value.
uintptr_t BaseOf(const void* address) {
  Dl_info info = {};
  return dladdr(address, &info) != 0 ? (uintptr_t)info.dli_fbase : 0;
}

// State of one dl_iterate_phdr walk. fn points at the caller's function, so the context must not
// outlive the call to PlEachMappedModule.
struct CIterateContext {
  const std::function<bool(const CPlMappedModule&)>* fn;
  bool first = true;
  bool stopped = false;
};

int OnObject(struct dl_phdr_info* info, size_t, void* data) {
  CIterateContext& context = *static_cast<CIterateContext*>(data);
  CPlMappedModule module;
  module.bias = info->dlpi_addr;
  module.phdr = info->dlpi_phdr;
  module.phnum = info->dlpi_phnum;
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_LOAD) {
      // The first loadable segment is enough to find the base, since dladdr gives the same object
      // for an address in it.
      module.base = BaseOf(reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr));
      break;
    }
  // The program comes first and has no name of its own here.
  module.path = context.first ? ProgramPath() : Absolute(info->dlpi_name != nullptr ? info->dlpi_name : "");
  // Cleared before the base check, so a program entry that is skipped cannot pass its path on to
  // the next object.
  context.first = false;
  if (module.base == 0) return 0;
  // A non-zero return ends dl_iterate_phdr; stopped keeps the answer for PlEachMappedModule.
  context.stopped = (*context.fn)(module);
  return context.stopped ? 1 : 0;
}

// Modules loaded through LoadLibrary: the dlopen handles held for them.
// Recursive: a DllMain that dlopen runs may load other modules.
struct CLoadedTable {
  std::recursive_mutex mutex;
  // One entry per successful load: a module loaded twice has two entries under its base, and each
  // FreeLibrary takes one away.
  std::multimap<uintptr_t, void*> handles;
  // Bases whose attach was reported as failed through PlDllAttached; LoadLibraryExA consumes the
  // mark.
  std::set<uintptr_t> failedAttach;
};
CLoadedTable& Loaded() { return PlLasting<CLoadedTable>(); }

// The length -1 makes the conversion count the terminator, which pop_back then removes. Null text
// and a failed conversion both give an empty string.
std::string Utf8(LPCWSTR text) {
  if (text == nullptr) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? (size_t)bytes : 0, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, nullptr, nullptr);
  if (!out.empty()) out.pop_back();
  return out;
}

HMODULE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// A name with a slash must equal the whole path. Otherwise only the file name counts, without
// regard to case and with ".so" optional: "foo" matches "/opt/x/Foo.so".
bool NameMatches(const std::string& path, const std::string& name) {
  if (name.find('/') != std::string::npos) return path == Absolute(name);
  const size_t slash = path.rfind('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  return strcasecmp(file.c_str(), name.c_str()) == 0 || strcasecmp(file.c_str(), (name + ".so").c_str()) == 0;
}

template <typename T>
DWORD CopyPath(const std::basic_string<T>& path, T* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The terminator needs room too: a path of 10 characters fits from size 11 on. With size 4,
  // three characters and a terminator are written and 4 is returned, so a result equal to size
  // means the path was cut.
  if (path.size() >= size) {
    std::copy(path.begin(), path.begin() + (size - 1), buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = 0;
  return (DWORD)path.size();
}

}  // namespace

bool PlEachMappedModule(const std::function<bool(const CPlMappedModule&)>& fn) {
  CIterateContext context;
  context.fn = &fn;
  dl_iterate_phdr(OnObject, &context);
  return context.stopped;
}

// A null module matches the first one reported. When nothing matches, *found is left untouched.
bool PlFindMappedModule(HMODULE module, CPlMappedModule* found) {
  bool first = true;
  return PlEachMappedModule([&](const CPlMappedModule& m) {
    const bool match = module == nullptr ? first : m.base == (uintptr_t)module;
    first = false;
    if (match) *found = m;
    return match;
  });
}

extern "C" {

HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (lpLibFileName == nullptr || hFile != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (dwFlags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    return PlLoadDataFile(lpLibFileName);
  if (dwFlags & ~(DWORD)(LOAD_WITH_ALTERED_SEARCH_PATH)) return Fail(ERROR_INVALID_PARAMETER);
  CLoadedTable& table = Loaded();
  // Held across dlopen, so a failure that PlDllAttached records on this thread during the load is
  // seen below before another thread can consume it.
  std::lock_guard<std::recursive_mutex> lock(table.mutex);
  void* handle = dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return Fail(ERROR_MOD_NOT_FOUND);
  struct link_map* map = nullptr;
  // The link map's dynamic section lies inside the module, so its address leads to the same base
  // that OnObject reports. That makes the handle usable with PlFindMappedModule.
  const uintptr_t base = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr ? BaseOf(map->l_ld) : 0;
  if (base == 0) {
    dlclose(handle);
    return Fail(ERROR_MOD_NOT_FOUND);
  }
  // Erasing the mark as it is read lets a later attempt to load the module start afresh. The
  // dlopen reference is given back because no table entry will hold it.
  if (table.failedAttach.erase(base) != 0) {
    dlclose(handle);
    return Fail(ERROR_DLL_INIT_FAILED);
  }
  table.handles.emplace(base, handle);
  return (HMODULE)base;
}

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (lpLibFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return LoadLibraryExA(Utf8(lpLibFileName).c_str(), hFile, dwFlags);
}
HMODULE LoadLibraryA(LPCSTR lpLibFileName) { return LoadLibraryExA(lpLibFileName, nullptr, 0); }
HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

// Only modules with an entry in the table can be freed; one that was merely found by
// GetModuleHandleA and never loaded here gives ERROR_MOD_NOT_FOUND.
BOOL FreeLibrary(HMODULE hLibModule) {
  if (PlIsDataFile(hLibModule)) return PlFreeDataFile(hLibModule);
  CLoadedTable& table = Loaded();
  void* handle = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(table.mutex);
    auto it = table.handles.find((uintptr_t)hLibModule);
    if (it == table.handles.end()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    // The entry goes before the lock is released, so two threads cannot close the same reference.
    handle = it->second;
    table.handles.erase(it);
  }
  // Unloading runs the module's DllMain and destructors, which may load or free others.
  dlclose(handle);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (lpProcName == nullptr) return (FARPROC)Fail(ERROR_INVALID_PARAMETER);
  if (PlIsDataFile(hModule)) return (FARPROC)Fail(ERROR_MOD_NOT_FOUND);
  CPlMappedModule module;
  if (!PlFindMappedModule(hModule, &module)) return (FARPROC)Fail(ERROR_MOD_NOT_FOUND);
  // RTLD_NOLOAD only yields a handle to a module that is already loaded. The extra reference it
  // takes is dropped by the dlclose after dlsym.
  void* handle = dlopen(hModule == nullptr ? nullptr : module.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return (FARPROC)Fail(ERROR_MOD_NOT_FOUND);
  char ordinal[32];
  // A value below 0x10000 is an ordinal, not a pointer, so it must be turned into a name before
  // anything reads it as text: 17 becomes "PlOrdinal17".
  if ((uintptr_t)lpProcName < 0x10000) {
    snprintf(ordinal, sizeof ordinal, "PlOrdinal%u", (unsigned)(uintptr_t)lpProcName);
    lpProcName = ordinal;
  }
  void* symbol = dlsym(handle, lpProcName);
  dlclose(handle);
  // dlsym also searches the module's dependencies; an export is the module's own.
  if (symbol == nullptr || BaseOf(symbol) != module.base) return (FARPROC)Fail(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(symbol);
}

// Takes no reference on the module. Objects without a path are passed over, and the first match in
// the loader's order wins.
HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  CPlMappedModule found;
  if (lpModuleName == nullptr) return PlFindMappedModule(nullptr, &found) ? (HMODULE)found.base : nullptr;
  const std::string name = lpModuleName;
  if (PlEachMappedModule([&](const CPlMappedModule& m) {
        if (m.path.empty() || !NameMatches(m.path, name)) return false;
        found = m;
        return true;
      }))
    return (HMODULE)found.base;
  return Fail(ERROR_MOD_NOT_FOUND);
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  return lpModuleName == nullptr ? GetModuleHandleA(nullptr) : GetModuleHandleA(Utf8(lpModuleName).c_str());
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  CPlMappedModule module;
  if (!PlFindMappedModule(hModule, &module) || module.path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyPath(module.path, lpFilename, nSize);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  CPlMappedModule module;
  if (!PlFindMappedModule(hModule, &module) || module.path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  // The path's length is passed instead of -1, so units leaves out the terminator; CopyPath adds
  // it and counts size in UTF-16 units.
  const int units = MultiByteToWideChar(CP_UTF8, 0, module.path.c_str(), (int)module.path.size(), nullptr, 0);
  std::u16string wide(units > 0 ? (size_t)units : 0, u'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, module.path.c_str(), (int)module.path.size(), &wide[0], units);
  return CopyPath(wide, lpFilename, nSize);
}

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

// Success needs no record. A failure is kept by base until LoadLibraryExA for that module picks it
// up.
void PlDllAttached(HMODULE module, BOOL succeeded) {
  if (succeeded) return;
  CLoadedTable& table = Loaded();
  std::lock_guard<std::recursive_mutex> lock(table.mutex);
  table.failedAttach.insert((uintptr_t)module);
}

}  // extern "C"
