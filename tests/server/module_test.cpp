// The module's exports and class factory, reached as a host reaches them.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <strmif.h>

#include <string>

#include <gtest/gtest.h>

#include "base/product_identity.h"
#include "tests/support/counting_unknown.h"
#include "server_module.h"

namespace {

using lvp_test::ServerModule;

const CLSID kUnknownClass = {0x1B2C3D4E, 0x5F60, 0x4172, {0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xFA}};

class ServerModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_module.Loaded()) << lvp_test::ServerModulePath(); }

  IClassFactory* Factory(REFCLSID clsid) {
    void* pv = nullptr;
    EXPECT_EQ(S_OK, m_module.GetClassObject(clsid, IID_IClassFactory, &pv));
    return static_cast<IClassFactory*>(pv);
  }

  ServerModule m_module{lvp_test::ServerModulePath()};
};

struct ClassObjectCase {
  const char* name;
  const CLSID* clsid;
  const IID* iid;
  HRESULT expected;
};

void PrintTo(const ClassObjectCase& c, std::ostream* os) { *os << c.name; }

class ClassObjectTest : public ServerModuleTest, public ::testing::WithParamInterface<ClassObjectCase> {};

// The interface is tested before the class is looked up; the out pointer is cleared first.
TEST_P(ClassObjectTest, AnswersAsTheTableSays) {
  const ClassObjectCase& c = GetParam();
  void* pv = reinterpret_cast<void*>(static_cast<uintptr_t>(0xBAADF00D));
  EXPECT_EQ(c.expected, m_module.GetClassObject(*c.clsid, *c.iid, &pv));
  if (c.expected == S_OK) {
    ASSERT_NE(nullptr, pv);
    IUnknown* pUnk = static_cast<IUnknown*>(pv);
    IClassFactory* pFactory = nullptr;
    EXPECT_EQ(S_OK, pUnk->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    EXPECT_EQ(static_cast<void*>(pFactory), pv);
    // The factory starts with the one reference handed out.
    EXPECT_EQ(1u, pFactory->Release());
    EXPECT_EQ(0u, pUnk->Release());
  } else {
    EXPECT_EQ(nullptr, pv);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ClassObjectTest,
    ::testing::Values(
        ClassObjectCase{"FilterFactory", &CLSID_XMVLiveProc, &IID_IClassFactory, S_OK},
        ClassObjectCase{"FilterUnknown", &CLSID_XMVLiveProc, &IID_IUnknown, S_OK},
        ClassObjectCase{"AboutFactory", &CLSID_XMVLiveProcAboutPage, &IID_IClassFactory, S_OK},
        ClassObjectCase{"AboutUnknown", &CLSID_XMVLiveProcAboutPage, &IID_IUnknown, S_OK},
        ClassObjectCase{"OutputFactory", &CLSID_XMVLiveProcOutputPage, &IID_IClassFactory, S_OK},
        ClassObjectCase{"UnknownClassFactory", &kUnknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        ClassObjectCase{"UnknownClassOtherInterface", &kUnknownClass, &IID_IPersist, E_NOINTERFACE},
        ClassObjectCase{"FilterOtherInterface", &CLSID_XMVLiveProc, &IID_IPersist, E_NOINTERFACE},
        ClassObjectCase{"LibraryIdIsNoClass", &LIBID_XMVLiveProcLib, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE}),
    [](const ::testing::TestParamInfo<ClassObjectCase>& info) { return std::string(info.param.name); });

TEST_F(ServerModuleTest, NullOutPointerIsRefused) {
  EXPECT_EQ(E_POINTER, m_module.GetClassObject(CLSID_XMVLiveProc, IID_IClassFactory, nullptr));
  EXPECT_EQ(S_OK, m_module.CanUnloadNow());
}

TEST_F(ServerModuleTest, UnloadableOnlyWithoutFactoriesAndLocks) {
  EXPECT_EQ(S_OK, m_module.CanUnloadNow());
  IClassFactory* pFirst = Factory(CLSID_XMVLiveProc);
  IClassFactory* pSecond = Factory(CLSID_XMVLiveProcAboutPage);
  ASSERT_NE(nullptr, pFirst);
  ASSERT_NE(nullptr, pSecond);
  EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());
  pFirst->Release();
  EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());
  pSecond->Release();
  EXPECT_EQ(S_OK, m_module.CanUnloadNow());
}

TEST_F(ServerModuleTest, LockServerHoldsTheModule) {
  IClassFactory* pFactory = Factory(CLSID_XMVLiveProc);
  ASSERT_NE(nullptr, pFactory);
  EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
  EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
  pFactory->Release();
  EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());
  pFactory = Factory(CLSID_XMVLiveProcAboutPage);
  ASSERT_NE(nullptr, pFactory);
  EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
  pFactory->Release();
  EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());
  pFactory = Factory(CLSID_XMVLiveProc);
  ASSERT_NE(nullptr, pFactory);
  EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
  pFactory->Release();
  EXPECT_EQ(S_OK, m_module.CanUnloadNow());
}

