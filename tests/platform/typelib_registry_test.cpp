// Where a registered type library is: QueryPathOfRegTypeLib reads the registration's path.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>

#include <gtest/gtest.h>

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

}  // namespace
