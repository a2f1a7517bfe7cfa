// The registry functions: keys, values, buffer-size rules, enumeration, deletion and access.
// Each test works below a key of its own under HKEY_CURRENT_USER\Software\LvpTests, removed
// afterwards; under Wine the peer is its advapi32.
#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/read_only_key.h"

#ifndef _WIN32
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

const char kTestsRoot[] = "Software\\LvpTests";

std::vector<BYTE> Bytes(const void* data, size_t size) {
  const BYTE* p = static_cast<const BYTE*>(data);
  return std::vector<BYTE>(p, p + size);
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_path = std::string(kTestsRoot) + "\\" + info->test_suite_name() + "." + info->name();
    RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                              nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    EXPECT_EQ(RegCloseKey(m_key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str()), ERROR_SUCCESS);
    RegDeleteKeyA(HKEY_CURRENT_USER, kTestsRoot);  // fails while other tests still hold keys there
  }

  HKEY Create(const char* sub, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(m_key, sub, 0, nullptr, 0, access, nullptr, &key, nullptr), ERROR_SUCCESS) << sub;
    return key;
  }
  LONG Open(const char* sub, REGSAM access, HKEY* key) { return RegOpenKeyExA(m_key, sub, 0, access, key); }
  bool Exists(const char* sub) {
    HKEY key;
    if (Open(sub, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  std::vector<BYTE> Query(LPCWSTR name, DWORD* type) {
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(m_key, name, nullptr, type, nullptr, &size), ERROR_SUCCESS);
    std::vector<BYTE> data(size + 1, 0xEE);
    EXPECT_EQ(RegQueryValueExW(m_key, name, nullptr, type, data.data(), &size), ERROR_SUCCESS);
    data.resize(size);
    return data;
  }

  std::string m_path;
  HKEY m_key = nullptr;
};

// ---- values ----------------------------------------------------------------------------------

struct ValueCase {
  const char* label;
  DWORD type;
  std::vector<BYTE> data;
};

TEST_F(RegistryTest, EveryTypeKeepsItsBytes) {
  const DWORD number = 0x12345678;
  const ULONGLONG wide = 0x0102030405060708ull;
  const WCHAR text[] = OLESTR("text");
  const WCHAR multi[] = OLESTR("ab\0cd\0");
  const ValueCase cases[] = {
      {"sz", REG_SZ, Bytes(text, sizeof text)},
      {"expand", REG_EXPAND_SZ, Bytes(OLESTR("%TEMP%\\x"), 18)},
      {"dword", REG_DWORD, Bytes(&number, 4)},
      {"qword", REG_QWORD, Bytes(&wide, 8)},
      {"binary", REG_BINARY, {0, 1, 2, 0xFF, 0x25, 0x22, 0x0A}},
      {"empty binary", REG_BINARY, {}},
      {"multi", REG_MULTI_SZ, Bytes(multi, sizeof multi)},
      {"sz without terminator", REG_SZ, Bytes(text, 8)},
      {"odd-sized sz", REG_SZ, Bytes(text, 3)},
      {"short dword", REG_DWORD, {1, 2, 3}},
      {"unknown type", 0x12345, {9, 8, 7}},
  };
  for (const ValueCase& c : cases) {
    std::vector<WCHAR> name;
    for (const char* p = c.label; *p; ++p) name.push_back((WCHAR)*p);
    name.push_back(0);
    // Not a zero character after the bytes given: the system counts a string's forgotten
    // terminator in when one follows (and so read whatever the heap held there).
    std::vector<BYTE> given(c.data);
    given.insert(given.end(), {0xAA, 0xAA});
    ASSERT_EQ(RegSetValueExW(m_key, name.data(), 0, c.type, given.data(), (DWORD)c.data.size()), ERROR_SUCCESS)
        << c.label;
    DWORD type = 0;
    EXPECT_EQ(Query(name.data(), &type), c.data) << c.label;
    EXPECT_EQ(type, c.type) << c.label;
  }
}

TEST_F(RegistryTest, AnsiStringsAreStoredAsUtf16) {
  ASSERT_EQ(RegSetValueExA(m_key, "sz", 0, REG_SZ, (const BYTE*)"hello", 6), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(m_key, "multi", 0, REG_MULTI_SZ, (const BYTE*)"ab\0cd\0", 7), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(m_key, OLESTR("wide"), 0, REG_EXPAND_SZ, (const BYTE*)OLESTR("wide"), 10), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(m_key, "bin", 0, REG_BINARY, (const BYTE*)"ab", 2), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(Query(OLESTR("sz"), &type), Bytes(OLESTR("hello"), 12));
  EXPECT_EQ(Query(OLESTR("multi"), &type), Bytes(OLESTR("ab\0cd\0"), 14));
  EXPECT_EQ(Query(OLESTR("bin"), &type), Bytes("ab", 2)) << "binary data is not converted";

  char buffer[16];
  DWORD size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExA(m_key, "wide", nullptr, &type, (BYTE*)buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_EXPAND_SZ);
  EXPECT_EQ(size, 5u);
  EXPECT_STREQ(buffer, "wide");
  size = 0;
  ASSERT_EQ(RegQueryValueExA(m_key, "multi", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);
}

TEST_F(RegistryTest, QueryFollowsTheBufferSizeRules) {
  ASSERT_EQ(RegSetValueExA(m_key, "s", 0, REG_SZ, (const BYTE*)"hello", 6), ERROR_SUCCESS);
  DWORD type = 99, size = 0;
  EXPECT_EQ(RegQueryValueExW(m_key, OLESTR("s"), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(type, (DWORD)REG_SZ);

  BYTE buffer[16];
  memset(buffer, 'x', sizeof buffer);
  size = 11;
  type = 99;
  EXPECT_EQ(RegQueryValueExW(m_key, OLESTR("s"), nullptr, &type, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u) << "the size needed";
  EXPECT_EQ(type, (DWORD)REG_SZ) << "the type is given with ERROR_MORE_DATA";
  size = 5;
  EXPECT_EQ(RegQueryValueExA(m_key, "s", nullptr, nullptr, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(buffer[0], 'x') << "the A form leaves a short buffer untouched";
  size = 6;
  EXPECT_EQ(RegQueryValueExA(m_key, "s", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_STREQ((const char*)buffer, "hello");

  EXPECT_EQ(RegQueryValueExA(m_key, "s", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(m_key, "missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(m_key, "s", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS)
      << "an existence test needs no size";
}

TEST_F(RegistryTest, DefaultValueAndNullData) {
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(m_key, "", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND)
      << "a new key has no default value";
  const DWORD seven = 7;
  ASSERT_EQ(RegSetValueExA(m_key, nullptr, 0, REG_DWORD, (const BYTE*)&seven, 4), ERROR_SUCCESS);
  DWORD type = 0, value = 0;
  size = 4;
  EXPECT_EQ(RegQueryValueExA(m_key, "", nullptr, &type, (BYTE*)&value, &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(type, (DWORD)REG_DWORD);

  EXPECT_EQ(RegSetValueExA(m_key, "nul", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  EXPECT_EQ(RegQueryValueExA(m_key, "nul", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueExA(m_key, "nul", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);
  size = 99;
  EXPECT_EQ(RegQueryValueExW(m_key, OLESTR("nul"), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
}

TEST_F(RegistryTest, OldFormsReadAndWriteASubkeysDefaultString) {
  EXPECT_EQ(RegSetValueA(m_key, "sub\\deeper", REG_SZ, "text", 0), ERROR_SUCCESS);
  char buffer[16] = {};
  LONG size = sizeof buffer;
  EXPECT_EQ(RegQueryValueA(m_key, "sub\\deeper", buffer, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "text");
  EXPECT_EQ(size, 5);
  WCHAR wide[16] = {};
  size = sizeof wide;
  EXPECT_EQ(RegQueryValueW(m_key, OLESTR("sub\\deeper"), wide, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(memcmp(wide, OLESTR("text"), 10), 0);
  EXPECT_EQ(RegSetValueA(m_key, "sub", REG_DWORD, "text", 0), ERROR_INVALID_PARAMETER);
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueA(m_key, "missing", buffer, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeletingAValue) {
  ASSERT_EQ(RegSetValueExA(m_key, "v", 0, REG_SZ, (const BYTE*)"a", 2), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(m_key, "V"), ERROR_SUCCESS) << "names compare without case";
  EXPECT_EQ(RegQueryValueExA(m_key, "v", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(m_key, OLESTR("v")), ERROR_FILE_NOT_FOUND);
}

// ---- keys ------------------------------------------------------------------------------------

TEST_F(RegistryTest, CreateMakesThePathAndTellsWhatItDid) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(m_key, "a\\b\\c", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, (DWORD)REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExA(m_key, "A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, (DWORD)REG_OPENED_EXISTING_KEY) << "names compare without case";
  RegCloseKey(key);
  EXPECT_TRUE(Exists("a\\b"));
  EXPECT_TRUE(Exists("a\\\\b\\"));
  ASSERT_EQ(RegCreateKeyExA(m_key, "a\\\\d\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(Exists("a\\d")) << "empty names between backslashes are skipped";

  EXPECT_EQ(RegCreateKeyExA(m_key, "\\lead", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_BAD_PATHNAME);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(Open("\\a", KEY_READ, &key), ERROR_BAD_PATHNAME);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "\\CLSID", 0, KEY_READ, &key), ERROR_SUCCESS)
      << "one leading backslash is taken below HKEY_CLASSES_ROOT";
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "\\\\CLSID", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
  key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(Open("a\\missing", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryTest, AHandleSeesWhatAnotherHandleWrote) {
  HKEY first = Create("shared"), second = nullptr;
  ASSERT_EQ(Open("shared", KEY_READ, &second), ERROR_SUCCESS);
  EXPECT_NE(first, second);
  const DWORD v = 42;
  ASSERT_EQ(RegSetValueExA(first, "n", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_SUCCESS);
  DWORD read = 0, size = 4;
  EXPECT_EQ(RegQueryValueExA(second, "n", nullptr, nullptr, (BYTE*)&read, &size), ERROR_SUCCESS);
  EXPECT_EQ(read, 42u);
  EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(second), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(second), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, DeleteKeyRules) {
  RegCloseKey(Create("parent\\child"));
  EXPECT_EQ(RegDeleteKeyA(m_key, "parent"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
  EXPECT_EQ(RegDeleteKeyA(m_key, "missing"), ERROR_FILE_NOT_FOUND);

  HKEY child = nullptr;
  ASSERT_EQ(Open("parent\\child", KEY_ALL_ACCESS, &child), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(m_key, "parent\\CHILD"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists("parent\\child"));
  const DWORD v = 1;
  HKEY sub = nullptr;
  DWORD size = 0;
  EXPECT_EQ(RegSetValueExA(child, "x", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryValueExA(child, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyExA(child, "sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_KEY_DELETED);
  RegCloseKey(Create("parent\\child"));
  EXPECT_EQ(RegSetValueExA(child, "x", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_KEY_DELETED)
      << "a key made again under the same name is another key";
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);

  HKEY self = Create("self");
  EXPECT_EQ(RegDeleteKeyA(self, ""), ERROR_SUCCESS) << "an empty name deletes the key itself";
  RegCloseKey(self);
  EXPECT_FALSE(Exists("self"));
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
  HKEY deep = Create("tree\\a\\b");
  const DWORD v = 1;
  RegSetValueExA(deep, "x", 0, REG_DWORD, (const BYTE*)&v, 4);
  RegCloseKey(deep);
  HKEY tree = Create("tree");
  RegSetValueExA(tree, "y", 0, REG_DWORD, (const BYTE*)&v, 4);
  RegCloseKey(Create("tree\\c"));

  EXPECT_EQ(RegDeleteTreeA(tree, nullptr), ERROR_SUCCESS) << "a null name empties the key";
  DWORD subkeys = 9, values = 9;
  EXPECT_EQ(RegQueryInfoKeyA(tree, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 0u);
  EXPECT_EQ(values, 0u);
  RegCloseKey(tree);
  EXPECT_TRUE(Exists("tree"));

  RegCloseKey(Create("tree\\a\\b"));
  EXPECT_EQ(RegDeleteTreeA(m_key, "tree"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists("tree"));
  EXPECT_EQ(RegDeleteTreeA(m_key, "tree"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, AccessRightsOfAHandle) {
  HKEY readOnly = nullptr, writeOnly = nullptr;
  ASSERT_EQ(RegSetValueExA(m_key, "v", 0, REG_SZ, (const BYTE*)"a", 2), ERROR_SUCCESS);
  ASSERT_EQ(Open("", KEY_READ, &readOnly), ERROR_SUCCESS);
  ASSERT_EQ(Open("", KEY_SET_VALUE, &writeOnly), ERROR_SUCCESS);
  DWORD size = 0;
  char name[8];
  DWORD count = sizeof name;
  EXPECT_EQ(RegSetValueExA(readOnly, "w", 0, REG_SZ, (const BYTE*)"a", 2), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(readOnly, "v"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExA(readOnly, "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(writeOnly, "v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegEnumValueA(writeOnly, 0, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegEnumKeyExA(writeOnly, 0, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(writeOnly, "v"), ERROR_SUCCESS);
  RegCloseKey(readOnly);
  RegCloseKey(writeOnly);
}

// A key whose access list grants reading only (natively the platform's stand-in for one): what
// asks for more is refused, a handle opened before keeps its rights, and lifting it restores all.
TEST_F(RegistryTest, KeyThatGrantsReadingOnly) {
  HKEY before = Create("ro");
  ASSERT_EQ(RegSetValueExA(before, "v", 0, REG_SZ, (const BYTE*)"a", 2), ERROR_SUCCESS);
  const std::string path = m_path + "\\ro";
  struct Case {
    const char* what;
    std::function<LONG(HKEY*)> call;
    LONG whileReadOnly;
  };
  const Case cases[] = {
      {"open to read", [&](HKEY* k) { return Open("ro", KEY_READ, k); }, ERROR_SUCCESS},
      {"open to set values", [&](HKEY* k) { return Open("ro", KEY_SET_VALUE, k); }, ERROR_ACCESS_DENIED},
      {"open to write", [&](HKEY* k) { return Open("ro", KEY_WRITE, k); }, ERROR_ACCESS_DENIED},
      {"create it again to write",
       [&](HKEY* k) { return RegCreateKeyExA(m_key, "ro", 0, nullptr, 0, KEY_WRITE, nullptr, k, nullptr); },
       ERROR_ACCESS_DENIED},
  };
  {
    lvp_test::ReadOnlyKey readOnly(HKEY_CURRENT_USER, path);
    ASSERT_TRUE(readOnly.Made());
    for (const Case& c : cases) {
      HKEY key = nullptr;
      EXPECT_EQ(c.call(&key), c.whileReadOnly) << c.what;
      if (key != nullptr) RegCloseKey(key);
    }
    EXPECT_EQ(RegSetValueExA(before, "w", 0, REG_SZ, (const BYTE*)"b", 2), ERROR_SUCCESS);
  }
  for (const Case& c : cases) {
    HKEY key = nullptr;
    EXPECT_EQ(c.call(&key), ERROR_SUCCESS) << c.what << ", lifted";
    if (key != nullptr) RegCloseKey(key);
  }
  RegCloseKey(before);
}

TEST_F(RegistryTest, BadHandles) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(nullptr, "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x1233), "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExA(reinterpret_cast<HKEY>(0x1233), "x", 0, REG_SZ, (const BYTE*)"a", 2),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x1233)), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, ClassesRootIsTheMachinesClassesKey) {
  const std::string sub = "LvpTests." + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, nullptr, 0, REG_SZ, (const BYTE*)"seen", 5);
  RegCloseKey(key);
  const std::string machine = "SOFTWARE\\Classes\\" + sub;
  char text[8] = {};
  DWORD size = sizeof text;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, machine.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(key, "", nullptr, nullptr, (BYTE*)text, &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "seen");
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, sub.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, machine.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// ---- enumeration -----------------------------------------------------------------------------

TEST_F(RegistryTest, SubkeysEnumerateInNameOrder) {
  for (const char* name : {"zeta", "Alpha", "beta", "Zz", "a0", "a"}) RegCloseKey(Create(name));
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[32];
    DWORD count = sizeof name;
    FILETIME time = {};
    const LONG status = RegEnumKeyExA(m_key, i, name, &count, nullptr, nullptr, nullptr, &time);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(count, strlen(name));
    EXPECT_NE(time.dwHighDateTime, 0u);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "a0", "Alpha", "beta", "zeta", "Zz"}));

  char small[5];
  DWORD count = sizeof small;
  EXPECT_EQ(RegEnumKeyExA(m_key, 2, small, &count, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA)
      << "\"Alpha\" needs room for its terminator";
  EXPECT_EQ(count, 5u) << "the count is left as it was";
  WCHAR wide[6];
  count = 6;
  EXPECT_EQ(RegEnumKeyExW(m_key, 2, wide, &count, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(memcmp(wide, OLESTR("Alpha"), 12), 0);
  EXPECT_EQ(RegEnumKeyA(m_key, 5, small, sizeof small), ERROR_SUCCESS);
  EXPECT_STREQ(small, "Zz");
  EXPECT_EQ(RegEnumKeyA(m_key, 6, small, sizeof small), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, ValuesEnumerateWithTheirData) {
  const DWORD seven = 7;
  for (const char* name : {"zeta", "Alpha", "beta"}) RegSetValueExA(m_key, name, 0, REG_DWORD, (const BYTE*)&seven, 4);
  RegSetValueExA(m_key, "", 0, REG_SZ, (const BYTE*)"default", 8);
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[32];
    DWORD count = sizeof name, type = 0, size = 0;
    const LONG status = RegEnumValueA(m_key, i, name, &count, nullptr, &type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(size, name[0] == 0 ? 8u : 4u);
    EXPECT_EQ(type, name[0] == 0 ? (DWORD)REG_SZ : (DWORD)REG_DWORD);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"", "Alpha", "beta", "zeta"}));

  char name[8];
  DWORD count = 5, size = 2, type = 0;
  BYTE data[4];
  EXPECT_EQ(RegEnumValueA(m_key, 1, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(count, 5u);
  count = sizeof name;
  EXPECT_EQ(RegEnumValueA(m_key, 1, name, &count, nullptr, &type, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, (DWORD)REG_DWORD);
  size = 4;
  count = sizeof name;
  EXPECT_EQ(RegEnumValueA(m_key, 1, name, &count, nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Alpha");
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(memcmp(data, &seven, 4), 0);
  WCHAR wide[8];
  count = 8;
  size = 0;
  EXPECT_EQ(RegEnumValueW(m_key, 0, wide, &count, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(size, 16u) << "the W form gives the UTF-16 size";
}

TEST_F(RegistryTest, InfoKeyCountsAndLengths) {
  for (const char* name : {"abc", "longer name"}) RegCloseKey(Create(name));
  RegSetValueExA(m_key, "v", 0, REG_DWORD, (const BYTE*)"abcd", 4);
  RegSetValueExA(m_key, "value name", 0, REG_SZ, (const BYTE*)"ab", 3);
  RegSetValueExA(m_key, "m", 0, REG_MULTI_SZ, (const BYTE*)"ab\0cd\0", 7);
  for (bool wide : {false, true}) {
    DWORD subkeys = 0, maxKey = 0, maxClass = 9, values = 0, maxName = 0, maxData = 0;
    const LONG status =
        wide ? RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, &subkeys, &maxKey, &maxClass, &values, &maxName,
                                &maxData, nullptr, nullptr)
             : RegQueryInfoKeyA(m_key, nullptr, nullptr, nullptr, &subkeys, &maxKey, &maxClass, &values, &maxName,
                                &maxData, nullptr, nullptr);
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 2u);
    EXPECT_EQ(maxKey, 11u);
    EXPECT_EQ(maxClass, 0u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxName, 10u);
    EXPECT_EQ(maxData, 14u) << "the size of the UTF-16 multi-string, enough for either form";
  }
}

// ---- processes and the file ------------------------------------------------------------------

TEST(EnvironmentTest, ExpandingKnownNamesOnly) {
  ASSERT_TRUE(SetEnvironmentVariableA("LVP_EXPAND_TEST", "value"));
  char out[64];
  EXPECT_EQ(ExpandEnvironmentStringsA("a%LVP_EXPAND_TEST%b%LVP_NOT_SET%c%", out, sizeof out), 23u);
  EXPECT_STREQ(out, "avalueb%LVP_NOT_SET%c%");
  EXPECT_EQ(ExpandEnvironmentStringsA("x%LVP_NOT_SET%LVP_EXPAND_TEST%", out, sizeof out), 31u);
  EXPECT_STREQ(out, "x%LVP_NOT_SET%LVP_EXPAND_TEST%") << "the scan goes on after an unknown name";
  EXPECT_EQ(ExpandEnvironmentStringsA("%lvp_expand_test%%%", out, sizeof out), 8u);
  EXPECT_STREQ(out, "value%%") << "names compare without case";
  EXPECT_EQ(ExpandEnvironmentStringsA("%LVP_EXPAND_TEST%", out, 3), 6u) << "the size needed";
  WCHAR wide[16];
  EXPECT_EQ(ExpandEnvironmentStringsW(OLESTR("<%LVP_EXPAND_TEST%>"), wide, 16), 8u);
  EXPECT_EQ(memcmp(wide, OLESTR("<value>"), 16), 0);
  SetEnvironmentVariableA("LVP_EXPAND_TEST", nullptr);
}

#ifndef _WIN32
// A registration tool and a host are two processes sharing the registry file.
int RunChild(const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RegistryTest, AnotherProcessSeesEveryChange) {
  const std::string path = m_path;
  // Names and data that the file must carry exactly.
  const WCHAR oddName[] = {u'q', u'"', u'%', u'\n', u'\\', 0x00E9, 0xD800, u'x', 0};
  const BYTE binary[] = {0, 0x0A, 0x22, 0x25, 0xFF};
  const WCHAR text[] = {u'a', u'"', u'%', 0x20AC, 0xDBFF, 0xDFFF, 0};
  ASSERT_EQ(RegSetValueExW(m_key, oddName, 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(m_key, OLESTR("text"), 0, REG_EXPAND_SZ, (const BYTE*)text, sizeof text), ERROR_SUCCESS);
  RegCloseKey(Create("sub\\k\"ey"));
  EXPECT_EQ(RunChild([&] {
              HKEY key;
              if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
              BYTE data[32];
              DWORD size = sizeof data, type = 0;
              bool ok = RegQueryValueExW(key, oddName, nullptr, &type, data, &size) == ERROR_SUCCESS &&
                        type == REG_BINARY && size == sizeof binary && memcmp(data, binary, size) == 0;
              size = sizeof data;
              ok = ok && RegQueryValueExW(key, OLESTR("text"), nullptr, &type, data, &size) == ERROR_SUCCESS &&
                   type == REG_EXPAND_SZ && size == sizeof text && memcmp(data, text, size) == 0;
              HKEY sub;
              ok = ok && RegOpenKeyExA(key, "sub\\k\"ey", 0, KEY_READ, &sub) == ERROR_SUCCESS;
              const DWORD v = 5;
              ok = ok && RegSetValueExA(key, "from child", 0, REG_DWORD, (const BYTE*)&v, 4) == ERROR_SUCCESS;
              ok = ok && RegDeleteKeyA(key, "sub\\k\"ey") == ERROR_SUCCESS;
              return ok;
            }),
            0);
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExA(m_key, "from child", nullptr, nullptr, (BYTE*)&v, &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 5u);
  EXPECT_FALSE(Exists("sub\\k\"ey"));
  EXPECT_TRUE(Exists("sub"));
}

TEST_F(RegistryTest, ProcessesWritingAtOnceLoseNothing) {
  const std::string path = m_path;
  constexpr int kWriters = 4, kValues = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      HKEY key;
      bool ok = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS;
      for (int i = 0; ok && i < kValues; ++i) {
        const std::string name = std::to_string(w) + "." + std::to_string(i);
        const DWORD v = (DWORD)(w * 1000 + i);
        ok = RegSetValueExA(key, name.c_str(), 0, REG_DWORD, (const BYTE*)&v, 4) == ERROR_SUCCESS;
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, (DWORD)(kWriters * kValues));
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExA(m_key, "3.24", nullptr, nullptr, (BYTE*)&v, &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 3024u);
}

class RegistryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = getenv("LVP_REGISTRY");
    m_previous = previous != nullptr ? previous : "";
    char folder[] = "/tmp/lvp-registry-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
    m_file = m_folder + "/registry";
    setenv("LVP_REGISTRY", m_file.c_str(), 1);
  }
  void TearDown() override {
    if (m_previous.empty())
      unsetenv("LVP_REGISTRY");
    else
      setenv("LVP_REGISTRY", m_previous.c_str(), 1);
    std::string command = "rm -rf '" + m_folder + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
  std::string Contents() {
    std::ifstream in(m_file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string m_previous, m_folder, m_file;
};

TEST_F(RegistryFileTest, AFileThatDoesNotParseIsReportedAndKept) {
  {
    std::ofstream out(m_file);
    out << "LVP registry 1\nkey 20 0 \"HKEY_CURRENT_USER\\unterminated\n";
  }
  const std::string before = Contents();
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "unterminated", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(Contents(), before);
}

TEST_F(RegistryFileTest, AChangeThatCannotBeWrittenIsNotKept) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "kept", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The new file is written beside the old one first; a folder in its place makes that fail.
  ASSERT_EQ(mkdir((m_file + ".new").c_str(), 0777), 0);
  const DWORD v = 1;
  EXPECT_EQ(RegSetValueExA(key, "lost", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_CANTWRITE);
  EXPECT_EQ(RegQueryValueExA(key, "lost", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  rmdir((m_file + ".new").c_str());
  EXPECT_EQ(RegSetValueExA(key, "lost", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_NE(Contents().find("value \"lost\" dword:00000001"), std::string::npos) << Contents();
}
#endif

}  // namespace
