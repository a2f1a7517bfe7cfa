// Self-registration as registration tools run it: the class keys, the filter mapper's entries,
// the type library, the per-user settings key, and the guards against other copies of the module.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <strmif.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/product_identity.h"
#include "registry_view.h"
#include "tests/about/recorder.h"
#include "server_module.h"

#include "tests/support/read_only_key.h"

#ifndef _WIN32
#include "pl_classes.h"
#endif

namespace {

using lvp_test::ServerModule;

const char kFilterName[] = "Ostrel Video Live Processor";
const char kSettingsKey[] = "SOFTWARE\\Ostrel\\DShow\\Filters\\XMVLiveProc";

std::string ModuleFileName(HMODULE hModule) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(hModule, path, MAX_PATH);
  return path;
}

void SetServerValue(DWORD type, const void* data, DWORD size) {
  HKEY hKey = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, lvp_test::ServerKey(CLSID_XMVLiveProc).c_str(), 0, nullptr,
                                           0, KEY_WRITE, nullptr, &hKey, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(hKey, nullptr, 0, type, static_cast<const BYTE*>(data), size));
  RegCloseKey(hKey);
}

void SetServerPath(const std::string& path) {
  SetServerValue(REG_SZ, path.c_str(), static_cast<DWORD>(path.size() + 1));
}

// Where the older filter mapper keeps the filter's name.
std::string OlderMapperKey() { return "Filter\\" + lvp_test::GuidString(CLSID_XMVLiveProc); }

std::string RegisteredServer() { return lvp_test::RegistryString(HKEY_CLASSES_ROOT, lvp_test::ServerKey(CLSID_XMVLiveProc)); }

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_module.Loaded()) << lvp_test::ServerModulePath();
    m_path = ModuleFileName(m_module.Handle());
    Clean();
  }
  void TearDown() override { Clean(); }

  // Nothing of any copy is left: each copy removes what it registered, and what a test wrote
  // by hand goes too.
  void Clean() {
    for (const char* folder : {"newer", "older", "equal", "notypelib"}) {
      ServerModule copy(lvp_test::ServerCopyPath(folder));
      if (copy.Loaded() && lvp_test::RegistryString(HKEY_CLASSES_ROOT, lvp_test::ServerKey(CLSID_XMVLiveProc)) ==
                               ModuleFileName(copy.Handle())) {
        copy.UnregisterServer();
      }
    }
    RegDeleteTreeA(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProc).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, OlderMapperKey().c_str());
    m_module.UnregisterServer();
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
  }

  // Registers a copy of the module from its own folder; the copy stays loaded with the test.
  std::string RegisterCopy(const char* folder) {
    m_copy = std::make_unique<ServerModule>(lvp_test::ServerCopyPath(folder));
    EXPECT_TRUE(m_copy->Loaded()) << folder;
    if (!m_copy->Loaded()) return "";
    EXPECT_EQ(S_OK, m_copy->RegisterServer());
    return ModuleFileName(m_copy->Handle());
  }

  void ExpectRegisteredFrom(const std::string& path) {
    EXPECT_EQ(path, RegisteredServer());
    EXPECT_EQ(path, lvp_test::RegistryString(HKEY_CLASSES_ROOT, lvp_test::ServerKey(CLSID_XMVLiveProcAboutPage)));
    EXPECT_EQ(path, lvp_test::RegistryString(HKEY_CLASSES_ROOT, lvp_test::ServerKey(CLSID_XMVLiveProcOutputPage)));
  }

  // The registered type library is the given file's.
  void ExpectTypeLibraryFrom(const std::string& path) {
    EXPECT_EQ(path, lvp_test::RegisteredTypeLibraryPath(LIBID_XMVLiveProcLib, 1, 0));
  }

  void ExpectNothingRegistered() {
    EXPECT_FALSE(lvp_test::RegistryKeyExists(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProc)));
    EXPECT_FALSE(lvp_test::RegistryKeyExists(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProcAboutPage)));
    EXPECT_FALSE(lvp_test::RegistryKeyExists(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProcOutputPage)));
    EXPECT_FALSE(lvp_test::CategoryHolds(CLSID_LegacyAmFilterCategory, CLSID_XMVLiveProc, kFilterName));
    EXPECT_FALSE(lvp_test::CategoryHolds(CLSID_XRMMVideoProcessorsCategory, CLSID_XMVLiveProc, kFilterName));
    EXPECT_EQ("", lvp_test::RegisteredTypeLibraryPath(LIBID_XMVLiveProcLib, 1, 0));
    EXPECT_FALSE(lvp_test::RegistryKeyExists(HKEY_CURRENT_USER, kSettingsKey));
  }

  ServerModule m_module{lvp_test::ServerModulePath()};
  std::unique_ptr<ServerModule> m_copy;
  std::string m_path;
};

