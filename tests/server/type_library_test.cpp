// The module's type library against the product's identifiers and interface declarations, and
// automation calls by name reaching the C++ methods they name.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "framework/dispatch.h"
#include "base/product_identity.h"
#include "framework/product_interfaces.h"
#include "server_module.h"

namespace {

// What an automation caller passes and gets back, per method.
enum class Shape {
  kOutText,       // [out, retval] BSTR*
  kInText,        // [in] BSTR
  kNone,          // ()
  kInBytes,       // [in] BYTE*
  kBytesAndSize,  // [in] BYTE*, [out] LONG*
  kOutNumber,     // [out, retval] LONG*
  kIndexText,     // [in] LONG, [out, retval] BSTR*
  kIndexFlag,     // [in] LONG, [out, retval] VARIANT_BOOL*
  kIndexNumber,   // [in] LONG, [out, retval] LONG*
};

struct Member {
  const char* name;
  Shape shape;
};

// IXMMCommon1's methods, then IXMMCommon's, in the order of framework/product_interfaces.h.
const Member kCommonMembers[] = {
    {"GetFilterName", Shape::kOutText},          {"SaveSettingsToFile", Shape::kInText},
    {"LoadSettingsFromFile", Shape::kInText},    {"LoadSettingsFromRegistry", Shape::kNone},
    {"SaveSettingsToRegistry", Shape::kNone},    {"LoadSettingsFromBuffer", Shape::kInBytes},
    {"SaveSettingsToBuffer", Shape::kBytesAndSize}, {"GetGraphState", Shape::kOutNumber},
    {"GetInputPinCount", Shape::kOutNumber},     {"GetOutputPinCount", Shape::kOutNumber},
    {"GetInputPinName", Shape::kIndexText},      {"GetOutputPinName", Shape::kIndexText},
    {"IsInputPinConnected", Shape::kIndexFlag},  {"IsOutputPinConnected", Shape::kIndexFlag},
    {"GetInputPinCode", Shape::kIndexNumber},    {"GetOutputPinCode", Shape::kIndexNumber},
    {"GetInputWidth", Shape::kIndexNumber},      {"GetInputHeight", Shape::kIndexNumber},
    {"GetOutputWidth", Shape::kIndexNumber},     {"GetOutputHeight", Shape::kIndexNumber},
    {"GetInputBitCount", Shape::kIndexNumber},   {"GetOutputBitCount", Shape::kIndexNumber},
    {"Reserved1", Shape::kIndexNumber},          {"Reserved2", Shape::kIndexNumber},
    {"Reserved3", Shape::kIndexNumber},          {"Reserved4", Shape::kIndexNumber},
    {"Reserved5", Shape::kIndexNumber},          {"Reserved6", Shape::kIndexNumber},
    {"Reserved7", Shape::kIndexNumber},          {"Reserved8", Shape::kIndexNumber},
    {"Reserved9", Shape::kIndexNumber},
};
constexpr int kCommon1Count = 22;
constexpr int kCommonCount = 31;
static_assert(sizeof(kCommonMembers) / sizeof(kCommonMembers[0]) == kCommonCount, "one row per method");
// IUnknown's and IDispatch's slots come first.
constexpr int kDispatchSlots = 7;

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

class TypeLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, LoadTypeLib(lvp_test::WidePath(lvp_test::ServerModulePath()).c_str(), &m_pLib));
  }
  void TearDown() override {
    if (m_pLib != nullptr) m_pLib->Release();
  }

  ITypeInfo* Info(REFGUID guid) {
    ITypeInfo* pInfo = nullptr;
    EXPECT_EQ(S_OK, m_pLib->GetTypeInfoOfGuid(guid, &pInfo));
    return pInfo;
  }

  // An implemented or base type; index -1 of a dual interface's dispatch half is its interface half.
  ITypeInfo* ImplType(ITypeInfo* pInfo, UINT index) {
    HREFTYPE ref = 0;
    ITypeInfo* pImpl = nullptr;
    EXPECT_EQ(S_OK, pInfo->GetRefTypeOfImplType(index, &ref));
    EXPECT_EQ(S_OK, pInfo->GetRefTypeInfo(ref, &pImpl));
    return pImpl;
  }
  ITypeInfo* InterfacePart(ITypeInfo* pDispatch) { return ImplType(pDispatch, static_cast<UINT>(-1)); }

  GUID Guid(ITypeInfo* pInfo) {
    TYPEATTR* pAttr = nullptr;
    if (pInfo == nullptr || FAILED(pInfo->GetTypeAttr(&pAttr))) return GUID_NULL;
    const GUID guid = pAttr->guid;
    pInfo->ReleaseTypeAttr(pAttr);
    return guid;
  }

  std::string Name(ITypeInfo* pInfo, MEMBERID id = MEMBERID_NIL, std::string* pHelp = nullptr) {
    BSTR name = nullptr;
    BSTR help = nullptr;
    EXPECT_EQ(S_OK, pInfo->GetDocumentation(id, &name, &help, nullptr, nullptr));
    const std::string out = Narrow(name);
    if (pHelp != nullptr) *pHelp = Narrow(help);
    SysFreeString(name);
    SysFreeString(help);
    return out;
  }

  ITypeLib* m_pLib = nullptr;
};

