#include "registry_view.h"

#include <oleauto.h>
#include <strmif.h>
#include <uuids.h>

#include <vector>

namespace lvp_test {

namespace {

std::string Narrow(const OLECHAR* text) {
  std::string out;
  for (const OLECHAR* p = text; p != nullptr && *p != 0; ++p) out.push_back(static_cast<char>(*p));
  return out;
}

}  // namespace

std::string GuidString(REFGUID guid) {
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return Narrow(text);
}

std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + GuidString(clsid); }
std::string ServerKey(REFCLSID clsid) { return ClassKey(clsid) + "\\InprocServer32"; }

std::string RegistryString(HKEY root, const std::string& key, const char* value) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) return "<missing>";
  DWORD type = 0;
  DWORD size = 0;
  std::string out = "<missing>";
  if (RegQueryValueExA(hKey, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(hKey, value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS) {
      out = data.data();
    }
  }
  RegCloseKey(hKey);
  return out;
}

bool RegistryKeyExists(HKEY root, const std::string& key) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  RegCloseKey(hKey);
  return true;
}

std::vector<CategoryEntry> FiltersInCategory(REFCLSID category) {
  std::vector<CategoryEntry> out;
  ComApartment com;
  ICreateDevEnum* pDevEnum = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&pDevEnum)))) {
    return out;
  }
  IEnumMoniker* pEnum = nullptr;
  if (pDevEnum->CreateClassEnumerator(category, &pEnum, 0) == S_OK) {
    IMoniker* pMoniker = nullptr;
    while (pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
      IPropertyBag* pBag = nullptr;
      if (SUCCEEDED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)))) {
        CategoryEntry entry = {"", GUID_NULL};
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(pBag->Read(OLESTR("FriendlyName"), &v, nullptr)) && v.vt == VT_BSTR) {
          entry.friendlyName = Narrow(v.bstrVal);
        }
        VariantClear(&v);
        if (SUCCEEDED(pBag->Read(OLESTR("CLSID"), &v, nullptr)) && v.vt == VT_BSTR) {
          CLSIDFromString(v.bstrVal, &entry.clsid);
        }
        VariantClear(&v);
        out.push_back(entry);
        pBag->Release();
      }
      pMoniker->Release();
    }
    pEnum->Release();
  }
  pDevEnum->Release();
  return out;
}

bool CategoryHolds(REFCLSID category, REFCLSID filter, const std::string& friendlyName) {
  for (const CategoryEntry& entry : FiltersInCategory(category)) {
    if (IsEqualCLSID(entry.clsid, filter) && entry.friendlyName == friendlyName) return true;
  }
  return false;
}

std::string RegisteredTypeLibraryPath(REFGUID libid, WORD major, WORD minor) {
  BSTR path = nullptr;
  if (FAILED(QueryPathOfRegTypeLib(libid, major, minor, 0, &path))) return "";
  const std::string out = Narrow(path);
  SysFreeString(path);
  return out;
}

}  // namespace lvp_test