TEST_F(RegistrationTest, WritesTheClassKeysOfEveryClass) {
  ASSERT_EQ(S_OK, m_module.RegisterServer());
  EXPECT_EQ(kFilterName, lvp_test::RegistryString(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProc)));
  EXPECT_EQ("About Ostrel Video Live Processor",
            lvp_test::RegistryString(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProcAboutPage)));
  EXPECT_EQ("Ostrel Video Live Processor Output",
            lvp_test::RegistryString(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProcOutputPage)));
  for (const CLSID* clsid : {&CLSID_XMVLiveProc, &CLSID_XMVLiveProcAboutPage, &CLSID_XMVLiveProcOutputPage}) {
    EXPECT_EQ(m_path, lvp_test::RegistryString(HKEY_CLASSES_ROOT, lvp_test::ServerKey(*clsid)));
    EXPECT_EQ("Both", lvp_test::RegistryString(HKEY_CLASSES_ROOT, lvp_test::ServerKey(*clsid), "ThreadingModel"));
  }
}

TEST_F(RegistrationTest, PutsTheFilterInBothCategories) {
  ASSERT_EQ(S_OK, m_module.RegisterServer());
  EXPECT_TRUE(lvp_test::CategoryHolds(CLSID_LegacyAmFilterCategory, CLSID_XMVLiveProc, kFilterName));
  EXPECT_TRUE(lvp_test::CategoryHolds(CLSID_XRMMVideoProcessorsCategory, CLSID_XMVLiveProc, kFilterName));
  EXPECT_FALSE(lvp_test::CategoryHolds(CLSID_XRMMAudioProcessorsCategory, CLSID_XMVLiveProc, kFilterName));
  // The category is one of the filter categories, under its description.
  bool found = false;
  for (const lvp_test::CategoryEntry& entry : lvp_test::FiltersInCategory(CLSID_ActiveMovieCategories)) {
    if (IsEqualCLSID(entry.clsid, CLSID_XRMMVideoProcessorsCategory)) {
      found = true;
      EXPECT_EQ("XRMM Video Processors", entry.friendlyName);
    }
  }
  EXPECT_TRUE(found);
}

