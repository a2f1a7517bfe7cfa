// The output configuration as a script reaches it: the coclass from IProvideClassInfo, the dual
// interface it lists, and properties and methods called by name through IDispatch.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/product_identity.h"
#include "framework/product_interfaces.h"
#include "server_module.h"

namespace {

std::basic_string<OLECHAR> Wide(const char* text) {
  std::basic_string<OLECHAR> out;
  for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<OLECHAR>(*p));
  return out;
}

std::string Narrow(BSTR text) {
  std::string out;
  for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i) out.push_back(static_cast<char>(text[i]));
  return out;
}

VARIANT Text(const char* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(Wide(text).c_str());
  return v;
}

VARIANT Number(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

VARIANT Flag(bool b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

class OutputAutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_module.Loaded());
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(S_OK, m_module.GetClassObject(CLSID_XMVLiveProc, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&m_pFilter)));
    pFactory->Release();
  }
  void TearDown() override {
    if (m_pScript != nullptr) m_pScript->Release();
    if (m_pFilter != nullptr) {
      EXPECT_EQ(0u, m_pFilter->Release());
    }
    EXPECT_EQ(S_OK, m_module.CanUnloadNow());
  }

  // The interface a script finds from the coclass: the one implemented type that is not the
  // default and names the output.
  void FindScriptInterface() {
    IProvideClassInfo* pProvide = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&pProvide)));
    ITypeInfo* pClass = nullptr;
    ASSERT_EQ(S_OK, pProvide->GetClassInfo(&pClass));
    pProvide->Release();
    TYPEATTR* pAttr = nullptr;
    ASSERT_EQ(S_OK, pClass->GetTypeAttr(&pAttr));
    const WORD count = pAttr->cImplTypes;
    pClass->ReleaseTypeAttr(pAttr);
    GUID found = GUID_NULL;
    for (UINT i = 0; i < count; ++i) {
      HREFTYPE ref = 0;
      ITypeInfo* pImpl = nullptr;
      ASSERT_EQ(S_OK, pClass->GetRefTypeOfImplType(i, &ref));
      ASSERT_EQ(S_OK, pClass->GetRefTypeInfo(ref, &pImpl));
      BSTR name = nullptr;
      ASSERT_EQ(S_OK, pImpl->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr));
      if (Narrow(name) == "IXMVLiveProcOutput") {
        ASSERT_EQ(S_OK, pImpl->GetTypeAttr(&pAttr));
        found = pAttr->guid;
        pImpl->ReleaseTypeAttr(pAttr);
      }
      SysFreeString(name);
      pImpl->Release();
    }
    pClass->Release();
    ASSERT_TRUE(IsEqualGUID(IID_IXMVLiveProcOutput, found));
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(found, reinterpret_cast<void**>(&m_pScript)));
  }

  // One call by name; the arguments in the order they are written. *pException gets the
  // exception's code when the call raised one.
  HRESULT Call(const char* member, WORD flags, std::vector<VARIANT> args, VARIANT* pResult = nullptr,
               HRESULT* pException = nullptr) {
    std::basic_string<OLECHAR> name = Wide(member);
    LPOLESTR names[] = {&name[0]};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = m_pScript->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                         static_cast<UINT>(reversed.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    EXCEPINFO exception = {};
    UINT argError = 0;
    hr = m_pScript->Invoke(id, IID_NULL, 0, flags, &params, pResult, &exception, &argError);
    if (pException != nullptr) *pException = hr == DISP_E_EXCEPTION ? exception.scode : S_OK;
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    for (VARIANT& v : args) VariantClear(&v);
    return hr;
  }

  std::string GetText(const char* property) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(S_OK, Call(property, DISPATCH_PROPERTYGET, {}, &result)) << property;
    EXPECT_EQ(VT_BSTR, result.vt) << property;
    const std::string text = result.vt == VT_BSTR ? Narrow(result.bstrVal) : "";
    VariantClear(&result);
    return text;
  }

  LONG GetNumber(const char* property) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(S_OK, Call(property, DISPATCH_PROPERTYGET, {}, &result)) << property;
    EXPECT_EQ(VT_I4, result.vt) << property;
    return result.vt == VT_I4 ? result.lVal : -1;
  }

  bool GetFlag(const char* property) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(S_OK, Call(property, DISPATCH_PROPERTYGET, {}, &result)) << property;
    EXPECT_EQ(VT_BOOL, result.vt) << property;
    return result.vt == VT_BOOL && result.boolVal != VARIANT_FALSE;
  }

  lvp_test::ServerModule m_module{lvp_test::ServerModulePath()};
  IUnknown* m_pFilter = nullptr;
  IDispatch* m_pScript = nullptr;
};

