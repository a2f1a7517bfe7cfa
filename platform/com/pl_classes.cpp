// Built-in classes and the generic class factory (see pl_classes.h).
#include <objbase.h>

#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "pl_classes.h"
#include "pl_msxml.h"
#include "pl_refcounted.h"

namespace {

// The rows of the pieces built into this library; a library of system components that programs
// link (the DirectShow runtime) adds its own with PlAddBuiltinClasses.
const PlBuiltinClass kBuiltinClasses[] = {
    {&CLSID_DOMDocument, PlCreateDomDocument},
};

struct CAddedClasses {
  std::mutex mutex;
  std::deque<PlBuiltinClass> rows;  // rows added at the end keep their addresses
  std::vector<CLSID> hidden;         // by PlSetBuiltinClassHiddenForTesting
};
CAddedClasses& AddedClasses() { return PlLasting<CAddedClasses>(); }

class CPlClassFactory final : public CPlRefCounted<IClassFactory> {
 public:
  explicit CPlClassFactory(PL_CREATE_OBJECT create) : m_create(create) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return PlAnswerInterface(this, riid, ppv, {&IID_IUnknown, &IID_IClassFactory});
  }
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return m_create(pUnkOuter, riid, ppv);
  }
  // Built-in classes live in the process image; there is nothing to keep loaded.
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  PL_CREATE_OBJECT m_create;
};

}  // namespace

const PlBuiltinClass* PlFindBuiltinClass(REFCLSID rclsid) {
  CAddedClasses& added = AddedClasses();
  std::lock_guard<std::mutex> lock(added.mutex);
  for (const CLSID& hidden : added.hidden)
    if (hidden == rclsid) return nullptr;
  for (const PlBuiltinClass& row : kBuiltinClasses)
    if (row.clsid != nullptr && *row.clsid == rclsid) return &row;
  for (const PlBuiltinClass& row : added.rows)
    if (row.clsid != nullptr && *row.clsid == rclsid) return &row;
  return nullptr;
}

void PlAddBuiltinClasses(const PlBuiltinClass* rows, size_t count) {
  CAddedClasses& added = AddedClasses();
  std::lock_guard<std::mutex> lock(added.mutex);
  for (size_t i = 0; i < count; ++i) added.rows.push_back(rows[i]);
}

void PlSetBuiltinClassHiddenForTesting(REFCLSID rclsid, BOOL hidden) {
  CAddedClasses& added = AddedClasses();
  std::lock_guard<std::mutex> lock(added.mutex);
  for (auto it = added.hidden.begin(); it != added.hidden.end();) it = *it == rclsid ? added.hidden.erase(it) : it + 1;
  if (hidden) added.hidden.push_back(rclsid);
}

HRESULT PlCreateClassFactory(PL_CREATE_OBJECT create, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  CPlClassFactory* factory = new (std::nothrow) CPlClassFactory(create);
  if (factory == nullptr) return E_OUTOFMEMORY;
  factory->AddRef();
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

// ---- in-process servers --------------------------------------------------------------------

namespace {

typedef HRESULT(STDAPICALLTYPE* PFN_DLLGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* PFN_DLLCANUNLOADNOW)(void);

struct CInprocServer {
  std::string path;
  HMODULE module;
  PFN_DLLGETCLASSOBJECT getClassObject;
  PFN_DLLCANUNLOADNOW canUnloadNow;
};

// Recursive: a server's DllGetClassObject or DllCanUnloadNow may itself create objects. Holding
// it across those calls keeps a server from being unloaded while it is being asked.
struct CInprocServers {
  std::recursive_mutex mutex;
  std::vector<CInprocServer> servers;
};
CInprocServers& Servers() { return PlLasting<CInprocServers>(); }

template <typename T>
T Export(HMODULE module, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The library registered for rclsid: an absolute path of an existing file. A relative name is
// not searched for: the registry says exactly which file runs in the process.
HRESULT RegisteredServer(REFCLSID rclsid, std::string* path) {
  OLECHAR key[80] = u"CLSID\\";
  const size_t prefix = 6;
  if (StringFromGUID2(rclsid, key + prefix, 39) == 0) return REGDB_E_CLASSNOTREG;
  const OLECHAR suffix[] = u"\\InprocServer32";
  memcpy(key + prefix + 38, suffix, sizeof suffix);
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_QUERY_VALUE, &hkey) != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
  WCHAR value[MAX_PATH + 1] = {};
  DWORD type = REG_NONE, size = sizeof value - sizeof(WCHAR);
  const LSTATUS status = RegQueryValueExW(hkey, nullptr, nullptr, &type, (LPBYTE)value, &size);
  RegCloseKey(hkey);
  if (status == ERROR_FILE_NOT_FOUND) return REGDB_E_CLASSNOTREG;
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || value[0] == 0) return CO_E_DLLNOTFOUND;
  char narrow[3 * MAX_PATH + 1];
  if (WideCharToMultiByte(CP_ACP, 0, value, -1, narrow, sizeof narrow, nullptr, nullptr) == 0) return CO_E_DLLNOTFOUND;
  char expanded[3 * MAX_PATH + 1];
  if (type == REG_EXPAND_SZ) {
    const DWORD n = ExpandEnvironmentStringsA(narrow, expanded, sizeof expanded);
    if (n == 0 || n > sizeof expanded) return CO_E_DLLNOTFOUND;
  } else {
    memcpy(expanded, narrow, sizeof narrow);
  }
  *path = PlNativePath(expanded);
  struct stat st;
  if (path->empty() || (*path)[0] != '/' || stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return CO_E_DLLNOTFOUND;
  return S_OK;
}

}  // namespace

HRESULT PlGetInprocClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  std::string path;
  HRESULT hr = RegisteredServer(rclsid, &path);
  if (FAILED(hr)) return hr;
  CInprocServers& table = Servers();
  std::lock_guard<std::recursive_mutex> lock(table.mutex);
  const CInprocServer* server = nullptr;
  for (const CInprocServer& loaded : table.servers)
    if (loaded.path == path) server = &loaded;
  if (server == nullptr) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) return CO_E_DLLNOTFOUND;
    CInprocServer loaded = {path, module, Export<PFN_DLLGETCLASSOBJECT>(module, "DllGetClassObject"),
                            Export<PFN_DLLCANUNLOADNOW>(module, "DllCanUnloadNow")};
    if (loaded.getClassObject == nullptr) {
      FreeLibrary(module);
      return CO_E_ERRORINDLL;
    }
    table.servers.push_back(loaded);
    server = &table.servers.back();
  }
  return server->getClassObject(rclsid, riid, ppv);
}

// A server without DllCanUnloadNow stays loaded, as on Windows.
void PlFreeUnusedInprocServers() {
  CInprocServers& table = Servers();
  std::lock_guard<std::recursive_mutex> lock(table.mutex);
  for (size_t i = 0; i < table.servers.size();) {
    const CInprocServer server = table.servers[i];
    if (server.canUnloadNow != nullptr && server.canUnloadNow() == S_OK) {
      table.servers.erase(table.servers.begin() + (ptrdiff_t)i);
      FreeLibrary(server.module);
    } else {
      ++i;
    }
  }
}
