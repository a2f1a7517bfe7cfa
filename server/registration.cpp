#include "server/registration.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <strmif.h>
#include <uuids.h>
#include <winver.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diag/names.h"
#include "diag/trace.h"
#include "framework/dll_entry.h"
#include "base/product_identity.h"
#include "server/module.h"

namespace {

typedef std::basic_string<WCHAR> WideString;

const WCHAR kSettingsKey[] = LVP_OLESTR(LVP_SETTINGS_KEY);

struct CategoryEntry {
  DWORD bit;
  const CLSID* clsid;
  const WCHAR* description;
};
const CategoryEntry kCategories[] = {
    {XRMM_CATEGORY_AUDIO_PROCESSORS, &CLSID_XRMMAudioProcessorsCategory, OLESTR("XRMM Audio Processors")},
    {XRMM_CATEGORY_VIDEO_PROCESSORS, &CLSID_XRMMVideoProcessorsCategory, OLESTR("XRMM Video Processors")},
};

// The registry form of a class identifier: braced, upper-case hexadecimal, 38 characters.
WideString GuidText(REFGUID guid) {
  WCHAR text[CHARS_IN_GUID];
  return StringFromGUID2(guid, text, CHARS_IN_GUID) != 0 ? WideString(text) : WideString();
}

WideString ClassKey(REFCLSID clsid) { return OLESTR("CLSID\\") + GuidText(clsid); }

// The path of a module: empty when it cannot be read or does not fit, as a cut path would name
// another file.
std::string ModulePath(HMODULE hModule) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(hModule, path, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::string() : std::string(path, length);
}

WideString WideFromAnsi(const std::string& text) {
  const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 0) return WideString();
  std::vector<WCHAR> wide(static_cast<size_t>(units));
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), units);
  return WideString(wide.data());
}

// The file the filter's class is registered with, as InprocServer32 names it. Empty when the key
// or its value cannot be read, or when the value is anything but a path string: a value of
// another type, an unterminated or over-long one is no copy of ours to respect.
std::string RegisteredServerPath() {
  HKEY hKey = nullptr;
  const WideString key = OLESTR("\\") + ClassKey(CLSID_XMVLiveProc) + OLESTR("\\InprocServer32");
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) {
    return std::string();
  }
  std::string path;
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(hKey, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0 && size <= 4 * MAX_PATH) {
    std::vector<char> value(size + 1, '\0');
    DWORD read = size;
    if (RegQueryValueExA(hKey, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &read) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && read <= size) {
      path.assign(value.data());
      if (type == REG_EXPAND_SZ) {
        char expanded[MAX_PATH];
        const DWORD needed = ExpandEnvironmentStringsA(path.c_str(), expanded, MAX_PATH);
        path = needed > 0 && needed <= MAX_PATH ? std::string(expanded) : std::string();
      }
    }
  }
  RegCloseKey(hKey);
  return path.size() < MAX_PATH ? path : std::string();
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// The fixed file version of the root block, dwFileVersionMS in the high half.
bool ReadFileVersion(const std::string& path, ULONGLONG* pVersion) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return false;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return false;
  VS_FIXEDFILEINFO* pInfo = nullptr;
  UINT length = 0;
  char root[] = "\\";
  if (!VerQueryValueA(block.data(), root, reinterpret_cast<void**>(&pInfo), &length) || pInfo == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return false;
  }
  *pVersion = (static_cast<ULONGLONG>(pInfo->dwFileVersionMS) << 32) | pInfo->dwFileVersionLS;
  return true;
}

// Registration leaves the entries alone when another existing file of a newer version owns them.
bool RegistrationBelongsToNewerCopy() {
  const std::string registered = RegisteredServerPath();
  if (!FileExists(registered)) return false;
  const std::string self = ModulePath(g_hModule);
  if (self.empty() || SamePath(registered, self)) return false;
  ULONGLONG registeredVersion = 0;
  ULONGLONG ownVersion = 0;
  if (!ReadFileVersion(registered, &registeredVersion) || !ReadFileVersion(self, &ownVersion)) return false;
  return registeredVersion > ownVersion;
}

// Unregistration leaves the entries alone when another existing file owns them.
bool RegistrationBelongsToOtherCopy() {
  const std::string registered = RegisteredServerPath();
  if (!FileExists(registered)) return false;
  const std::string self = ModulePath(g_hModule);
  return !self.empty() && !SamePath(registered, self);
}