TEST_F(TypeLibraryTest, LibraryAttributes) {
  TLIBATTR* pAttr = nullptr;
  ASSERT_EQ(S_OK, m_pLib->GetLibAttr(&pAttr));
  EXPECT_TRUE(IsEqualGUID(LIBID_XMVLiveProcLib, pAttr->guid));
  EXPECT_EQ(0u, pAttr->lcid);
  EXPECT_EQ(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, pAttr->syskind);
  EXPECT_EQ(1, pAttr->wMajorVerNum);
  EXPECT_EQ(0, pAttr->wMinorVerNum);
  // The loader marks a library read from a file; no flag of the library's own.
  EXPECT_EQ(0, pAttr->wLibFlags & ~LIBFLAG_FHASDISKIMAGE);
  m_pLib->ReleaseTLibAttr(pAttr);
  BSTR name = nullptr;
  BSTR help = nullptr;
  BSTR file = nullptr;
  ASSERT_EQ(S_OK, m_pLib->GetDocumentation(-1, &name, &help, nullptr, &file));
  EXPECT_EQ("XMVLiveProcLib", Narrow(name));
  EXPECT_EQ("Ostrel Video Live Processor Filter (1.0) Library", Narrow(help));
  EXPECT_EQ(nullptr, file);
  SysFreeString(name);
  SysFreeString(help);
  EXPECT_EQ(5u, m_pLib->GetTypeInfoCount());
}

TEST_F(TypeLibraryTest, FilterInterfaceIsADualInterfaceWithoutMembers) {
  ITypeInfo* pInfo = Info(IID_IXMVLiveProc);
  ASSERT_NE(nullptr, pInfo);
  TYPEATTR* pAttr = nullptr;
  ASSERT_EQ(S_OK, pInfo->GetTypeAttr(&pAttr));
  EXPECT_EQ(TKIND_DISPATCH, pAttr->typekind);
  // The run-time reports the dispatch half of a dual interface without FOLEAUTOMATION, as Windows
  // does; the interface half carries the flags as the library gives them.
  EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE, pAttr->wTypeFlags);
  EXPECT_EQ(0, pAttr->cVars);
  pInfo->ReleaseTypeAttr(pAttr);
  std::string help;
  EXPECT_EQ("IXMVLiveProc", Name(pInfo, MEMBERID_NIL, &help));
  EXPECT_EQ("IXMVLiveProc Interface", help);

  ITypeInfo* pInterface = InterfacePart(pInfo);
  ASSERT_NE(nullptr, pInterface);
  ASSERT_EQ(S_OK, pInterface->GetTypeAttr(&pAttr));
  EXPECT_EQ(TKIND_INTERFACE, pAttr->typekind);
  EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE,
            pAttr->wTypeFlags);
  EXPECT_TRUE(IsEqualGUID(IID_IXMVLiveProc, pAttr->guid));
  EXPECT_EQ(0, pAttr->cFuncs);
  EXPECT_EQ(1, pAttr->cImplTypes);
  EXPECT_EQ(static_cast<int>(kDispatchSlots * sizeof(void*)), pAttr->cbSizeVft);
  pInterface->ReleaseTypeAttr(pAttr);

  // Its base is IDispatch, taken from the standard OLE library.
  ITypeInfo* pBase = ImplType(pInterface, 0);
  ASSERT_NE(nullptr, pBase);
  EXPECT_TRUE(IsEqualGUID(IID_IDispatch, Guid(pBase)));
  ITypeLib* pBaseLib = nullptr;
  UINT index = 0;
  ASSERT_EQ(S_OK, pBase->GetContainingTypeLib(&pBaseLib, &index));
  TLIBATTR* pLibAttr = nullptr;
  ASSERT_EQ(S_OK, pBaseLib->GetLibAttr(&pLibAttr));
  const GUID stdole = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  EXPECT_TRUE(IsEqualGUID(stdole, pLibAttr->guid));
  pBaseLib->ReleaseTLibAttr(pLibAttr);
  pBaseLib->Release();
  pBase->Release();
  pInterface->Release();
  pInfo->Release();
}