TEST_F(ServerModuleTest, FactoryAnswersOnlyItsInterfaces) {
  IClassFactory* pFactory = Factory(CLSID_XMVLiveProc);
  ASSERT_NE(nullptr, pFactory);
  EXPECT_EQ(E_POINTER, pFactory->QueryInterface(IID_IUnknown, nullptr));
  void* pv = pFactory;
  EXPECT_EQ(E_NOINTERFACE, pFactory->QueryInterface(IID_IPersist, &pv));
  EXPECT_EQ(nullptr, pv);
  EXPECT_EQ(S_OK, pFactory->QueryInterface(IID_IUnknown, &pv));
  EXPECT_EQ(static_cast<void*>(pFactory), pv);
  EXPECT_EQ(3u, pFactory->AddRef());
  EXPECT_EQ(2u, pFactory->Release());
  EXPECT_EQ(1u, static_cast<IUnknown*>(pv)->Release());
  EXPECT_EQ(0u, pFactory->Release());
  EXPECT_EQ(S_OK, m_module.CanUnloadNow());
}

TEST_F(ServerModuleTest, CreateInstanceRefusesBadArguments) {
  for (const CLSID* clsid : {&CLSID_XMVLiveProc, &CLSID_XMVLiveProcAboutPage, &CLSID_XMVLiveProcOutputPage}) {
    IClassFactory* pFactory = Factory(*clsid);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(E_POINTER, pFactory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    // An aggregating creator may only ask for the inner unknown; nothing is created otherwise.
    lvp_test::CountingUnknown outer;
    void* pv = &outer;
    EXPECT_EQ(E_NOINTERFACE, pFactory->CreateInstance(&outer, IID_IPersist, &pv));
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(1, outer.m_nRefs);
    pFactory->Release();
  }
  EXPECT_EQ(S_OK, m_module.CanUnloadNow());
}

TEST_F(ServerModuleTest, FilterLivesUntilItsLastRelease) {
  IClassFactory* pFactory = Factory(CLSID_XMVLiveProc);
  ASSERT_NE(nullptr, pFactory);
  IBaseFilter* pFilter = nullptr;
  ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
  pFactory->Release();
  EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(S_OK, pFilter->GetClassID(&clsid));
  EXPECT_TRUE(IsEqualCLSID(CLSID_XMVLiveProc, clsid));
  EXPECT_EQ(0u, pFilter->Release());
  EXPECT_EQ(S_OK, m_module.CanUnloadNow());
}

// An interface the object does not answer: the new object is destroyed again.
TEST_F(ServerModuleTest, RefusedInterfaceLeavesNoObject) {
  IClassFactory* pFactory = Factory(CLSID_XMVLiveProc);
  ASSERT_NE(nullptr, pFactory);
  void* pv = pFactory;
  EXPECT_EQ(E_NOINTERFACE, pFactory->CreateInstance(nullptr, IID_IClassFactory, &pv));
  EXPECT_EQ(nullptr, pv);
  pFactory->Release();
  EXPECT_EQ(S_OK, m_module.CanUnloadNow());
}

// The aggregating object gets the filter's own unknown; the filter's interfaces then delegate
// their references to the outer object.
TEST_F(ServerModuleTest, AggregationHandsOutTheInnerUnknown) {
  IClassFactory* pFactory = Factory(CLSID_XMVLiveProc);
  ASSERT_NE(nullptr, pFactory);
  lvp_test::CountingUnknown outer;
  IUnknown* pInner = nullptr;
  ASSERT_EQ(S_OK, pFactory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&pInner)));
  pFactory->Release();
  ASSERT_NE(nullptr, pInner);
  EXPECT_EQ(1, outer.m_nRefs);
  IBaseFilter* pFilter = nullptr;
  ASSERT_EQ(S_OK, pInner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
  EXPECT_NE(static_cast<void*>(pInner), static_cast<void*>(pFilter));
  EXPECT_EQ(2, outer.m_nRefs);
  pFilter->Release();
  EXPECT_EQ(1, outer.m_nRefs);
  EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());
  EXPECT_EQ(0u, pInner->Release());
  EXPECT_EQ(S_OK, m_module.CanUnloadNow());
}

// Each page's factory makes a property page whose dialog and title come from the module.
TEST_F(ServerModuleTest, PageFactoriesCreateThePropertyPages) {
  struct Page {
    const CLSID* clsid;
    const OLECHAR* title;
    const OLECHAR* helpFile;  // null: not checked
  };
  for (const Page& page : {Page{&CLSID_XMVLiveProcAboutPage, OLESTR("About"), OLESTR("OstrelVideoLiveProcessor.htm")},
                           Page{&CLSID_XMVLiveProcOutputPage, OLESTR("Output"), nullptr}}) {
    IClassFactory* pFactory = Factory(*page.clsid);
    ASSERT_NE(nullptr, pFactory);
    IPropertyPage* pPage = nullptr;
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&pPage)));
    pFactory->Release();
    PROPPAGEINFO info = {};
    info.cb = sizeof(info);
    ASSERT_EQ(S_OK, pPage->GetPageInfo(&info));
    ASSERT_NE(nullptr, info.pszTitle);
    EXPECT_EQ(std::basic_string<OLECHAR>(page.title), std::basic_string<OLECHAR>(info.pszTitle));
    EXPECT_GT(info.size.cx, 0);
    EXPECT_GT(info.size.cy, 0);
    // Before the frame gives it the filter, the About page's help is already the filter's.
    if (page.helpFile != nullptr) {
      ASSERT_NE(nullptr, info.pszHelpFile);
      EXPECT_EQ(std::basic_string<OLECHAR>(page.helpFile), std::basic_string<OLECHAR>(info.pszHelpFile));
    }
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    EXPECT_EQ(S_FALSE, m_module.CanUnloadNow());
    EXPECT_EQ(0u, pPage->Release());
    EXPECT_EQ(S_OK, m_module.CanUnloadNow());
  }
}

}  // namespace