LONG SetString(HKEY hKey, const WCHAR* pszName, const WCHAR* pszValue) {
  const WideString value(pszValue);
  return RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

// "CLSID\{...}" with the class's name, and its InprocServer32 subkey with the module's path.
LONG WriteClassKeys(const CFactoryTemplate& row, const WideString& modulePath) {
  HKEY hClass = nullptr;
  LONG result = RegCreateKeyExW(HKEY_CLASSES_ROOT, ClassKey(*row.m_ClsID).c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &hClass, nullptr);
  if (result != ERROR_SUCCESS) return result;
  result = SetString(hClass, nullptr, row.m_Name);
  HKEY hServer = nullptr;
  if (result == ERROR_SUCCESS) {
    result = RegCreateKeyExW(hClass, OLESTR("InprocServer32"), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                             nullptr, &hServer, nullptr);
  }
  if (result == ERROR_SUCCESS) {
    result = SetString(hServer, nullptr, modulePath.c_str());
    if (result == ERROR_SUCCESS) result = SetString(hServer, OLESTR("ThreadingModel"), OLESTR("Both"));
    RegCloseKey(hServer);
  }
  RegCloseKey(hClass);
  return result;
}

// Deletes a key with everything below it, depth first. A subkey that cannot be deleted ends the
// walk (it would come back as the first subkey for ever); the key's own deletion then reports it.
LONG DeleteKeyTree(HKEY hParent, const WCHAR* pszKey) {
  HKEY hKey = nullptr;
  LONG result = RegOpenKeyExW(hParent, pszKey, 0, KEY_ALL_ACCESS, &hKey);
  if (result != ERROR_SUCCESS) return result;
  for (;;) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(hKey, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (DeleteKeyTree(hKey, name) != ERROR_SUCCESS) break;
  }
  RegCloseKey(hKey);
  return RegDeleteKeyW(hParent, pszKey);
}

HRESULT ResultOfFilterMapper(HRESULT hr) {
  // The mapper's answer for a filter that was never registered.
  return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
}

HRESULT RegisterWithMapper(IFilterMapper2* pMapper2, IFilterMapper* pMapper, const AMOVIESETUP_FILTER& setup,
                           bool bRegister) {
  if (pMapper2 != nullptr) {
    HRESULT hr = ResultOfFilterMapper(pMapper2->UnregisterFilter(nullptr, nullptr, *setup.clsID));
    if (FAILED(hr) || !bRegister) return hr;
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = setup.dwMerit;
    rf2.cPins = setup.nPins;
    rf2.rgPins = setup.lpPin;
    return ResultOfFilterMapper(pMapper2->RegisterFilter(*setup.clsID, setup.strName, nullptr, nullptr, nullptr, &rf2));
  }
  HRESULT hr = ResultOfFilterMapper(pMapper->UnregisterFilter(*setup.clsID));
  if (FAILED(hr) || !bRegister) return hr;
  // The filter is registered without pins, so the older mapper needs no pin calls.
  return ResultOfFilterMapper(pMapper->RegisterFilter(*setup.clsID, setup.strName, setup.dwMerit));
}

// The base classes' server registration over the template table.
HRESULT AMovieDllRegisterServer2(bool bRegister) {
  const std::string path = ModulePath(g_hInst);
  if (path.empty()) return HResultFromLastError(ERROR_FILENAME_EXCED_RANGE);
  const WideString widePath = WideFromAnsi(path);
  HRESULT hr = S_OK;
  if (bRegister) {
    for (int i = 0; i < g_cTemplates; ++i) {
      const LONG result = WriteClassKeys(g_Templates[i], widePath);
      if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(result);
    }
  }

  const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IFilterMapper2* pMapper2 = nullptr;
  IFilterMapper* pMapper = nullptr;
  hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                        reinterpret_cast<void**>(&pMapper2));
  if (FAILED(hr)) {
    hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                          reinterpret_cast<void**>(&pMapper));
  }
  if (SUCCEEDED(hr)) {
    for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) {
      if (g_Templates[i].m_pAMovieSetup_Filter == nullptr) continue;
      hr = RegisterWithMapper(pMapper2, pMapper, *g_Templates[i].m_pAMovieSetup_Filter, bRegister);
    }
    if (pMapper2 != nullptr) pMapper2->Release();
    if (pMapper != nullptr) pMapper->Release();
  }
  CoFreeUnusedLibraries();
  if (SUCCEEDED(hrCom)) CoUninitialize();

  if (!bRegister && SUCCEEDED(hr)) {
    for (int i = 0; i < g_cTemplates; ++i) {
      const LONG result = DeleteKeyTree(HKEY_CLASSES_ROOT, ClassKey(*g_Templates[i].m_ClsID).c_str());
      // A key that is not there is already gone.
      hr = result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(result);
    }
  }
  return hr;
}

// The base step has given its apartment back by now; a caller that never initialised COM on
// this thread still gets the categories, so the step takes an apartment of its own when needed.
class CComScope {
 public:
  CComScope() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~CComScope() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
  }
  CComScope(const CComScope&) = delete;
  CComScope& operator=(const CComScope&) = delete;

 private:
  const HRESULT m_hr;
};

HRESULT CreateMapper2(IFilterMapper2** ppMapper) {
  return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                          reinterpret_cast<void**>(ppMapper));
}