// A registry value's raw bytes; empty when the key or the value is missing.
std::vector<BYTE> RegistryBytes(const std::string& key, const char* value) {
  std::vector<BYTE> bytes;
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return bytes;
  DWORD size = 0;
  if (RegQueryValueExA(hKey, value, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    bytes.resize(size);
    if (RegQueryValueExA(hKey, value, nullptr, nullptr, bytes.data(), &size) != ERROR_SUCCESS) bytes.clear();
  }
  RegCloseKey(hKey);
  return bytes;
}

DWORD DwordAt(const std::vector<BYTE>& bytes, size_t offset) {
  DWORD value = 0;
  if (bytes.size() >= offset + sizeof(value)) memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

// The filter and its category carry the family's merit, 0x00200000, in what the mapper stores:
// the filter data (version, then merit) and the category's Merit value.
TEST_F(RegistrationTest, RegistersTheFamilysMerit) {
  ASSERT_EQ(S_OK, m_module.RegisterServer());
  const std::string instance = lvp_test::GuidString(CLSID_XMVLiveProc);
  for (const CLSID* category : {&CLSID_LegacyAmFilterCategory, &CLSID_XRMMVideoProcessorsCategory}) {
    const std::vector<BYTE> data =
        RegistryBytes(lvp_test::ClassKey(*category) + "\\Instance\\" + instance, "FilterData");
    ASSERT_GE(data.size(), 8u) << lvp_test::GuidString(*category);
    EXPECT_EQ(0x00200000u, DwordAt(data, 4)) << lvp_test::GuidString(*category);
  }
  const std::vector<BYTE> merit = RegistryBytes(
      lvp_test::ClassKey(CLSID_ActiveMovieCategories) + "\\Instance\\" + lvp_test::GuidString(CLSID_XRMMVideoProcessorsCategory),
      "Merit");
  EXPECT_EQ(0x00200000u, DwordAt(merit, 0));
}

TEST_F(RegistrationTest, RegistersTheTypeLibrary) {
  ASSERT_EQ(S_OK, m_module.RegisterServer());
  EXPECT_EQ(m_path, lvp_test::RegisteredTypeLibraryPath(LIBID_XMVLiveProcLib, 1, 0));
  ITypeLib* pLib = nullptr;
  ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_XMVLiveProcLib, 1, 0, 0, &pLib));
  ITypeInfo* pInfo = nullptr;
  EXPECT_EQ(S_OK, pLib->GetTypeInfoOfGuid(IID_IXMVLiveProc, &pInfo));
  if (pInfo != nullptr) pInfo->Release();
  pLib->Release();
}

TEST_F(RegistrationTest, RegisteringAgainRewritesEveryEntry) {
  ASSERT_EQ(S_OK, m_module.RegisterServer());
  HKEY hKey = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, lvp_test::ServerKey(CLSID_XMVLiveProc).c_str(), 0,
                                         KEY_SET_VALUE, &hKey));
  const char apartment[] = "Apartment";
  RegSetValueExA(hKey, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(apartment), sizeof(apartment));
  RegCloseKey(hKey);
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeA(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProcAboutPage).c_str()));
  EXPECT_EQ(S_OK, m_module.RegisterServer());
  EXPECT_EQ("Both", lvp_test::RegistryString(HKEY_CLASSES_ROOT, lvp_test::ServerKey(CLSID_XMVLiveProc), "ThreadingModel"));
  ExpectRegisteredFrom(m_path);
  EXPECT_TRUE(lvp_test::CategoryHolds(CLSID_XRMMVideoProcessorsCategory, CLSID_XMVLiveProc, kFilterName));
}

TEST_F(RegistrationTest, UnregisteringRemovesEverything) {
  ASSERT_EQ(S_OK, m_module.RegisterServer());
  // Settings a user left, with keys below them.
  HKEY hKey = nullptr;
  const std::string deep = std::string(kSettingsKey) + "\\Profiles\\Night\\Extra";
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_CURRENT_USER, deep.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr));
  const DWORD one = 1;
  RegSetValueExA(hKey, "Level", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  RegCloseKey(hKey);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kSettingsKey) + "\\Second").c_str(), 0,
                                           nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr));
  RegCloseKey(hKey);

  EXPECT_EQ(S_OK, m_module.UnregisterServer());
  ExpectNothingRegistered();
  // The family's key above the filter's is not the filter's to remove.
  EXPECT_TRUE(lvp_test::RegistryKeyExists(HKEY_CURRENT_USER, "SOFTWARE\\Ostrel\\DShow\\Filters"));
  EXPECT_EQ(S_OK, m_module.UnregisterServer());
  ExpectNothingRegistered();
}

TEST_F(RegistrationTest, UnregisteringWhatWasNeverRegisteredSucceeds) {
  EXPECT_EQ(S_OK, m_module.UnregisterServer());
  ExpectNothingRegistered();
}

struct CopyCase {
  const char* folder;
  bool keptByRegistration;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.folder; }

class CopyGuardTest : public RegistrationTest, public ::testing::WithParamInterface<CopyCase> {};

