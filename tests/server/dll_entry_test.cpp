// The base classes' entry step: module values and the templates' initialisation routines.
#include "framework/dll_entry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct InitCall {
  BOOL bLoading;
  const CLSID* clsid;
};
std::vector<InitCall> g_calls;

void CALLBACK RecordInit(BOOL bLoading, const CLSID* rclsid) { g_calls.push_back({bLoading, rclsid}); }

const CLSID kFirst = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const CLSID kSecond = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56}};
const CLSID kThird = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x57}};

const CFactoryTemplate kTemplates[] = {
    {OLESTR("first"), &kFirst, nullptr, RecordInit, nullptr},
    {OLESTR("second"), &kSecond, nullptr, nullptr, nullptr},
    {OLESTR("third"), &kThird, nullptr, RecordInit, nullptr},
};

class DllEntryTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }
  // The dispatch tests of this program read the program's own file through the null handle.
  void TearDown() override { g_hInst = nullptr; }

  // The rows with a routine, in table order, each with its own class identifier.
  static void ExpectRoutinesCalledWith(BOOL bLoading) {
    ASSERT_EQ(2u, g_calls.size());
    EXPECT_EQ(bLoading, g_calls[0].bLoading);
    EXPECT_EQ(&kFirst, g_calls[0].clsid);
    EXPECT_EQ(bLoading, g_calls[1].bLoading);
    EXPECT_EQ(&kThird, g_calls[1].clsid);
  }
};

TEST_F(DllEntryTest, AttachStoresTheModuleAndCallsTheRoutinesInOrder) {
  const HINSTANCE self = GetModuleHandleA(nullptr);
  g_amPlatform = 0;
  EXPECT_TRUE(DllEntryPoint(self, DLL_PROCESS_ATTACH, nullptr, kTemplates, 3));
  EXPECT_EQ(self, g_hInst);
  EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), g_amPlatform);
  ExpectRoutinesCalledWith(TRUE);
}

TEST_F(DllEntryTest, DetachCallsTheRoutinesWithFalse) {
  EXPECT_TRUE(DllEntryPoint(GetModuleHandleA(nullptr), DLL_PROCESS_DETACH, nullptr, kTemplates, 3));
  ExpectRoutinesCalledWith(FALSE);
}

TEST_F(DllEntryTest, ThreadNotificationsChangeNothing) {
  g_hInst = nullptr;
  for (ULONG reason : {static_cast<ULONG>(DLL_THREAD_ATTACH), static_cast<ULONG>(DLL_THREAD_DETACH)}) {
    EXPECT_TRUE(DllEntryPoint(GetModuleHandleA(nullptr), reason, nullptr, kTemplates, 3));
  }
  EXPECT_EQ(nullptr, g_hInst);
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
