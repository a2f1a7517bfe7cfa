// IDispatch on the filter the module creates: the type information of its dual interface, from
// the module's own type library.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <strmif.h>

#include <gtest/gtest.h>

#include "base/product_identity.h"
#include "framework/product_interfaces.h"
#include "server_module.h"

namespace {

class FilterDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_module.Loaded());
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(S_OK, m_module.GetClassObject(CLSID_XMVLiveProc, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&m_pDispatch)));
    pFactory->Release();
  }
  void TearDown() override {
    if (m_pDispatch != nullptr) {
      EXPECT_EQ(0u, m_pDispatch->Release());
    }
    EXPECT_EQ(S_OK, m_module.CanUnloadNow());
  }

  lvp_test::ServerModule m_module{lvp_test::ServerModulePath()};
  IDispatch* m_pDispatch = nullptr;
};

TEST_F(FilterDispatchTest, OneTypeInformation) {
  UINT count = 0;
  EXPECT_EQ(S_OK, m_pDispatch->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
}

TEST_F(FilterDispatchTest, TypeInformationDescribesTheDualInterface) {
  ITypeInfo* pInfo = nullptr;
  ASSERT_EQ(S_OK, m_pDispatch->GetTypeInfo(0, 0, &pInfo));
  lvp_test::ExpectDualDispatch(pInfo, IID_IXMVLiveProc);
  // The same cached type information every time.
  ITypeInfo* pAgain = nullptr;
  ASSERT_EQ(S_OK, m_pDispatch->GetTypeInfo(0, 0x0409, &pAgain));
  EXPECT_EQ(pInfo, pAgain);
  pAgain->Release();
  pInfo->Release();
}

TEST_F(FilterDispatchTest, NamesAreUnknownAndMembersNotFound) {
  // The interface's own name and a name of the common interface; the interface has no members.
  for (const OLECHAR* text : {OLESTR("IXMVLiveProc"), OLESTR("GetFilterName"), OLESTR("Reserved1")}) {
    std::basic_string<OLECHAR> name(text);
    LPOLESTR names[] = {&name[0]};
    DISPID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, m_pDispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  }
  DISPPARAMS params = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, m_pDispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
  EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
            m_pDispatch->Invoke(1, IID_IUnknown, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
}

}  // namespace