TEST_F(TypeLibraryTest, CoclassNamesTheFilterInterfaceAsDefault) {
  ITypeInfo* pInfo = Info(CLSID_XMVLiveProc);
  ASSERT_NE(nullptr, pInfo);
  TYPEATTR* pAttr = nullptr;
  ASSERT_EQ(S_OK, pInfo->GetTypeAttr(&pAttr));
  EXPECT_EQ(TKIND_COCLASS, pAttr->typekind);
  EXPECT_EQ(TYPEFLAG_FCANCREATE, pAttr->wTypeFlags);
  // The default interface, then the common interface and the output configuration, which a
  // script finds through the coclass (IProvideClassInfo).
  EXPECT_EQ(3, pAttr->cImplTypes);
  pInfo->ReleaseTypeAttr(pAttr);
  std::string help;
  EXPECT_EQ("XMVLiveProc", Name(pInfo, MEMBERID_NIL, &help));
  EXPECT_EQ("Ostrel Video Live Processor Filter", help);
  INT flags = 0;
  ASSERT_EQ(S_OK, pInfo->GetImplTypeFlags(0, &flags));
  EXPECT_EQ(IMPLTYPEFLAG_FDEFAULT, flags);
  ITypeInfo* pDefault = ImplType(pInfo, 0);
  ASSERT_NE(nullptr, pDefault);
  EXPECT_TRUE(IsEqualGUID(IID_IXMVLiveProc, Guid(pDefault)));
  pDefault->Release();
  const IID* others[] = {&IID_IXMMCommon, &IID_IXMVLiveProcOutput};
  for (UINT i = 1; i <= 2; ++i) {
    flags = -1;
    ASSERT_EQ(S_OK, pInfo->GetImplTypeFlags(i, &flags));
    EXPECT_EQ(0, flags) << i;
    ITypeInfo* pOther = ImplType(pInfo, i);
    ASSERT_NE(nullptr, pOther);
    EXPECT_TRUE(IsEqualGUID(*others[i - 1], Guid(pOther))) << i;
    pOther->Release();
  }
  pInfo->Release();
}

// The output configuration's properties and methods: slot, identifier, kind and arguments in the
// order of framework/product_interfaces.h.
TEST_F(TypeLibraryTest, OutputInterfaceFollowsTheDeclaration) {
  struct Function {
    const char* name;
    MEMBERID id;
    INVOKEKIND kind;
    int params;
  };
  const Function functions[] = {
      {"Format", 1, INVOKE_PROPERTYGET, 1},     {"Format", 1, INVOKE_PROPERTYPUT, 1},
      {"Width", 2, INVOKE_PROPERTYGET, 1},      {"Width", 2, INVOKE_PROPERTYPUT, 1},
      {"Height", 3, INVOKE_PROPERTYGET, 1},     {"Height", 3, INVOKE_PROPERTYPUT, 1},
      {"FrameRate", 4, INVOKE_PROPERTYGET, 1},  {"FrameRate", 4, INVOKE_PROPERTYPUT, 1},
      {"VideoInfo2", 5, INVOKE_PROPERTYGET, 1}, {"VideoInfo2", 5, INVOKE_PROPERTYPUT, 1},
      {"SetOutput", 6, INVOKE_FUNC, 4},         {"ClearOutput", 7, INVOKE_FUNC, 0},
  };
  constexpr int kCount = static_cast<int>(sizeof(functions) / sizeof(functions[0]));
  ITypeInfo* pDispatch = Info(IID_IXMVLiveProcOutput);
  ASSERT_NE(nullptr, pDispatch);
  EXPECT_EQ("IXMVLiveProcOutput", Name(pDispatch));
  ITypeInfo* pInterface = InterfacePart(pDispatch);
  ASSERT_NE(nullptr, pInterface);
  TYPEATTR* pAttr = nullptr;
  ASSERT_EQ(S_OK, pInterface->GetTypeAttr(&pAttr));
  EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE,
            pAttr->wTypeFlags);
  EXPECT_EQ(kCount, pAttr->cFuncs);
  EXPECT_EQ(static_cast<int>((kDispatchSlots + kCount) * sizeof(void*)), pAttr->cbSizeVft);
  pInterface->ReleaseTypeAttr(pAttr);
  for (int i = 0; i < kCount; ++i) {
    const Function& f = functions[i];
    FUNCDESC* pFunc = nullptr;
    ASSERT_EQ(S_OK, pInterface->GetFuncDesc(static_cast<UINT>(i), &pFunc));
    EXPECT_EQ(f.name, Name(pInterface, pFunc->memid)) << i;
    EXPECT_EQ(f.id, pFunc->memid) << i;
    EXPECT_EQ(f.kind, pFunc->invkind) << i;
    EXPECT_EQ(f.params, pFunc->cParams) << i;
    EXPECT_EQ(static_cast<int>((kDispatchSlots + i) * sizeof(void*)), pFunc->oVft) << i;
    pInterface->ReleaseFuncDesc(pFunc);
  }
  pInterface->Release();
  pDispatch->Release();
}

