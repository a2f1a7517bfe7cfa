// What a host finds of a registration: registry values, filters in a category through the
// system device enumerator, the registered type library.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "tests/support/com_apartment.h"

namespace lvp_test {

// The string value of a key under HKEY_CLASSES_ROOT (or another root); "<missing>" when there is
// no such key or value or it is not a string.
std::string RegistryString(HKEY root, const std::string& key, const char* value = nullptr);
bool RegistryKeyExists(HKEY root, const std::string& key);
// "CLSID\{...}" and the same with "\InprocServer32".
std::string ClassKey(REFCLSID clsid);
std::string ServerKey(REFCLSID clsid);
std::string GuidString(REFGUID guid);

struct CategoryEntry {
  std::string friendlyName;
  CLSID clsid;
};
// The filters of a category as ICreateDevEnum lists them; empty when the category has none.
std::vector<CategoryEntry> FiltersInCategory(REFCLSID category);
bool CategoryHolds(REFCLSID category, REFCLSID filter, const std::string& friendlyName);

// The path the registry gives for the type library, or "" when it is not registered.
std::string RegisteredTypeLibraryPath(REFGUID libid, WORD major, WORD minor);

}  // namespace lvp_test
