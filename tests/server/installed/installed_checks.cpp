// What a host finds after regsvr32 has registered or unregistered the server in a fresh Wine
// prefix. Run by regsvr32_test.sh with LVP_EXPECT=registered (and LVP_EXPECT_SERVER, the path
// regsvr32 was given) or LVP_EXPECT=unregistered.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <strmif.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/product_identity.h"
#include "registry_view.h"

namespace {

const char kFilterName[] = "Ostrel Video Live Processor";
const char kSettingsKey[] = "SOFTWARE\\Ostrel\\DShow\\Filters\\XMVLiveProc";

std::string Expected() {
  const char* value = getenv("LVP_EXPECT");
  return value != nullptr ? value : "";
}

std::string ExpectedServer() {
  const char* value = getenv("LVP_EXPECT_SERVER");
  return value != nullptr ? value : "";
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Expected() != "registered") GTEST_SKIP() << "LVP_EXPECT is not \"registered\"";
  }
  lvp_test::ComApartment m_com;
};

class Uninstalled : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Expected() != "unregistered") GTEST_SKIP() << "LVP_EXPECT is not \"unregistered\"";
  }
  lvp_test::ComApartment m_com;
};

TEST_F(Installed, FilterIsCreatedFromTheRegisteredFile) {
  IBaseFilter* pFilter = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_XMVLiveProc, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&pFilter)));
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(S_OK, pFilter->GetClassID(&clsid));
  EXPECT_TRUE(IsEqualCLSID(CLSID_XMVLiveProc, clsid));
  char path[MAX_PATH] = "";
  GetModuleFileNameA(GetModuleHandleA("livevp.dll"), path, MAX_PATH);
  EXPECT_EQ(0, lstrcmpiA(ExpectedServer().c_str(), path)) << path;
  pFilter->Release();
}

TEST_F(Installed, ClassKeysNameTheFileAndThreadingModel) {
  for (const CLSID* clsid : {&CLSID_XMVLiveProc, &CLSID_XMVLiveProcAboutPage, &CLSID_XMVLiveProcOutputPage}) {
    EXPECT_EQ(0, lstrcmpiA(ExpectedServer().c_str(),
                           lvp_test::RegistryString(HKEY_CLASSES_ROOT, lvp_test::ServerKey(*clsid)).c_str()));
    EXPECT_EQ("Both", lvp_test::RegistryString(HKEY_CLASSES_ROOT, lvp_test::ServerKey(*clsid), "ThreadingModel"));
  }
}

// By name and class identifier in the family's category, and in the default one, through the
// system device enumerator; the category's moniker makes the filter.
TEST_F(Installed, FilterIsFoundInItsCategories) {
  EXPECT_TRUE(lvp_test::CategoryHolds(CLSID_XRMMVideoProcessorsCategory, CLSID_XMVLiveProc, kFilterName));
  EXPECT_TRUE(lvp_test::CategoryHolds(CLSID_LegacyAmFilterCategory, CLSID_XMVLiveProc, kFilterName));
  ICreateDevEnum* pDevEnum = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                   reinterpret_cast<void**>(&pDevEnum)));
  IEnumMoniker* pEnum = nullptr;
  ASSERT_EQ(S_OK, pDevEnum->CreateClassEnumerator(CLSID_XRMMVideoProcessorsCategory, &pEnum, 0));
  IMoniker* pMoniker = nullptr;
  ASSERT_EQ(S_OK, pEnum->Next(1, &pMoniker, nullptr));
  IBaseFilter* pFilter = nullptr;
  EXPECT_EQ(S_OK, pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
  if (pFilter != nullptr) pFilter->Release();
  pMoniker->Release();
  pEnum->Release();
  pDevEnum->Release();
}

TEST_F(Installed, TypeLibraryIsRegistered) {
  EXPECT_EQ(0, lstrcmpiA(ExpectedServer().c_str(),
                         lvp_test::RegisteredTypeLibraryPath(LIBID_XMVLiveProcLib, 1, 0).c_str()));
  ITypeLib* pLib = nullptr;
  ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_XMVLiveProcLib, 1, 0, 0, &pLib));
  TLIBATTR* pAttr = nullptr;
  ASSERT_EQ(S_OK, pLib->GetLibAttr(&pAttr));
  EXPECT_EQ(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, pAttr->syskind);
  pLib->ReleaseTLibAttr(pAttr);
  pLib->Release();
}

TEST_F(Uninstalled, NothingOfTheServerIsLeft) {
  IBaseFilter* pFilter = nullptr;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_XMVLiveProc, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                                  reinterpret_cast<void**>(&pFilter)));
  EXPECT_FALSE(lvp_test::RegistryKeyExists(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProc)));
  EXPECT_FALSE(lvp_test::RegistryKeyExists(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProcAboutPage)));
  EXPECT_FALSE(lvp_test::RegistryKeyExists(HKEY_CLASSES_ROOT, lvp_test::ClassKey(CLSID_XMVLiveProcOutputPage)));
  EXPECT_TRUE(lvp_test::FiltersInCategory(CLSID_XRMMVideoProcessorsCategory).empty());
  EXPECT_FALSE(lvp_test::CategoryHolds(CLSID_LegacyAmFilterCategory, CLSID_XMVLiveProc, kFilterName));
  EXPECT_EQ("", lvp_test::RegisteredTypeLibraryPath(LIBID_XMVLiveProcLib, 1, 0));
  EXPECT_FALSE(lvp_test::RegistryKeyExists(HKEY_CURRENT_USER, kSettingsKey));
}

}  // namespace