// Slot, dispatch identifier, name and argument count of every method of the common interfaces.
TEST_F(TypeLibraryTest, CommonInterfacesFollowTheDeclarations) {
  struct Part {
    const IID* iid;
    const char* name;
    int first;
    int count;
  };
  for (const Part& part : {Part{&IID_IXMMCommon1, "IXMMCommon1", 0, kCommon1Count},
                           Part{&IID_IXMMCommon, "IXMMCommon", kCommon1Count, kCommonCount - kCommon1Count}}) {
    SCOPED_TRACE(part.name);
    ITypeInfo* pDispatch = Info(*part.iid);
    ASSERT_NE(nullptr, pDispatch);
    TYPEATTR* pAttr = nullptr;
    ASSERT_EQ(S_OK, pDispatch->GetTypeAttr(&pAttr));
    EXPECT_EQ(TKIND_DISPATCH, pAttr->typekind);
    EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE, pAttr->wTypeFlags);
    pDispatch->ReleaseTypeAttr(pAttr);
    EXPECT_EQ(part.name, Name(pDispatch));

    ITypeInfo* pInterface = InterfacePart(pDispatch);
    ASSERT_NE(nullptr, pInterface);
    ASSERT_EQ(S_OK, pInterface->GetTypeAttr(&pAttr));
    EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, pAttr->wTypeFlags);
    EXPECT_EQ(part.count, pAttr->cFuncs);
    EXPECT_EQ(static_cast<int>((kDispatchSlots + part.first + part.count) * sizeof(void*)), pAttr->cbSizeVft);
    pInterface->ReleaseTypeAttr(pAttr);
    for (int i = 0; i < part.count; ++i) {
      const Member& member = kCommonMembers[part.first + i];
      FUNCDESC* pFunc = nullptr;
      ASSERT_EQ(S_OK, pInterface->GetFuncDesc(static_cast<UINT>(i), &pFunc));
      EXPECT_EQ(member.name, Name(pInterface, pFunc->memid));
      EXPECT_EQ(part.first + i + 1, pFunc->memid) << member.name;
      EXPECT_EQ(static_cast<int>((kDispatchSlots + part.first + i) * sizeof(void*)), pFunc->oVft) << member.name;
      EXPECT_EQ(VT_HRESULT, pFunc->elemdescFunc.tdesc.vt) << member.name;
      const int params = member.shape == Shape::kNone                                          ? 0
                         : member.shape >= Shape::kIndexText || member.shape == Shape::kBytesAndSize ? 2
                                                                                                 : 1;
      EXPECT_EQ(params, pFunc->cParams) << member.name;
      pInterface->ReleaseFuncDesc(pFunc);
    }
    pInterface->Release();
    pDispatch->Release();
  }
}

LVP_BEGIN_COM_CLASSES

