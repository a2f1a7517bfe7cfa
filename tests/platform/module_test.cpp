// Modules: loading, exports, handles and file names, and DllMain at load and unload, with the
// test servers built beside this program.
#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "server/test_server.h"

namespace {

std::string ServerPath() { return ProgramFolder() + LVP_TEST_SERVER_FILE; }

std::string Variable(const char* name) {
  char value[64] = {};
  return GetEnvironmentVariableA(name, value, sizeof value) != 0 ? value : "";
}

bool SamePath(const std::string& a, const std::string& b) {
#ifdef _WIN32
  return _stricmp(a.c_str(), b.c_str()) == 0;
#else
  return a == b;
#endif
}

template <typename T>
T Export(HMODULE module, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

TEST(ModuleTest, LoadingCallsDllMainAfterStaticsAndFreeingUnloads) {
  SetEnvironmentVariableA(TEST_SERVER_DETACH_VARIABLE, nullptr);
  const std::string path = ServerPath();
  ASSERT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "not loaded before the test";
  HMODULE module = LoadLibraryA(path.c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_EQ(GetModuleHandleA(path.c_str()), module);
  EXPECT_EQ(GetModuleHandleA(LVP_TEST_SERVER_FILE), module) << "found by its file name alone";

  auto instance = Export<PFN_TEST_SERVER_INSTANCE>(module, "TestServerInstance");
  auto attaches = Export<PFN_TEST_SERVER_COUNT>(module, "TestServerAttaches");
  auto sawStatics = Export<PFN_TEST_SERVER_COUNT>(module, "TestServerSawStatics");
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(attaches, nullptr);
  ASSERT_NE(sawStatics, nullptr);
  EXPECT_EQ(instance(), module) << "DllMain is given the module handle";
  EXPECT_EQ(attaches(), 1);
  EXPECT_EQ(sawStatics(), 1) << "static objects are built before DllMain runs";

  HMODULE again = LoadLibraryA(path.c_str());
  EXPECT_EQ(again, module);
  EXPECT_EQ(attaches(), 1) << "a second load takes a reference only";
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_EQ(GetModuleHandleA(path.c_str()), module) << "one reference is left";
  EXPECT_EQ(Variable(TEST_SERVER_DETACH_VARIABLE), "");
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
  EXPECT_EQ(Variable(TEST_SERVER_DETACH_VARIABLE), "statics alive")
      << "DllMain detaches before static objects are destroyed";
}

TEST(ModuleTest, AFailedAttachFailsTheLoad) {
  SetEnvironmentVariableA(TEST_SERVER_FAIL_VARIABLE, "1");
  SetEnvironmentVariableA(TEST_SERVER_DETACH_VARIABLE, nullptr);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA(ServerPath().c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DLL_INIT_FAILED);
  SetEnvironmentVariableA(TEST_SERVER_FAIL_VARIABLE, nullptr);
  EXPECT_EQ(GetModuleHandleA(ServerPath().c_str()), nullptr);
  EXPECT_EQ(Variable(TEST_SERVER_DETACH_VARIABLE), "statics alive") << "the detach follows a failed attach";
}

TEST(ModuleTest, ExportsAndMissingOnes) {
  HMODULE module = LoadLibraryA((ProgramFolder() + LVP_TEST_PLAIN_FILE).c_str());
  ASSERT_NE(module, nullptr);
  typedef int (*PFN_VALUE)(void);
  auto value = Export<PFN_VALUE>(module, "PlainLibraryValue");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value(), 7);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(module, "DllGetClassObject"), nullptr) << "only the module's own exports";
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(ModuleTest, MissingLibraries) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA((ProgramFolder() + "no_such_library.dll").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleA("no_such_library.dll"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
}

TEST(ModuleTest, FileNamesOfTheProgramAndALibrary) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(strlen(path), n);
  EXPECT_NE(std::string(path).find("platform_tests"), std::string::npos) << path;
  EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(path)) << "the program by its path";

  HMODULE module = LoadLibraryA(ServerPath().c_str());
  ASSERT_NE(module, nullptr);
  char name[MAX_PATH];
  ASSERT_EQ(GetModuleFileNameA(module, name, MAX_PATH), ServerPath().size());
  EXPECT_TRUE(SamePath(name, ServerPath())) << name;
  WCHAR wide[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(module, wide, MAX_PATH), ServerPath().size());
  EXPECT_EQ(wide[ServerPath().size()], 0);

  char small[8];
  memset(small, 'x', sizeof small);
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(module, small, sizeof small), (DWORD)sizeof small);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small, 7), ServerPath().substr(0, 7));
#ifndef _WIN32
  // Wine leaves the cut name unterminated, as Windows XP did; later Windows and this layer end it.
  EXPECT_EQ(small[7], 0);
#endif
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
