// The registry and INI backends: the stored forms, the text conventions of scalars, strings
// bounded by the caller's storage, the INI section erase and the 259-character cut.
#include "settings/readable_persistence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/settings_test_util.h"
#include "tests/support/guarded_buffer.h"

namespace {

using namespace XRCommon;

// A backend kept alive by the test (one reference), released at its end.
template <class T>
class Held {
 public:
  explicit Held(T* backend) : m_p(backend) { m_p->AddRef(); }
  ~Held() { m_p->Release(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* operator->() const { return m_p; }

 private:
  T* m_p;
};

class RegistryBackendTest : public testing::Test {
 protected:
  Held<CXRRegReadablePersistence> Backend() {
    return Held<CXRRegReadablePersistence>(new CXRRegReadablePersistence(HKEY_CURRENT_USER, m_key.Path().c_str()));
  }
  std::string Text(const char* name) {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    if (!m_key.Value(name, &type, &bytes) || type != REG_SZ) return "<none>";
    return std::string(bytes.begin(), bytes.end());
  }
  lvp_test::ScratchKey m_key{"registry"};
};

TEST_F(RegistryBackendTest, ScalarIsStoredAsItsText) {
  Held<CXRRegReadablePersistence> backend = Backend();
  const LONG value = 42;
  ASSERT_EQ(S_OK, backend->WriteValue(&value, sizeof(value), "Answer", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ(std::string("42\0", 3), Text("Answer"));
  LONG read = 0;
  ASSERT_EQ(S_OK, backend->ReadValue(&read, sizeof(read), "answer", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ(42, read);
}

TEST_F(RegistryBackendTest, EmptyTextFailsForScalarsOnly) {
  Held<CXRRegReadablePersistence> backend = Backend();
  BSTR empty = SysAllocString(OLESTR(""));
  EXPECT_EQ(E_FAIL, backend->WriteValue(&empty, sizeof(empty), "Name", XR_VALUE_SCALAR, VT_BSTR));
  EXPECT_FALSE(m_key.HasValue("Name"));
  SysFreeString(empty);
  ASSERT_EQ(S_OK, backend->WriteValue("", 1, "Text", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_EQ(std::string("\0", 1), Text("Text"));
  char read[4] = {'#', '#', '#', '#'};
  ASSERT_EQ(S_OK, backend->ReadValue(read, sizeof(read), "Text", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_EQ('\0', read[0]);
  LONG scalar = 5;
  EXPECT_EQ(E_FAIL, backend->ReadValue(&scalar, sizeof(scalar), "Text", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ(5, scalar);
}

TEST_F(RegistryBackendTest, BlocksMustHaveTheExactLength) {
  Held<CXRRegReadablePersistence> backend = Backend();
  const BYTE block[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(S_OK, backend->WriteValue(block, sizeof(block), "Block", XR_VALUE_BINARY, VT_EMPTY));
  DWORD type = 0;
  std::vector<BYTE> bytes;
  ASSERT_TRUE(m_key.Value("Block", &type, &bytes));
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  EXPECT_EQ(std::vector<BYTE>(block, block + 5), bytes);
  lvp_test::GuardedBuffer shorter(4, 0xEE), longer(6, 0xEE), exact(5, 0xEE);
  EXPECT_EQ(E_FAIL, backend->ReadValue(shorter.data(), 4, "Block", XR_VALUE_BINARY, VT_EMPTY));
  EXPECT_EQ(E_FAIL, backend->ReadValue(longer.data(), 6, "Block", XR_VALUE_BINARY, VT_EMPTY));
  EXPECT_TRUE(shorter.Intact() && longer.Intact());
  EXPECT_EQ(0xEE, shorter.data()[0]);
  EXPECT_EQ(0xEE, longer.data()[0]);
  ASSERT_EQ(S_OK, backend->ReadValue(exact.data(), 5, "Block", XR_VALUE_BINARY, VT_EMPTY));
  EXPECT_EQ(0, std::memcmp(block, exact.data(), 5));
}

TEST_F(RegistryBackendTest, ReadingAMissingKeyCreatesItEmpty) {
  Held<CXRRegReadablePersistence> backend = Backend();
  ASSERT_FALSE(m_key.Exists());
  LONG value = 3;
  EXPECT_EQ(E_FAIL, backend->ReadValue(&value, sizeof(value), "Missing", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ(3, value);
  EXPECT_TRUE(m_key.Exists());
  EXPECT_FALSE(m_key.HasValue("Missing"));
}

TEST_F(RegistryBackendTest, ValuesOfAnotherTypeAreRefused) {
  Held<CXRRegReadablePersistence> backend = Backend();
  const DWORD number = 7;
  ASSERT_TRUE(m_key.SetValue("Number", REG_DWORD, &number, sizeof(number)));
  LONG value = 3;
  EXPECT_EQ(E_FAIL, backend->ReadValue(&value, sizeof(value), "Number", XR_VALUE_SCALAR, VT_I4));
  char text[8] = "keep";
  EXPECT_EQ(E_FAIL, backend->ReadValue(text, sizeof(text), "Number", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_STREQ("keep", text);
  ASSERT_TRUE(m_key.SetValue("Text", REG_SZ, "abc", 4));
  BYTE block[4];
  EXPECT_EQ(E_FAIL, backend->ReadValue(block, sizeof(block), "Text", XR_VALUE_BINARY, VT_EMPTY));
}

TEST_F(RegistryBackendTest, TextThatDoesNotConvertLeavesTheScalar) {
  Held<CXRRegReadablePersistence> backend = Backend();
  ASSERT_TRUE(m_key.SetValue("Mode", REG_SZ, "fast", 5));
  LONG value = 9;
  EXPECT_EQ(E_FAIL, backend->ReadValue(&value, sizeof(value), "Mode", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ(9, value);
}

TEST_F(RegistryBackendTest, StringsThatDoNotFitAreRefused) {
  Held<CXRRegReadablePersistence> backend = Backend();
  ASSERT_EQ(S_OK, backend->WriteValue("abcdef", 7, "Text", XR_VALUE_STRING, VT_EMPTY));
  lvp_test::GuardedBuffer small(6, '#');
  EXPECT_EQ(E_FAIL, backend->ReadValue(small.data(), 6, "Text", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_TRUE(small.Intact());
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ('#', small.data()[i]);
  lvp_test::GuardedBuffer fits(7, '#');
  ASSERT_EQ(S_OK, backend->ReadValue(fits.data(), 7, "Text", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_STREQ("abcdef", reinterpret_cast<const char*>(fits.data()));
}

TEST_F(RegistryBackendTest, BstrScalarsAreCopiesBothWays) {
  Held<CXRRegReadablePersistence> backend = Backend();
  BSTR name = SysAllocString(OLESTR("Ostrel"));
  ASSERT_EQ(S_OK, backend->WriteValue(&name, sizeof(name), "Name", XR_VALUE_SCALAR, VT_BSTR));
  EXPECT_EQ(6u, SysStringLen(name));  // the caller's string is neither changed nor freed
  BSTR read = nullptr;
  ASSERT_EQ(S_OK, backend->ReadValue(&read, sizeof(read), "Name", XR_VALUE_SCALAR, VT_BSTR));
  ASSERT_NE(nullptr, read);
  EXPECT_NE(name, read);
  EXPECT_EQ(0, std::memcmp(name, read, 7 * sizeof(OLECHAR)));
  SysFreeString(read);
  SysFreeString(name);
}

TEST_F(RegistryBackendTest, ValuesAreFoundByNameInAnyOrder) {
  Held<CXRRegReadablePersistence> backend = Backend();
  const LONG a = 1, b = 2;
  ASSERT_EQ(S_OK, backend->WriteValue(&a, 4, "a", XR_VALUE_SCALAR, VT_I4));
  ASSERT_EQ(S_OK, backend->WriteValue(&b, 4, "b", XR_VALUE_SCALAR, VT_I4));
  LONG first = 0, second = 0;
  ASSERT_EQ(S_OK, backend->ReadValue(&second, 4, "b", XR_VALUE_SCALAR, VT_I4));
  ASSERT_EQ(S_OK, backend->ReadValue(&first, 4, "a", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ(1, first);
  EXPECT_EQ(2, second);
}

TEST_F(RegistryBackendTest, UnknownKindsAndTypesFail) {
  Held<CXRRegReadablePersistence> backend = Backend();
  const LONG value = 1;
  EXPECT_EQ(E_FAIL, backend->WriteValue(&value, 4, "v", 7, VT_I4));
  IUnknown* object = nullptr;
  EXPECT_EQ(E_FAIL, backend->WriteValue(&object, sizeof(object), "v", XR_VALUE_SCALAR, VT_UNKNOWN));
  EXPECT_EQ(E_FAIL, backend->WriteValue(&value, 4, nullptr, XR_VALUE_SCALAR, VT_I4));
  EXPECT_FALSE(m_key.HasValue("v"));
}

class IniBackendTest : public testing::Test {
 protected:
  Held<CXRIniFilePersistence> Backend() {
    return Held<CXRIniFilePersistence>(new CXRIniFilePersistence(m_file.c_str(), "Sample"));
  }
  std::string Value(const char* section, const char* key) {
    char buffer[512];
    GetPrivateProfileStringA(section, key, "<none>", buffer, sizeof(buffer), m_file.c_str());
    return buffer;
  }
  void SetUp() override { m_folder.Track(m_file); }
  lvp_test::ScratchFolder m_folder{"ini"};
  std::string m_file = m_folder.Path("settings.ini");
};

TEST_F(IniBackendTest, ASaveReplacesTheSection) {
  for (const char* key : {"k1", "k2", "k3", "k4", "k5"}) ASSERT_TRUE(WritePrivateProfileStringA("Sample", key, "old", m_file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Other", "keep", "yes", m_file.c_str()));
  {
    Held<CXRIniFilePersistence> backend = Backend();
    const LONG mode = 7;
    ASSERT_EQ(S_OK, backend->WriteValue(&mode, 4, "Mode", XR_VALUE_SCALAR, VT_I4));
    ASSERT_EQ(S_OK, backend->WriteValue("cam", 4, "Source", XR_VALUE_STRING, VT_EMPTY));
  }
  char keys[256];
  const DWORD n = GetPrivateProfileStringA("Sample", nullptr, "", keys, sizeof(keys), m_file.c_str());
  EXPECT_EQ(std::string("Mode\0Source\0", 12), std::string(keys, n));
  EXPECT_EQ("7", Value("Sample", "Mode"));
  EXPECT_EQ("cam", Value("Sample", "Source"));
  EXPECT_EQ("yes", Value("Other", "keep"));
}

TEST_F(IniBackendTest, ReadingNeverErases) {
  ASSERT_TRUE(WritePrivateProfileStringA("Sample", "Mode", "3", m_file.c_str()));
  Held<CXRIniFilePersistence> backend = Backend();
  LONG mode = 0;
  ASSERT_EQ(S_OK, backend->ReadValue(&mode, 4, "MODE", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ(3, mode);
  ASSERT_EQ(S_OK, backend->ReadValue(&mode, 4, "Mode", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ("3", Value("Sample", "Mode"));
}

TEST_F(IniBackendTest, LongValuesArriveCutTo259Characters) {
  std::string value(300, 'v');
  value[258] = 'X';
  ASSERT_TRUE(WritePrivateProfileStringA("Sample", "Long", value.c_str(), m_file.c_str()));
  Held<CXRIniFilePersistence> backend = Backend();
  std::vector<char> read(400, '#');
  ASSERT_EQ(S_OK, backend->ReadValue(read.data(), 400, "Long", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_EQ(value.substr(0, 259), std::string(read.data()));
}

TEST_F(IniBackendTest, MissingKeysReadAsEmpty) {
  Held<CXRIniFilePersistence> backend = Backend();
  char text[8] = "keep";
  ASSERT_EQ(S_OK, backend->ReadValue(text, sizeof(text), "Missing", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_STREQ("", text);
  LONG value = 4;
  EXPECT_EQ(E_FAIL, backend->ReadValue(&value, 4, "Missing", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ(4, value);
  EXPECT_FALSE(lvp_test::FileExists(m_file));
}

TEST_F(IniBackendTest, BlocksAreNotSupported) {
  Held<CXRIniFilePersistence> backend = Backend();
  const BYTE block[2] = {1, 2};
  EXPECT_EQ(E_NOTIMPL, backend->WriteValue(block, 2, "Block", XR_VALUE_BINARY, VT_EMPTY));
  ASSERT_TRUE(WritePrivateProfileStringA("Sample", "Block", "AQI=", m_file.c_str()));
  BYTE read[2] = {0, 0};
  EXPECT_EQ(E_NOTIMPL, backend->ReadValue(read, 2, "Block", XR_VALUE_BINARY, VT_EMPTY));
  EXPECT_EQ(0, read[0]);
}

TEST_F(IniBackendTest, StringsThatDoNotFitAreRefused) {
  ASSERT_TRUE(WritePrivateProfileStringA("Sample", "Text", "abcdef", m_file.c_str()));
  Held<CXRIniFilePersistence> backend = Backend();
  lvp_test::GuardedBuffer small(6, '#');
  EXPECT_EQ(E_FAIL, backend->ReadValue(small.data(), 6, "Text", XR_VALUE_STRING, VT_EMPTY));
  EXPECT_TRUE(small.Intact());
  EXPECT_EQ('#', small.data()[0]);
}

TEST_F(IniBackendTest, EmptyScalarTextFailsAndEmptyStringIsWritten) {
  Held<CXRIniFilePersistence> backend = Backend();
  BSTR empty = nullptr;
  EXPECT_EQ(E_FAIL, backend->WriteValue(&empty, sizeof(empty), "Name", XR_VALUE_SCALAR, VT_BSTR));
  ASSERT_EQ(S_OK, backend->WriteValue("", 1, "Text", XR_VALUE_STRING, VT_EMPTY));
  char keys[64];
  const DWORD n = GetPrivateProfileStringA("Sample", nullptr, "", keys, sizeof(keys), m_file.c_str());
  EXPECT_EQ(std::string("Text\0", 5), std::string(keys, n));
}

TEST_F(IniBackendTest, ValuesAreFoundByNameInAnyOrder) {
  {
    Held<CXRIniFilePersistence> backend = Backend();
    const LONG a = 1, b = 2;
    ASSERT_EQ(S_OK, backend->WriteValue(&a, 4, "a", XR_VALUE_SCALAR, VT_I4));
    ASSERT_EQ(S_OK, backend->WriteValue(&b, 4, "b", XR_VALUE_SCALAR, VT_I4));
  }
  Held<CXRIniFilePersistence> backend = Backend();
  LONG first = 0, second = 0;
  ASSERT_EQ(S_OK, backend->ReadValue(&second, 4, "b", XR_VALUE_SCALAR, VT_I4));
  ASSERT_EQ(S_OK, backend->ReadValue(&first, 4, "a", XR_VALUE_SCALAR, VT_I4));
  EXPECT_EQ(1, first);
  EXPECT_EQ(2, second);
}

}  // namespace