// Every common method records that it ran and with which index.
class CCommonProbe : public CUnknown, public CFilterDispatchImpl<IXMMCommon, &IID_IXMMCommon> {
 public:
  CCommonProbe() : CUnknown(NAME("Common probe"), nullptr) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IXMMCommon) || IsEqualIID(riid, IID_IXMMCommon1) || IsEqualIID(riid, IID_IDispatch)) {
      return GetInterface(static_cast<IXMMCommon*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  std::string m_called;
  LONG m_index = -1;
  const void* m_pBytes = nullptr;
  std::string m_text;

#define LVP_PROBE_OUT_NUMBER(Name)         \
  STDMETHODIMP Name(LONG* pn) override {   \
    m_called = #Name;                      \
    *pn = 4321;                            \
    return S_OK;                           \
  }
#define LVP_PROBE_INDEXED(Name, Type, value)         \
  STDMETHODIMP Name(LONG nIndex, Type* p) override { \
    m_called = #Name;                                \
    m_index = nIndex;                                \
    *p = value;                                      \
    return S_OK;                                     \
  }
#define LVP_PROBE_TEXT_IN(Name)              \
  STDMETHODIMP Name(BSTR bstr) override {    \
    m_called = #Name;                        \
    m_text = Narrow(bstr);                   \
    return S_OK;                             \
  }
#define LVP_PROBE_NONE(Name)   \
  STDMETHODIMP Name() override { \
    m_called = #Name;          \
    return S_OK;               \
  }

  STDMETHODIMP GetFilterName(BSTR* pbstr) override {
    m_called = "GetFilterName";
    *pbstr = SysAllocString(OLESTR("probe"));
    return S_OK;
  }
  LVP_PROBE_TEXT_IN(SaveSettingsToFile)
  LVP_PROBE_TEXT_IN(LoadSettingsFromFile)
  LVP_PROBE_NONE(LoadSettingsFromRegistry)
  LVP_PROBE_NONE(SaveSettingsToRegistry)
  STDMETHODIMP LoadSettingsFromBuffer(BYTE* pBuffer) override {
    m_called = "LoadSettingsFromBuffer";
    m_pBytes = pBuffer;
    return S_OK;
  }
  STDMETHODIMP SaveSettingsToBuffer(BYTE* pBuffer, LONG* pnSize) override {
    m_called = "SaveSettingsToBuffer";
    m_pBytes = pBuffer;
    *pnSize = 4321;
    return S_OK;
  }
  LVP_PROBE_OUT_NUMBER(GetGraphState)
  LVP_PROBE_OUT_NUMBER(GetInputPinCount)
  LVP_PROBE_OUT_NUMBER(GetOutputPinCount)
  LVP_PROBE_INDEXED(GetInputPinName, BSTR, SysAllocString(OLESTR("probe")))
  LVP_PROBE_INDEXED(GetOutputPinName, BSTR, SysAllocString(OLESTR("probe")))
  LVP_PROBE_INDEXED(IsInputPinConnected, VARIANT_BOOL, VARIANT_TRUE)
  LVP_PROBE_INDEXED(IsOutputPinConnected, VARIANT_BOOL, VARIANT_TRUE)
  LVP_PROBE_INDEXED(GetInputPinCode, LONG, 4321)
  LVP_PROBE_INDEXED(GetOutputPinCode, LONG, 4321)
  LVP_PROBE_INDEXED(GetInputWidth, LONG, 4321)
  LVP_PROBE_INDEXED(GetInputHeight, LONG, 4321)
  LVP_PROBE_INDEXED(GetOutputWidth, LONG, 4321)
  LVP_PROBE_INDEXED(GetOutputHeight, LONG, 4321)
  LVP_PROBE_INDEXED(GetInputBitCount, LONG, 4321)
  LVP_PROBE_INDEXED(GetOutputBitCount, LONG, 4321)
  LVP_PROBE_INDEXED(Reserved1, LONG, 4321)
  LVP_PROBE_INDEXED(Reserved2, LONG, 4321)
  LVP_PROBE_INDEXED(Reserved3, LONG, 4321)
  LVP_PROBE_INDEXED(Reserved4, LONG, 4321)
  LVP_PROBE_INDEXED(Reserved5, LONG, 4321)
  LVP_PROBE_INDEXED(Reserved6, LONG, 4321)
  LVP_PROBE_INDEXED(Reserved7, LONG, 4321)
  LVP_PROBE_INDEXED(Reserved8, LONG, 4321)
  LVP_PROBE_INDEXED(Reserved9, LONG, 4321)
#undef LVP_PROBE_OUT_NUMBER
#undef LVP_PROBE_INDEXED
#undef LVP_PROBE_TEXT_IN
#undef LVP_PROBE_NONE
};

LVP_END_COM_CLASSES

class CommonByNameTest : public ::testing::TestWithParam<Member> {};

void PrintTo(const Member& m, std::ostream* os) { *os << m.name; }

// Through IDispatch by name, as a script calls it: the dispatch identifier leads to the C++
// method of that name, which proves the library's slots are the declaration's.
TEST_P(CommonByNameTest, ReachesTheMethodOfThatName) {
  const Member& member = GetParam();
  auto* pProbe = new CCommonProbe;
  pProbe->NonDelegatingAddRef();
  IDispatch* pDispatch = nullptr;
  ASSERT_EQ(S_OK, pProbe->NonDelegatingQueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDispatch)));

  std::basic_string<OLECHAR> name = Wide(member.name);
  LPOLESTR names[] = {&name[0]};
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(S_OK, pDispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  const int row = static_cast<int>(std::find_if(std::begin(kCommonMembers), std::end(kCommonMembers),
                                                [&](const Member& m) { return m.name == member.name; }) -
                                   std::begin(kCommonMembers));
  EXPECT_EQ(row + 1, id);

  BYTE bytes[4] = {};
  LONG size = 0;
  BSTR text = SysAllocString(OLESTR("settings.xml"));
  VARIANT args[2];
  UINT argCount = 0;
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  // Arguments go in reverse order.
  switch (member.shape) {
    case Shape::kInText:
      args[0].vt = VT_BSTR;
      args[0].bstrVal = text;
      argCount = 1;
      break;
    case Shape::kInBytes:
      args[0].vt = VT_BYREF | VT_UI1;
      args[0].pbVal = bytes;
      argCount = 1;
      break;
    case Shape::kBytesAndSize:
      args[1].vt = VT_BYREF | VT_UI1;
      args[1].pbVal = bytes;
      args[0].vt = VT_BYREF | VT_I4;
      args[0].plVal = &size;
      argCount = 2;
      break;
    case Shape::kIndexText:
    case Shape::kIndexFlag:
    case Shape::kIndexNumber:
      args[0].vt = VT_I4;
      args[0].lVal = 0;
      argCount = 1;
      break;
    default:
      break;
  }
  DISPPARAMS params = {args, nullptr, argCount, 0};
  VARIANT result;
  VariantInit(&result);
  UINT argError = 0;
  ASSERT_EQ(S_OK, pDispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, &argError));
  EXPECT_EQ(member.name, pProbe->m_called);
  switch (member.shape) {
    case Shape::kOutText:
    case Shape::kIndexText:
      ASSERT_EQ(VT_BSTR, result.vt);
      EXPECT_EQ("probe", Narrow(result.bstrVal));
      break;
    case Shape::kIndexFlag:
      ASSERT_EQ(VT_BOOL, result.vt);
      EXPECT_EQ(VARIANT_TRUE, result.boolVal);
      break;
    case Shape::kOutNumber:
    case Shape::kIndexNumber:
      ASSERT_EQ(VT_I4, result.vt);
      EXPECT_EQ(4321, result.lVal);
      break;
    case Shape::kInText:
      EXPECT_EQ("settings.xml", pProbe->m_text);
      break;
    case Shape::kInBytes:
      EXPECT_EQ(bytes, pProbe->m_pBytes);
      break;
    case Shape::kBytesAndSize:
      EXPECT_EQ(bytes, pProbe->m_pBytes);
      EXPECT_EQ(4321, size);
      break;
    case Shape::kNone:
      break;
  }
  if (member.shape >= Shape::kIndexText) {
    EXPECT_EQ(0, pProbe->m_index);
  }
  VariantClear(&result);
  SysFreeString(text);
  pDispatch->Release();
  pProbe->NonDelegatingRelease();
}

INSTANTIATE_TEST_SUITE_P(Common, CommonByNameTest, ::testing::ValuesIn(kCommonMembers),
                         [](const ::testing::TestParamInfo<Member>& info) { return std::string(info.param.name); });

}  // namespace
