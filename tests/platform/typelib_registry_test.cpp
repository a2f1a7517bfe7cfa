// Type library registrations: QueryPathOfRegTypeLib reads the registration's path; RegisterTypeLib
// and UnRegisterTypeLib write and remove the keys Windows writes, and LoadRegTypeLib finds the
// library through them.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>

#include <gtest/gtest.h>

#include "typelib/typelib_test_types.h"

namespace {

// {7A4E2C91-3B5D-4F08-9C1E-6D2B8A0F4C37}: a library registered by hand for the test.
const GUID kLibrary = {0x7A4E2C91, 0x3B5D, 0x4F08, {0x9C, 0x1E, 0x6D, 0x2B, 0x8A, 0x0F, 0x4C, 0x37}};
const char kLibraryKey[] = "TypeLib\\{7A4E2C91-3B5D-4F08-9C1E-6D2B8A0F4C37}";

TEST(TypeLibRegistryTest, QueryPathOfRegTypeLibReadsTheRegisteredPath) {
  const std::string key = std::string(kLibraryKey) + "\\1.a\\0\\win32";
  HKEY hkey;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hkey, nullptr),
            ERROR_SUCCESS);
  const char path[] = "c:\\lvp\\library.tlb";
  RegSetValueExA(hkey, nullptr, 0, REG_SZ, (const BYTE*)path, sizeof path);
  RegCloseKey(hkey);

  BSTR found = nullptr;
  EXPECT_EQ(QueryPathOfRegTypeLib(kLibrary, 1, 10, 0, &found), S_OK) << "the minor version is hexadecimal";
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(SysStringLen(found), sizeof path - 1);
  EXPECT_EQ(found[3], (OLECHAR)'l');
  SysFreeString(found);
  found = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(QueryPathOfRegTypeLib(kLibrary, 2, 0, 0, &found), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, kLibraryKey), ERROR_SUCCESS);
}

std::string Value(const std::string& key, const char* name = nullptr) {
  char data[512] = {};
  DWORD size = sizeof data - 1;
  HKEY hkey;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return "(no key)";
  const LSTATUS status = RegQueryValueExA(hkey, name, nullptr, nullptr, (BYTE*)data, &size);
  RegCloseKey(hkey);
  return status == ERROR_SUCCESS ? std::string(data) : "(no value)";
}

bool KeyExists(const std::string& key) { return Value(key, "(probe)") != "(no key)"; }

const char kTestLibraryKey[] = "TypeLib\\{6B1E5C2A-0D43-4E8F-9A27-3C5D7E9F1B02}";
const char* const kInterfaceKeys[] = {"Interface\\{6B1E5C2A-0D43-4E8F-9A27-3C5D7E9F1B03}",
                                      "Interface\\{6B1E5C2A-0D43-4E8F-9A27-3C5D7E9F1B04}",
                                      "Interface\\{6B1E5C2A-0D43-4E8F-9A27-3C5D7E9F1B06}"};
const char* const kInterfaceNames[] = {"ICounter", "IEmpty", "ICounter2"};

// Registration, what it wrote, loading through it, and unregistration, in one case: they share
// the library's keys.
TEST(TypeLibRegistryTest, RegisterLoadAndUnregister) {
  const std::string path = TypelibFilePath();
  const std::string folder = path.substr(0, path.find_last_of("/\\"));
  ITypeLib* lib = nullptr;
  ASSERT_EQ(S_OK, LoadTypeLibEx(Ole(path).c_str(), REGKIND_NONE, &lib));
  EXPECT_FALSE(KeyExists(kTestLibraryKey)) << "REGKIND_NONE registers nothing";
  // MinGW declares the paths as writable strings.
  std::basic_string<OLECHAR> wide = Ole(path), help = Ole("c:\\help");
  ASSERT_EQ(S_OK, RegisterTypeLib(lib, &wide[0], nullptr));

  const std::string version = std::string(kTestLibraryKey) + "\\1.2";
  const char* platform = sizeof(void*) == 8 ? "\\0\\win64" : "\\0\\win32";
  EXPECT_EQ("Typelib Test Library", Value(version));
  EXPECT_EQ(path, Value(version + platform));
  EXPECT_EQ("8", Value(version + "\\FLAGS")) << "LIBFLAG_FHASDISKIMAGE";
  EXPECT_EQ(folder, Value(version + "\\HELPDIR"));
  for (int i = 0; i < 3; ++i) {
    const std::string key = kInterfaceKeys[i];
    EXPECT_EQ(kInterfaceNames[i], Value(key));
    EXPECT_EQ("{00020424-0000-0000-C000-000000000046}", Value(key + "\\ProxyStubClsid"));
    EXPECT_EQ("{00020424-0000-0000-C000-000000000046}", Value(key + "\\ProxyStubClsid32"));
    EXPECT_EQ("{6B1E5C2A-0D43-4E8F-9A27-3C5D7E9F1B02}", Value(key + "\\TypeLib"));
    EXPECT_EQ("1.2", Value(key + "\\TypeLib", "Version"));
  }
  EXPECT_FALSE(KeyExists("Interface\\{6B1E5C2A-0D43-4E8F-9A27-3C5D7E9F1B05}")) << "a class is no interface";

  // A help folder of its own.
  ASSERT_EQ(S_OK, RegisterTypeLib(lib, &wide[0], &help[0]));
  EXPECT_EQ("c:\\help", Value(version + "\\HELPDIR"));
  lib->Release();

  // Found by its identifier: the same major version, a minor version not above the registered one.
  for (WORD minor : {0, 1, 2}) {
    ITypeLib* found = nullptr;
    ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_LvpTypelibTestLib, 1, minor, 0, &found)) << minor;
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(S_OK, found->GetLibAttr(&attr));
    EXPECT_EQ(2, attr->wMinorVerNum);
    found->ReleaseTLibAttr(attr);
    found->Release();
  }
  ITypeLib* none = nullptr;
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, LoadRegTypeLib(LIBID_LvpTypelibTestLib, 1, 3, 0, &none));
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, LoadRegTypeLib(LIBID_LvpTypelibTestLib, 2, 0, 0, &none));
  EXPECT_EQ(nullptr, none);

  // Unregistration removes it all, and the parents it leaves empty.
  ASSERT_EQ(S_OK, UnRegisterTypeLib(LIBID_LvpTypelibTestLib, 1, 2, 0, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32));
  EXPECT_FALSE(KeyExists(kTestLibraryKey));
  for (const char* key : kInterfaceKeys) EXPECT_FALSE(KeyExists(key)) << key;
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, LoadRegTypeLib(LIBID_LvpTypelibTestLib, 1, 2, 0, &none));
  EXPECT_EQ(E_INVALIDARG, UnRegisterTypeLib(LIBID_LvpTypelibTestLib, 1, 2, 0, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32))
      << "nothing left to remove";

  // LoadTypeLibEx registers when asked, here the module's library.
  const std::string module = TypelibModulePath();
  ASSERT_EQ(S_OK, LoadTypeLibEx(Ole(module).c_str(), REGKIND_REGISTER, &lib));
  lib->Release();
  // Wine writes the full path in its long form ("\\?\" before it).
  const std::string registered = Value(version + platform);
  EXPECT_EQ(module, registered.substr(registered.size() >= module.size() ? registered.size() - module.size() : 0));
  EXPECT_EQ(S_OK, UnRegisterTypeLib(LIBID_LvpTypelibTestLib, 1, 2, 0, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32));
  EXPECT_FALSE(KeyExists(kTestLibraryKey));
}

}  // namespace