// Registration keeps a newer copy's entries and replaces an equal or older one's.
TEST_P(CopyGuardTest, RegistrationRespectsOnlyANewerCopy) {
  const std::string copy = RegisterCopy(GetParam().folder);
  ASSERT_FALSE(copy.empty());
  ASSERT_NE(copy, m_path);
  ExpectRegisteredFrom(copy);
  EXPECT_EQ(S_OK, m_module.RegisterServer());
  ExpectRegisteredFrom(GetParam().keptByRegistration ? copy : m_path);
  ExpectTypeLibraryFrom(GetParam().keptByRegistration ? copy : m_path);
  EXPECT_TRUE(lvp_test::CategoryHolds(CLSID_XRMMVideoProcessorsCategory, CLSID_XMVLiveProc, kFilterName));
}

// Unregistration never removes what another existing file registered, whatever its version.
TEST_P(CopyGuardTest, UnregistrationLeavesAnotherCopysEntries) {
  const std::string copy = RegisterCopy(GetParam().folder);
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(S_OK, m_module.UnregisterServer());
  ExpectRegisteredFrom(copy);
  EXPECT_TRUE(lvp_test::CategoryHolds(CLSID_XRMMVideoProcessorsCategory, CLSID_XMVLiveProc, kFilterName));
  ExpectTypeLibraryFrom(copy);
}

INSTANTIATE_TEST_SUITE_P(Copies, CopyGuardTest,
                         ::testing::Values(CopyCase{"newer", true}, CopyCase{"equal", false}, CopyCase{"older", false}),
                         [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.folder); });

// A value that names no existing file of any copy: each guard goes on, nothing breaks.
struct GarbageCase {
  const char* name;
  DWORD type;
  std::string data;
};

void PrintTo(const GarbageCase& c, std::ostream* os) { *os << c.name; }