TEST_F(OutputAutomationTest, ClassInformationIsTheCoclass) {
  IProvideClassInfo* pProvide = nullptr;
  ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&pProvide)));
  EXPECT_EQ(E_POINTER, pProvide->GetClassInfo(nullptr));
  ITypeInfo* pClass = nullptr;
  ASSERT_EQ(S_OK, pProvide->GetClassInfo(&pClass));
  TYPEATTR* pAttr = nullptr;
  ASSERT_EQ(S_OK, pClass->GetTypeAttr(&pAttr));
  EXPECT_EQ(TKIND_COCLASS, pAttr->typekind);
  EXPECT_TRUE(IsEqualGUID(CLSID_XMVLiveProc, pAttr->guid));
  pClass->ReleaseTypeAttr(pAttr);
  pClass->Release();
  pProvide->Release();
  // IDispatch itself still answers with the filter's default interface.
  IDispatch* pDispatch = nullptr;
  ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDispatch)));
  ITypeInfo* pInfo = nullptr;
  ASSERT_EQ(S_OK, pDispatch->GetTypeInfo(0, 0, &pInfo));
  lvp_test::ExpectDualDispatch(pInfo, IID_IXMVLiveProc);
  pInfo->Release();
  pDispatch->Release();
}

TEST_F(OutputAutomationTest, NothingIsConfiguredAtFirst) {
  FindScriptInterface();
  EXPECT_EQ("", GetText("Format"));
  EXPECT_EQ(0, GetNumber("Width"));
  EXPECT_EQ(0, GetNumber("Height"));
  EXPECT_EQ("", GetText("FrameRate"));
  EXPECT_FALSE(GetFlag("VideoInfo2"));
}

TEST_F(OutputAutomationTest, AScriptSetsAndReadsTheOutputByName) {
  FindScriptInterface();
  ASSERT_EQ(S_OK, Call("SetOutput", DISPATCH_METHOD, {Text("i420"), Number(1280), Number(720), Text("30000/1001")}));
  EXPECT_EQ("I420", GetText("Format"));
  EXPECT_EQ(1280, GetNumber("Width"));
  EXPECT_EQ(720, GetNumber("Height"));
  EXPECT_EQ("30000/1001", GetText("FrameRate"));

  // One part at a time; the others stay.
  ASSERT_EQ(S_OK, Call("FrameRate", DISPATCH_PROPERTYPUT, {Text("29.97")}));
  EXPECT_EQ("2997/100", GetText("FrameRate"));
  ASSERT_EQ(S_OK, Call("Width", DISPATCH_PROPERTYPUT, {Number(640)}));
  ASSERT_EQ(S_OK, Call("Format", DISPATCH_PROPERTYPUT, {Text("RGB24")}));
  ASSERT_EQ(S_OK, Call("VideoInfo2", DISPATCH_PROPERTYPUT, {Flag(true)}));
  EXPECT_EQ("RGB24", GetText("Format"));
  EXPECT_EQ(640, GetNumber("Width"));
  EXPECT_EQ(720, GetNumber("Height"));
  EXPECT_TRUE(GetFlag("VideoInfo2"));

  ASSERT_EQ(S_OK, Call("ClearOutput", DISPATCH_METHOD, {}));
  EXPECT_EQ("", GetText("Format"));
  EXPECT_EQ(0, GetNumber("Width"));
  EXPECT_EQ("", GetText("FrameRate"));
  EXPECT_FALSE(GetFlag("VideoInfo2"));
}

// Values that cannot be used come back as the call's exception and change nothing.
TEST_F(OutputAutomationTest, UnusableValuesAreRefusedAndChangeNothing) {
  FindScriptInterface();
  ASSERT_EQ(S_OK, Call("SetOutput", DISPATCH_METHOD, {Text("I420"), Number(1280), Number(720), Text("25")}));
  struct Case {
    const char* member;
    WORD flags;
    std::vector<VARIANT> args;
  };
  Case cases[] = {
      {"Format", DISPATCH_PROPERTYPUT, {Text("I421")}},
      {"FrameRate", DISPATCH_PROPERTYPUT, {Text("fast")}},
      {"FrameRate", DISPATCH_PROPERTYPUT, {Text("25/0")}},
      {"Width", DISPATCH_PROPERTYPUT, {Number(1281)}},  // I420 sizes are even
      {"Height", DISPATCH_PROPERTYPUT, {Number(-5)}},
      {"SetOutput", DISPATCH_METHOD, {Text("YUY2"), Number(640), Number(480), Text("0")}},
  };
  for (Case& c : cases) {
    HRESULT exception = S_OK;
    EXPECT_EQ(DISP_E_EXCEPTION, Call(c.member, c.flags, c.args, nullptr, &exception)) << c.member;
    EXPECT_TRUE(FAILED(exception)) << c.member;
    EXPECT_EQ("I420", GetText("Format"));
    EXPECT_EQ(1280, GetNumber("Width"));
    EXPECT_EQ(720, GetNumber("Height"));
    EXPECT_EQ("25", GetText("FrameRate"));
  }
}

}  // namespace