HRESULT RegisterCategories(DWORD categories) {
  if (categories == 0) return S_OK;
  CComScope com;
  IFilterMapper2* pMapper = nullptr;
  HRESULT hr = CreateMapper2(&pMapper);
  if (FAILED(hr)) return hr;
  const AMOVIESETUP_FILTER& setup = *g_Templates[0].m_pAMovieSetup_Filter;
  const WideString instance = GuidText(*setup.clsID);
  for (const CategoryEntry& category : kCategories) {
    if ((categories & category.bit) == 0) continue;
    hr = pMapper->CreateCategory(*category.clsid, kFamilyMerit, category.description);
    if (FAILED(hr)) break;
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = kFamilyMerit;
    IMoniker* pMoniker = nullptr;
    hr = pMapper->RegisterFilter(*setup.clsID, g_Templates[0].m_Name, &pMoniker, category.clsid, instance.c_str(),
                                 &rf2);
    if (pMoniker != nullptr) pMoniker->Release();
    if (FAILED(hr)) break;
  }
  pMapper->Release();
  return hr;
}

// Ends with the removal of the filter's per-user settings key, whether or not the mapper could
// be created.
HRESULT UnregisterCategories(DWORD categories) {
  if (categories == 0) return S_OK;
  {
    CComScope com;
    IFilterMapper2* pMapper = nullptr;
    if (SUCCEEDED(CreateMapper2(&pMapper))) {
      for (const CategoryEntry& category : kCategories) {
        if ((categories & category.bit) != 0) pMapper->UnregisterFilter(category.clsid, nullptr, CLSID_XMVLiveProc);
      }
      pMapper->Release();
    }
  }
  DeleteKeyTree(HKEY_CURRENT_USER, kSettingsKey);
  return S_OK;
}

// The module's type library is registered for this build's bitness.
constexpr SYSKIND kSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;

WideString TypeLibraryPath() {
  char path[2 * MAX_PATH];
  const DWORD length = GetModuleFileNameA(g_hModule, path, sizeof(path));
  return length == 0 || length >= sizeof(path) ? WideString() : WideFromAnsi(std::string(path, length));
}

// The path in the thread's code page, cut to what a message of MAX_PATH characters can show.
std::string AnsiPath(LPCWSTR pszPath) {
  char path[MAX_PATH] = "";
  if (pszPath != nullptr) WideCharToMultiByte(CP_ACP, 0, pszPath, -1, path, MAX_PATH, nullptr, nullptr);
  path[MAX_PATH - 1] = '\0';
  return path;
}

void ShowError(const char* text) { MessageBoxA(nullptr, text, "Error", MB_OK); }

}  // namespace

HRESULT X_RegisterTypeLibrary(LPCWSTR pszPath, BOOL bMessageBoxes) {
  ITypeLib* pTypeLib = nullptr;
  HRESULT hr = LoadTypeLib(pszPath, &pTypeLib);
  if (FAILED(hr)) {
    TracePrint("\nX_RegisterTypeLibrary: LoadTypeLib failed 0x%08x", static_cast<unsigned>(hr));
    if (bMessageBoxes) {
      char text[MAX_PATH];
      snprintf(text, sizeof(text), "Failed %s to register type library: %s", GetResultCodeName(hr),
               AnsiPath(pszPath).c_str());
      ShowError(text);
    }
    return hr;
  }
  // RegisterTypeLib takes a writable path, though it does not change it.
  WideString path(pszPath);
  hr = RegisterTypeLib(pTypeLib, &path[0], nullptr);
  if (FAILED(hr)) {
    TracePrint("\nX_RegisterTypeLibrary: RegisterTypeLib failed 0x%08x", static_cast<unsigned>(hr));
    if (bMessageBoxes) {
      char text[MAX_PATH];
      snprintf(text, sizeof(text), "Failed to register type library: %s", AnsiPath(pszPath).c_str());
      ShowError(text);
    }
  }
  pTypeLib->Release();
  return hr;
}

HRESULT RegisterServer() {
  if (RegistrationBelongsToNewerCopy()) return S_OK;
  const HRESULT hr = AMovieDllRegisterServer2(true);
  if (SUCCEEDED(hr)) RegisterCategories(XRMM_CATEGORY_VIDEO_PROCESSORS);
  X_RegisterTypeLibrary(TypeLibraryPath().c_str(), TRUE);
  return hr;
}

HRESULT UnregisterServer() {
  if (RegistrationBelongsToOtherCopy()) return S_OK;
  const HRESULT hr = AMovieDllRegisterServer2(false);
  if (SUCCEEDED(hr)) UnregisterCategories(XRMM_CATEGORY_VIDEO_PROCESSORS);
  UnRegisterTypeLib(LIBID_XMVLiveProcLib, 1, 0, 0, kSysKind);
  return hr;
}