class GarbageServerValueTest : public RegistrationTest, public ::testing::WithParamInterface<GarbageCase> {
 protected:
  void SetGarbage() {
    const GarbageCase& c = GetParam();
    SetServerValue(c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
  }
};

TEST_P(GarbageServerValueTest, RegistrationGoesOn) {
  ASSERT_EQ(S_OK, m_module.RegisterServer());
  SetGarbage();
  EXPECT_EQ(S_OK, m_module.RegisterServer());
  ExpectRegisteredFrom(m_path);
}

TEST_P(GarbageServerValueTest, UnregistrationGoesOn) {
  ASSERT_EQ(S_OK, m_module.RegisterServer());
  SetGarbage();
  EXPECT_EQ(S_OK, m_module.UnregisterServer());
  ExpectNothingRegistered();
}

std::string WithTerminator(const std::string& text) { return std::string(text.c_str(), text.size() + 1); }

INSTANTIATE_TEST_SUITE_P(
    Values, GarbageServerValueTest,
    ::testing::Values(GarbageCase{"MissingFile", REG_SZ, WithTerminator("C:\\missing\\folder\\livevp.dll")},
                      GarbageCase{"Folder", REG_SZ, WithTerminator("C:\\windows")},
                      GarbageCase{"RelativeName", REG_SZ, WithTerminator("livevp.dll")},
                      GarbageCase{"Empty", REG_SZ, std::string(1, '\0')},
                      GarbageCase{"OverLong", REG_SZ, WithTerminator(std::string(5000, 'A'))},
                      GarbageCase{"OverLongPathOfCopy", REG_SZ,
                                  WithTerminator(std::string(300, '\\') + lvp_test::ServerCopyPath("newer"))},
                      GarbageCase{"Unterminated", REG_SZ, std::string(600, 'B')},
                      GarbageCase{"Number", REG_DWORD, std::string("\x41\x41\x41\x41", 4)},
                      GarbageCase{"Bytes", REG_BINARY, std::string(600, 'C')},
                      GarbageCase{"Binary path of a copy", REG_BINARY, WithTerminator(lvp_test::ServerCopyPath("newer"))},
                      GarbageCase{"MultiString", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
                      GarbageCase{"ExpandingToNothing", REG_EXPAND_SZ, WithTerminator("%LVP_NO_SUCH_VARIABLE%\\x.dll")}),
    [](const ::testing::TestParamInfo<GarbageCase>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

// A relative or expandable value that does name the newer copy is that copy's registration.
TEST_F(RegistrationTest, RelativePathOfANewerCopyIsKept) {
  const std::string copy = RegisterCopy("newer");
  ASSERT_FALSE(copy.empty());
  const std::string folder = lvp_test::FolderOf(copy);
  const std::string saved = lvp_test::CurrentFolder();
  ASSERT_TRUE(lvp_test::ChangeFolder(lvp_test::FolderOf(folder)));
  const std::string relative = "newer" + copy.substr(folder.size());
  SetServerPath(relative);
  EXPECT_EQ(S_OK, m_module.RegisterServer());
  EXPECT_EQ(relative, RegisteredServer());
  EXPECT_EQ(S_OK, m_module.UnregisterServer());
  EXPECT_EQ(relative, RegisteredServer());
  lvp_test::ChangeFolder(saved);
}

TEST_F(RegistrationTest, ExpandablePathOfANewerCopyIsKept) {
  const std::string copy = RegisterCopy("newer");
  ASSERT_FALSE(copy.empty());
  const std::string folder = lvp_test::FolderOf(copy);
  SetEnvironmentVariableA("LVP_COPY_FOLDER", folder.c_str());
  const std::string expandable = "%LVP_COPY_FOLDER%" + copy.substr(folder.size());
  SetServerValue(REG_EXPAND_SZ, expandable.c_str(), static_cast<DWORD>(expandable.size() + 1));
  EXPECT_EQ(S_OK, m_module.RegisterServer());
  ExpectTypeLibraryFrom(copy);
  EXPECT_EQ(S_OK, m_module.UnregisterServer());
  EXPECT_TRUE(lvp_test::RegistryKeyExists(HKEY_CLASSES_ROOT, lvp_test::ServerKey(CLSID_XMVLiveProc)));
  SetEnvironmentVariableA("LVP_COPY_FOLDER", nullptr);
}

// The base step's result stands when the type library cannot be registered; the failure is
// shown in a message box.
TEST_F(RegistrationTest, UnregistrableTypeLibraryIsShownAndLeavesTheResult) {
  m_copy = std::make_unique<ServerModule>(lvp_test::ServerCopyPath("notypelib"));
  ASSERT_TRUE(m_copy->Loaded());
  lvp_test::StartRecording();
#ifdef _WIN32
  lvp_test::RecordCallsOf(m_copy->Handle());
#endif
  EXPECT_EQ(S_OK, m_copy->RegisterServer());
  const std::string copy = ModuleFileName(m_copy->Handle());
  ExpectRegisteredFrom(copy);
  EXPECT_TRUE(lvp_test::CategoryHolds(CLSID_XRMMVideoProcessorsCategory, CLSID_XMVLiveProc, kFilterName));
  EXPECT_EQ("", lvp_test::RegisteredTypeLibraryPath(LIBID_XMVLiveProcLib, 1, 0));
  const std::vector<lvp_test::BoxCall> boxes = lvp_test::MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(nullptr, boxes[0].owner);
  EXPECT_EQ("Error", boxes[0].caption);
  // The failure's name is empty with tracing off.
  EXPECT_EQ("Failed  to register type library: " + copy, boxes[0].text);
  EXPECT_EQ(static_cast<UINT>(MB_OK), boxes[0].type);
}

// A class key that cannot be written ends registration with the registry's reason: the rows
// before it stay written, the filter mapper is never asked, the type library step still runs.
TEST_F(RegistrationTest, RefusedClassKeyEndsRegistrationBeforeTheFilterMapper) {
  HKEY hKey = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProcAboutPage).c_str(), 0,
                                           nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr));
  RegCloseKey(hKey);
  {
    lvp_test::ReadOnlyKey readOnly(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProcAboutPage));
    ASSERT_TRUE(readOnly.Made());
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), m_module.RegisterServer());
    EXPECT_EQ(m_path, RegisteredServer());
    EXPECT_EQ("<missing>", lvp_test::RegistryString(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProcAboutPage)));
    EXPECT_FALSE(lvp_test::RegistryKeyExists(HKEY_CLASSES_ROOT, lvp_test::ServerKey(CLSID_XMVLiveProcAboutPage)));
    EXPECT_FALSE(lvp_test::CategoryHolds(CLSID_LegacyAmFilterCategory, CLSID_XMVLiveProc, kFilterName));
    EXPECT_FALSE(lvp_test::CategoryHolds(CLSID_XRMMVideoProcessorsCategory, CLSID_XMVLiveProc, kFilterName));
    ExpectTypeLibraryFrom(m_path);
  }
  EXPECT_EQ(S_OK, m_module.UnregisterServer());
  ExpectNothingRegistered();
}

// A module that cannot name its own file registers nothing: the path a class key would hold is
// not known. The type library step still runs, and shows that it has no path.
TEST_F(RegistrationTest, ModuleWhosePathDoesNotFitRegistersNothing) {
  ServerModule copy(lvp_test::HostPath(LVP_SERVER_LONG_COPY));
  ASSERT_TRUE(copy.Loaded());
  lvp_test::StartRecording();
#ifdef _WIN32
  lvp_test::RecordCallsOf(copy.Handle());
#endif
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), copy.RegisterServer());
  ExpectNothingRegistered();
  EXPECT_FALSE(lvp_test::RegistryKeyExists(HKEY_CLASSES_ROOT, OlderMapperKey()));
  const std::vector<lvp_test::BoxCall> boxes = lvp_test::MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("Error", boxes[0].caption);
  EXPECT_EQ("Failed  to register type library: ", boxes[0].text);
}

// A system without the newer filter mapper's class, for the module's own calls.
class WithoutFilterMapper2 {
 public:
  explicit WithoutFilterMapper2(HMODULE hModule) : m_hModule(hModule) {
#ifdef _WIN32
    lvp_test::PatchImports(m_hModule, RealCreate(), reinterpret_cast<void*>(&Create));
#else
    PlSetBuiltinClassHiddenForTesting(CLSID_FilterMapper2, TRUE);
#endif
  }
  ~WithoutFilterMapper2() {
#ifdef _WIN32
    lvp_test::PatchImports(m_hModule, reinterpret_cast<void*>(&Create), RealCreate());
#else
    PlSetBuiltinClassHiddenForTesting(CLSID_FilterMapper2, FALSE);
#endif
  }
  WithoutFilterMapper2(const WithoutFilterMapper2&) = delete;
  WithoutFilterMapper2& operator=(const WithoutFilterMapper2&) = delete;

 private:
#ifdef _WIN32
  static void* RealCreate() {
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ole32.dll"), "CoCreateInstance"));
  }
  static HRESULT WINAPI Create(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD context, REFIID riid, LPVOID* ppv) {
    if (!IsEqualCLSID(rclsid, CLSID_FilterMapper2)) return CoCreateInstance(rclsid, pUnkOuter, context, riid, ppv);
    if (ppv != nullptr) *ppv = nullptr;
    return REGDB_E_CLASSNOTREG;
  }
#endif
  HMODULE m_hModule;
};

// Without IFilterMapper2 the filter is registered and unregistered through the older mapper; the
// category step, which has only the newer one, fails without changing the result.
TEST_F(RegistrationTest, WithoutTheNewerFilterMapperTheOlderOneRegistersTheFilter) {
  WithoutFilterMapper2 missing(m_module.Handle());
  EXPECT_EQ(S_OK, m_module.RegisterServer());
  ExpectRegisteredFrom(m_path);
  EXPECT_EQ(kFilterName, lvp_test::RegistryString(HKEY_CLASSES_ROOT, OlderMapperKey()));
  EXPECT_EQ(0x00200000u, DwordAt(RegistryBytes(lvp_test::ClassKey(CLSID_XMVLiveProc), "Merit"), 0));
  EXPECT_FALSE(lvp_test::CategoryHolds(CLSID_XRMMVideoProcessorsCategory, CLSID_XMVLiveProc, kFilterName));
  ExpectTypeLibraryFrom(m_path);
  EXPECT_EQ(S_OK, m_module.UnregisterServer());
  EXPECT_FALSE(lvp_test::RegistryKeyExists(HKEY_CLASSES_ROOT, OlderMapperKey()));
  ExpectNothingRegistered();
}

}  // namespace
