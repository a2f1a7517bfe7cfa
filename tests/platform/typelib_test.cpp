// Type libraries: loading the test library from its file and from a module's resources, and what
// ITypeLib and ITypeInfo say about it, as Windows' oleaut32 says it.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "typelib/typelib_test_types.h"

namespace {

const size_t kPointer = sizeof(void*);

ITypeLib* Load(const std::string& path, HRESULT* hr = nullptr) {
  ITypeLib* lib = nullptr;
  const HRESULT result = LoadTypeLibEx(Ole(path).c_str(), REGKIND_NONE, &lib);
  if (hr != nullptr) *hr = result;
  return lib;
}

std::string Name(ITypeInfo* info, MEMBERID memid = MEMBERID_NIL) {
  BSTR name = nullptr;
  if (FAILED(info->GetDocumentation(memid, &name, nullptr, nullptr, nullptr))) return "(failed)";
  const std::string out = Narrow(name);
  SysFreeString(name);
  return out;
}

std::string Names(ITypeInfo* info, MEMBERID memid) {
  BSTR names[12] = {};
  UINT count = 0;
  if (FAILED(info->GetNames(memid, names, 12, &count))) return "(failed)";
  std::string out;
  for (UINT i = 0; i < count; ++i) {
    out += (i ? " " : "") + Narrow(names[i]);
    SysFreeString(names[i]);
  }
  return out;
}

// A type description as text: "I4", "PTR(BSTR)", "UDT".
std::string TypeText(const TYPEDESC& type) {
  switch (type.vt) {
    case VT_PTR: return "PTR(" + TypeText(*type.lptdesc) + ")";
    case VT_USERDEFINED: return "UDT";
    case VT_I4: return "I4";
    case VT_UI4: return "UI4";
    case VT_UINT: return "UINT";
    case VT_UI1: return "UI1";
    case VT_BOOL: return "BOOL";
    case VT_BSTR: return "BSTR";
    case VT_VOID: return "VOID";
    case VT_HRESULT: return "HRESULT";
    default: return "vt" + std::to_string(type.vt);
  }
}

// Parameters as text: "I4:1 PTR(I4):10" (type and flags of each).
std::string ParamsText(const FUNCDESC& func) {
  std::string out;
  for (SHORT p = 0; p < func.cParams; ++p)
    out += (p ? " " : "") + TypeText(func.lprgelemdescParam[p].tdesc) + ":" +
           std::to_string(func.lprgelemdescParam[p].paramdesc.wParamFlags);
  return out;
}

class TypeLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = E_FAIL;
    m_lib = Load(TypelibFilePath(), &hr);
    ASSERT_EQ(S_OK, hr) << TypelibFilePath();
    ASSERT_NE(nullptr, m_lib);
  }
  void TearDown() override {
    if (m_lib != nullptr) m_lib->Release();
  }

  ITypeInfo* Info(REFGUID guid) {
    ITypeInfo* info = nullptr;
    EXPECT_EQ(S_OK, m_lib->GetTypeInfoOfGuid(guid, &info));
    return info;
  }
  // The vtable side of a dual interface.
  static ITypeInfo* VtableSide(ITypeInfo* dispatch) {
    HREFTYPE ref = 0;
    EXPECT_EQ(S_OK, dispatch->GetRefTypeOfImplType((UINT)-1, &ref));
    ITypeInfo* info = nullptr;
    EXPECT_EQ(S_OK, dispatch->GetRefTypeInfo(ref, &info));
    return info;
  }
  static ITypeInfo* Implemented(ITypeInfo* info, UINT index) {
    HREFTYPE ref = 0;
    EXPECT_EQ(S_OK, info->GetRefTypeOfImplType(index, &ref));
    ITypeInfo* impl = nullptr;
    EXPECT_EQ(S_OK, info->GetRefTypeInfo(ref, &impl));
    return impl;
  }

  ITypeLib* m_lib = nullptr;
};

TEST_F(TypeLibTest, LibraryAttributesAndDocumentation) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(S_OK, m_lib->GetLibAttr(&attr));
  EXPECT_TRUE(IsEqualGUID(LIBID_LvpTypelibTestLib, attr->guid));
  EXPECT_EQ(0u, attr->lcid);
  EXPECT_EQ(kPointer == 8 ? SYS_WIN64 : SYS_WIN32, attr->syskind);
  EXPECT_EQ(1, attr->wMajorVerNum);
  EXPECT_EQ(2, attr->wMinorVerNum);
  EXPECT_EQ(LIBFLAG_FHASDISKIMAGE, attr->wLibFlags);
  m_lib->ReleaseTLibAttr(attr);

  EXPECT_EQ(4u, m_lib->GetTypeInfoCount());
  BSTR name = nullptr, doc = nullptr, file = reinterpret_cast<BSTR>(1);
  DWORD context = 99;
  ASSERT_EQ(S_OK, m_lib->GetDocumentation(-1, &name, &doc, &context, &file));
  EXPECT_EQ("LvpTypelibTestLib", Narrow(name));
  EXPECT_EQ("Typelib Test Library", Narrow(doc));
  EXPECT_EQ(0u, context);
  EXPECT_EQ(nullptr, file);
  SysFreeString(name);
  SysFreeString(doc);
}

TEST_F(TypeLibTest, TypesInOrder) {
  struct Row {
    const char* name;
    const char* doc;
    TYPEKIND kind;
  } const rows[] = {
      {"ICounter", "ICounter Interface", TKIND_DISPATCH},
      {"IEmpty", "(null)", TKIND_DISPATCH},
      {"ICounter2", "ICounter2 Interface", TKIND_DISPATCH},
      {"Counter", "Counter Class", TKIND_COCLASS},
  };
  for (UINT i = 0; i < 4; ++i) {
    BSTR name = nullptr, doc = nullptr;
    ASSERT_EQ(S_OK, m_lib->GetDocumentation((INT)i, &name, &doc, nullptr, nullptr));
    EXPECT_EQ(rows[i].name, Narrow(name));
    EXPECT_EQ(rows[i].doc, Narrow(doc));
    SysFreeString(name);
    SysFreeString(doc);
    TYPEKIND kind = TKIND_MAX;
    EXPECT_EQ(S_OK, m_lib->GetTypeInfoType(i, &kind));
    EXPECT_EQ(rows[i].kind, kind);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, m_lib->GetTypeInfo(i, &info));
    EXPECT_EQ(rows[i].name, Name(info));
    ITypeLib* container = nullptr;
    UINT index = 99;
    EXPECT_EQ(S_OK, info->GetContainingTypeLib(&container, &index));
    EXPECT_EQ(m_lib, container);
    EXPECT_EQ(i, index);
    container->Release();
    info->Release();
  }
  TYPEKIND kind = TKIND_MAX;
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, m_lib->GetTypeInfoType(4, &kind));
  EXPECT_EQ(TKIND_MAX, kind);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, m_lib->GetTypeInfo(4, &info));
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, m_lib->GetDocumentation(4, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, m_lib->GetTypeInfoOfGuid(LIBID_LvpTypelibTestLib, &info));
  EXPECT_EQ(nullptr, info);
}

TEST_F(TypeLibTest, SameTypeInformationForIndexAndGuid) {
  ITypeInfo* byIndex = nullptr;
  ASSERT_EQ(S_OK, m_lib->GetTypeInfo(2, &byIndex));
  ITypeInfo* byGuid = Info(IID_ICounter2);
  EXPECT_EQ(byIndex, byGuid);
  byIndex->Release();
  byGuid->Release();
}

TEST_F(TypeLibTest, DualInterfaceDispatchSide) {
  ITypeInfo* info = Info(IID_ICounter);
  ASSERT_NE(nullptr, info);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
  EXPECT_TRUE(IsEqualGUID(IID_ICounter, attr->guid));
  EXPECT_EQ(TKIND_DISPATCH, attr->typekind);
  EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE, attr->wTypeFlags);
  EXPECT_EQ(7 + 12, attr->cFuncs) << "IUnknown's and IDispatch's functions come first";
  EXPECT_EQ(0, attr->cVars);
  EXPECT_EQ(1, attr->cImplTypes);
  EXPECT_EQ((int)(7 * kPointer), attr->cbSizeVft);
  EXPECT_EQ((int)kPointer, attr->cbAlignment);
  EXPECT_EQ(0, attr->wMajorVerNum);
  EXPECT_EQ(0, attr->wMinorVerNum);
  EXPECT_EQ(0u, attr->lcid);
  EXPECT_EQ(MEMBERID_NIL, attr->memidConstructor);
  info->ReleaseTypeAttr(attr);

  // Each function in dispatch form: the [retval] parameter is the result, HRESULT is dropped.
  struct Row {
    MEMBERID memid;
    INVOKEKIND kind;
    const char* result;
    const char* names;
    int slot;  // in the vtable of the interface
    const char* params;
  } const rows[] = {
      {0x60000000, INVOKE_FUNC, "VOID", "QueryInterface riid ppvObj", 0, "PTR(UDT):1 PTR(PTR(VOID)):2"},
      {0x60000001, INVOKE_FUNC, "UI4", "AddRef", 1, ""},
      {0x60000002, INVOKE_FUNC, "UI4", "Release", 2, ""},
      {0x60010000, INVOKE_FUNC, "VOID", "GetTypeInfoCount pctinfo", 3, "PTR(UINT):2"},
      {0x60010001, INVOKE_FUNC, "VOID", "GetTypeInfo itinfo lcid pptinfo", 4, "UINT:1 UI4:1 PTR(PTR(VOID)):2"},
      {0x60010002, INVOKE_FUNC, "VOID", "GetIDsOfNames riid rgszNames cNames lcid rgdispid", 5,
       "PTR(UDT):1 PTR(PTR(vt16)):1 UINT:1 UI4:1 PTR(I4):2"},
      {0x60010003, INVOKE_FUNC, "VOID",
       "Invoke dispidMember riid lcid wFlags pdispparams pvarResult pexcepinfo puArgErr", 6,
       "I4:1 PTR(UDT):1 UI4:1 vt18:1 PTR(UDT):1 PTR(vt12):2 PTR(UDT):2 PTR(UINT):2"},
      {1, INVOKE_FUNC, "I4", "Add a b", 7, "I4:1 I4:1"},
      {2, INVOKE_PROPERTYGET, "BOOL", "Enabled", 8, ""},
      {2, INVOKE_PROPERTYPUT, "VOID", "Enabled", 9, "BOOL:1"},
      {3, INVOKE_PROPERTYGET, "BSTR", "Title", 10, ""},
      {3, INVOKE_PROPERTYPUT, "VOID", "Title", 11, "BSTR:1"},
      {4, INVOKE_FUNC, "BSTR", "Greet name", 12, "BSTR:1"},
      {5, INVOKE_FUNC, "VOID", "Fill buffer size", 13, "PTR(UI1):1 PTR(I4):2"},
      {6, INVOKE_FUNC, "VOID", "Query text flag", 14, "PTR(BSTR):2 PTR(BOOL):2"},
      {7, INVOKE_FUNC, "VOID", "Reset", 15, ""},
      {8, INVOKE_FUNC, "VOID", "Fail code", 16, "I4:1"},
      {9, INVOKE_FUNC, "vt12", "Echo value", 17, "PTR(vt12):1"},
      {10, INVOKE_FUNC, "I4", "Pick choice", 18, "PTR(vt12):17"},
  };
  for (UINT i = 0; i < 19; ++i) {
    const Row& row = rows[i];
    FUNCDESC* func = nullptr;
    ASSERT_EQ(S_OK, info->GetFuncDesc(i, &func));
    EXPECT_EQ(row.memid, func->memid) << i;
    EXPECT_EQ(FUNC_DISPATCH, func->funckind) << i;
    EXPECT_EQ(row.kind, func->invkind) << i;
    EXPECT_EQ(CC_STDCALL, func->callconv) << i;
    EXPECT_EQ((int)(row.slot * kPointer), func->oVft) << i;
    EXPECT_EQ(row.memid == 10 ? 1 : 0, func->cParamsOpt) << i;
    EXPECT_EQ(row.result, TypeText(func->elemdescFunc.tdesc)) << i;
    EXPECT_EQ(row.memid >= 0x60000000 ? FUNCFLAG_FRESTRICTED : 0, func->wFuncFlags) << i;
    EXPECT_EQ(row.params, ParamsText(*func)) << i;
    EXPECT_EQ(row.names, Names(info, func->memid)) << i << " (a property's names are its first function's)";
    info->ReleaseFuncDesc(func);
  }
  FUNCDESC* func = reinterpret_cast<FUNCDESC*>(1);
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, info->GetFuncDesc(19, &func));

  BSTR name = nullptr, doc = nullptr;
  DWORD context = 0;
  ASSERT_EQ(S_OK, info->GetDocumentation(1, &name, &doc, &context, nullptr));
  EXPECT_EQ("Add", Narrow(name));
  EXPECT_EQ("Adds two numbers", Narrow(doc));
  EXPECT_EQ(11u, context);
  SysFreeString(name);
  SysFreeString(doc);
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, info->GetDocumentation(99, &name, nullptr, nullptr, nullptr));
  info->Release();
}

TEST_F(TypeLibTest, DualInterfaceVtableSide) {
  ITypeInfo* dispatch = Info(IID_ICounter);
  ASSERT_NE(nullptr, dispatch);
  ITypeInfo* info = VtableSide(dispatch);
  ASSERT_NE(nullptr, info);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
  EXPECT_TRUE(IsEqualGUID(IID_ICounter, attr->guid));
  EXPECT_EQ(TKIND_INTERFACE, attr->typekind);
  EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE,
            attr->wTypeFlags);
  EXPECT_EQ(12, attr->cFuncs);
  EXPECT_EQ(1, attr->cImplTypes);
  EXPECT_EQ((int)(19 * kPointer), attr->cbSizeVft);
  info->ReleaseTypeAttr(attr);
  EXPECT_EQ("ICounter", Name(info));
  UINT index = 99;
  EXPECT_EQ(S_OK, info->GetContainingTypeLib(nullptr, &index));
  EXPECT_EQ(0u, index);

  struct Row {
    INVOKEKIND kind;
    const char* names;
    const char* params;
  } const rows[] = {
      {INVOKE_FUNC, "Add a b sum", "I4:1 I4:1 PTR(I4):10"},
      {INVOKE_PROPERTYGET, "Enabled value", "PTR(BOOL):10"},
      {INVOKE_PROPERTYPUT, "Enabled value", "BOOL:1"},
      {INVOKE_PROPERTYGET, "Title value", "PTR(BSTR):10"},
      {INVOKE_PROPERTYPUT, "Title value", "BSTR:1"},
      {INVOKE_FUNC, "Greet name text", "BSTR:1 PTR(BSTR):10"},
      {INVOKE_FUNC, "Fill buffer size", "PTR(UI1):1 PTR(I4):2"},
      {INVOKE_FUNC, "Query text flag", "PTR(BSTR):2 PTR(BOOL):2"},
      {INVOKE_FUNC, "Reset", ""},
      {INVOKE_FUNC, "Fail code", "I4:1"},
      {INVOKE_FUNC, "Echo value copy", "PTR(vt12):1 PTR(vt12):10"},
      {INVOKE_FUNC, "Pick choice kind", "PTR(vt12):17 PTR(I4):10"},
  };
  const MEMBERID ids[] = {1, 2, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10};
  for (UINT i = 0; i < 12; ++i) {
    FUNCDESC* func = nullptr;
    ASSERT_EQ(S_OK, info->GetFuncDesc(i, &func));
    EXPECT_EQ(ids[i], func->memid) << i;
    EXPECT_EQ(FUNC_PUREVIRTUAL, func->funckind) << i;
    EXPECT_EQ(rows[i].kind, func->invkind) << i;
    EXPECT_EQ((int)((7 + i) * kPointer), func->oVft) << i;
    EXPECT_EQ("HRESULT", TypeText(func->elemdescFunc.tdesc)) << i;
    EXPECT_EQ(rows[i].params, ParamsText(*func)) << i;
    EXPECT_EQ(rows[i].names, Names(info, func->memid)) << i;
    info->ReleaseFuncDesc(func);
  }
  EXPECT_EQ("Add a b sum", Names(info, 1));
  EXPECT_EQ("Greet name text", Names(info, 4));

  // Its base is IDispatch of the standard library.
  ITypeInfo* base = Implemented(info, 0);
  ASSERT_NE(nullptr, base);
  EXPECT_EQ("IDispatch", Name(base));
  base->Release();
  info->Release();
  dispatch->Release();
}

TEST_F(TypeLibTest, BaseInterfacesComeFromTheStandardLibrary) {
  ITypeInfo* info = Info(IID_ICounter);
  ASSERT_NE(nullptr, info);
  ITypeInfo* dispatch = Implemented(info, 0);
  ASSERT_NE(nullptr, dispatch);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, dispatch->GetTypeAttr(&attr));
  EXPECT_TRUE(IsEqualGUID(IID_IDispatch, attr->guid));
  EXPECT_EQ(TKIND_INTERFACE, attr->typekind);
  EXPECT_EQ(4, attr->cFuncs);
  EXPECT_EQ(1, attr->cImplTypes);
  EXPECT_EQ((int)(7 * kPointer), attr->cbSizeVft);
  dispatch->ReleaseTypeAttr(attr);
  EXPECT_EQ("IDispatch", Name(dispatch));
  EXPECT_EQ("GetIDsOfNames riid rgszNames cNames lcid rgdispid", Names(dispatch, 0x60010002));
  FUNCDESC* func = nullptr;
  ASSERT_EQ(S_OK, dispatch->GetFuncDesc(3, &func));
  EXPECT_EQ(0x60010003, func->memid);
  EXPECT_EQ(FUNC_PUREVIRTUAL, func->funckind);
  EXPECT_EQ((int)(6 * kPointer), func->oVft);
  EXPECT_EQ("HRESULT", TypeText(func->elemdescFunc.tdesc));
  EXPECT_EQ(8, func->cParams);
  dispatch->ReleaseFuncDesc(func);

  ITypeLib* standard = nullptr;
  ASSERT_EQ(S_OK, dispatch->GetContainingTypeLib(&standard, nullptr));
  TLIBATTR* libAttr = nullptr;
  ASSERT_EQ(S_OK, standard->GetLibAttr(&libAttr));
  EXPECT_TRUE(IsEqualGUID(LIBID_StandardOle, libAttr->guid));
  EXPECT_EQ(2, libAttr->wMajorVerNum);
  standard->ReleaseTLibAttr(libAttr);
  standard->Release();

  ITypeInfo* unknown = Implemented(dispatch, 0);
  ASSERT_NE(nullptr, unknown);
  ASSERT_EQ(S_OK, unknown->GetTypeAttr(&attr));
  EXPECT_TRUE(IsEqualGUID(IID_IUnknown, attr->guid));
  EXPECT_EQ(3, attr->cFuncs);
  EXPECT_EQ(0, attr->cImplTypes);
  EXPECT_EQ((int)(3 * kPointer), attr->cbSizeVft);
  unknown->ReleaseTypeAttr(attr);
  EXPECT_EQ("QueryInterface riid ppvObj", Names(unknown, 0x60000000));
  HREFTYPE ref = 0;
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, unknown->GetRefTypeOfImplType(0, &ref));
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, unknown->GetRefTypeOfImplType((UINT)-1, &ref));
  unknown->Release();
  dispatch->Release();
  info->Release();
}

TEST_F(TypeLibTest, InterfaceWithoutMembers) {
  ITypeInfo* info = Info(IID_IEmpty);
  ASSERT_NE(nullptr, info);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
  EXPECT_EQ(TKIND_DISPATCH, attr->typekind);
  EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE, attr->wTypeFlags);
  EXPECT_EQ(7, attr->cFuncs);
  info->ReleaseTypeAttr(attr);
  ITypeInfo* vtable = VtableSide(info);
  ASSERT_NE(nullptr, vtable);
  ASSERT_EQ(S_OK, vtable->GetTypeAttr(&attr));
  EXPECT_EQ(TKIND_INTERFACE, attr->typekind);
  EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, attr->wTypeFlags);
  EXPECT_EQ(0, attr->cFuncs);
  EXPECT_EQ((int)(7 * kPointer), attr->cbSizeVft);
  vtable->ReleaseTypeAttr(attr);

  OLECHAR name[] = {'R', 'e', 's', 'e', 't', 0};
  LPOLESTR names[] = {name};
  MEMBERID id = 0;
  EXPECT_EQ(DISP_E_UNKNOWNNAME, info->GetIDsOfNames(names, 1, &id));
  EXPECT_EQ(DISPID_UNKNOWN, id);
  EXPECT_EQ(DISP_E_UNKNOWNNAME, vtable->GetIDsOfNames(names, 1, &id));
  vtable->Release();
  info->Release();
}

TEST_F(TypeLibTest, DerivedDualInterfaceListsInheritedFunctions) {
  ITypeInfo* info = Info(IID_ICounter2);
  ASSERT_NE(nullptr, info);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
  EXPECT_EQ(7 + 12 + 1, attr->cFuncs);
  EXPECT_EQ((int)(7 * kPointer), attr->cbSizeVft);
  info->ReleaseTypeAttr(attr);
  FUNCDESC* func = nullptr;
  ASSERT_EQ(S_OK, info->GetFuncDesc(19, &func));
  EXPECT_EQ(20, func->memid);
  EXPECT_EQ((int)(19 * kPointer), func->oVft);
  EXPECT_EQ("I4", TypeText(func->elemdescFunc.tdesc));
  info->ReleaseFuncDesc(func);
  EXPECT_EQ("Adds two numbers", [&] {
    BSTR doc = nullptr;
    info->GetDocumentation(1, nullptr, &doc, nullptr, nullptr);
    const std::string text = Narrow(doc);
    SysFreeString(doc);
    return text;
  }());
  ITypeInfo* base = Implemented(info, 0);
  ASSERT_NE(nullptr, base);
  EXPECT_EQ("IDispatch", Name(base)) << "the dispatch side derives from IDispatch";
  base->Release();

  ITypeInfo* vtable = VtableSide(info);
  ASSERT_NE(nullptr, vtable);
  ASSERT_EQ(S_OK, vtable->GetTypeAttr(&attr));
  EXPECT_EQ(1, attr->cFuncs);
  EXPECT_EQ((int)(20 * kPointer), attr->cbSizeVft);
  vtable->ReleaseTypeAttr(attr);
  ITypeInfo* parent = Implemented(vtable, 0);
  ASSERT_NE(nullptr, parent);
  ASSERT_EQ(S_OK, parent->GetTypeAttr(&attr));
  EXPECT_TRUE(IsEqualGUID(IID_ICounter, attr->guid));
  EXPECT_EQ(TKIND_INTERFACE, attr->typekind) << "the vtable side derives from the base's vtable side";
  EXPECT_EQ(12, attr->cFuncs);
  parent->ReleaseTypeAttr(attr);
  EXPECT_EQ("Add a b sum", Names(vtable, 1)) << "inherited names are found through the base";
  parent->Release();
  vtable->Release();
  info->Release();
}

TEST_F(TypeLibTest, ClassNamesItsDefaultInterface) {
  ITypeInfo* info = Info(CLSID_Counter);
  ASSERT_NE(nullptr, info);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
  EXPECT_EQ(TKIND_COCLASS, attr->typekind);
  EXPECT_EQ(TYPEFLAG_FCANCREATE, attr->wTypeFlags);
  EXPECT_EQ(2, attr->cImplTypes);
  EXPECT_EQ(0, attr->cFuncs);
  info->ReleaseTypeAttr(attr);
  const struct {
    INT flags;
    const GUID* iid;
    TYPEKIND kind;
  } rows[] = {{IMPLTYPEFLAG_FDEFAULT, &IID_ICounter, TKIND_DISPATCH}, {0, &IID_IEmpty, TKIND_DISPATCH}};
  for (UINT i = 0; i < 2; ++i) {
    INT flags = -1;
    ASSERT_EQ(S_OK, info->GetImplTypeFlags(i, &flags));
    EXPECT_EQ(rows[i].flags, flags);
    ITypeInfo* impl = Implemented(info, i);
    ASSERT_NE(nullptr, impl);
    ASSERT_EQ(S_OK, impl->GetTypeAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(*rows[i].iid, attr->guid));
    EXPECT_EQ(rows[i].kind, attr->typekind);
    impl->ReleaseTypeAttr(attr);
    impl->Release();
  }
  INT flags = -1;
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, info->GetImplTypeFlags(2, &flags));
  HREFTYPE ref = 0;
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, info->GetRefTypeOfImplType(2, &ref));
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, info->GetRefTypeOfImplType((UINT)-1, &ref));
  info->Release();
}

TEST_F(TypeLibTest, IdsOfNamesWithoutRegardToCase) {
  ITypeInfo* info = Info(IID_ICounter);
  ASSERT_NE(nullptr, info);
  struct Row {
    std::vector<std::string> names;
    HRESULT hr;
    std::vector<MEMBERID> ids;
  } const rows[] = {
      {{"Add"}, S_OK, {1}},
      {{"aDD", "B", "a"}, S_OK, {1, 1, 0}},
      {{"enabled"}, S_OK, {2}},
      {{"TWICE"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{"Greet", "name", "nobody"}, DISP_E_UNKNOWNNAME, {4, 0, DISPID_UNKNOWN}},
      {{"ICounter"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{"invoke"}, S_OK, {0x60010003}},
  };
  for (const Row& row : rows) {
    std::vector<std::basic_string<OLECHAR>> texts;
    std::vector<LPOLESTR> names;
    for (const std::string& name : row.names) texts.push_back(Ole(name));
    for (auto& text : texts) names.push_back(&text[0]);
    std::vector<MEMBERID> ids(names.size(), 12345);
    EXPECT_EQ(row.hr, info->GetIDsOfNames(names.data(), (UINT)names.size(), ids.data())) << row.names[0];
    EXPECT_EQ(row.ids, ids) << row.names[0];
    std::vector<MEMBERID> viaDisp(names.size(), 12345);
    EXPECT_EQ(row.hr, DispGetIDsOfNames(info, names.data(), (UINT)names.size(), viaDisp.data())) << row.names[0];
    EXPECT_EQ(row.ids, viaDisp) << row.names[0];
  }
  info->Release();
}

TEST_F(TypeLibTest, NamesInTheLibrary) {
  for (const char* known : {"ICounter2", "Twice", "Counter"}) {
    std::basic_string<OLECHAR> text = Ole(known);
    BOOL found = FALSE;
    ASSERT_EQ(S_OK, m_lib->IsName(&text[0], 0, &found));
    EXPECT_TRUE(found) << known;
  }
  std::basic_string<OLECHAR> text = Ole("nowhere");
  BOOL found = TRUE;
  ASSERT_EQ(S_OK, m_lib->IsName(&text[0], 0, &found));
  EXPECT_FALSE(found);

  text = Ole("Twice");
  ITypeInfo* infos[4] = {};
  MEMBERID ids[4] = {};
  USHORT count = 4;
  ASSERT_EQ(S_OK, m_lib->FindName(&text[0], 0, infos, ids, &count));
  ASSERT_EQ(1, count);
  EXPECT_EQ(20, ids[0]);
  EXPECT_EQ("ICounter2", Name(infos[0]));
  infos[0]->Release();
}

TEST(TypeLibLoadTest, FromTheModuleAndItsSecondResource) {
  for (const std::string& path : {TypelibModulePath(), TypelibModulePath() + "\\2"}) {
    HRESULT hr = E_FAIL;
    ITypeLib* lib = Load(path, &hr);
    ASSERT_EQ(S_OK, hr) << path;
    ASSERT_NE(nullptr, lib);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(S_OK, lib->GetLibAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(LIBID_LvpTypelibTestLib, attr->guid));
    lib->ReleaseTLibAttr(attr);
    ITypeInfo* info = nullptr;
    EXPECT_EQ(S_OK, lib->GetTypeInfoOfGuid(IID_ICounter, &info));
    if (info != nullptr) info->Release();
    lib->Release();
  }
  ITypeLib* lib = reinterpret_cast<ITypeLib*>(1);
  EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, LoadTypeLib(Ole(TypelibModulePath() + "\\3").c_str(), &lib));
  EXPECT_EQ(nullptr, lib);
}

// A library still in use is not read again: loading it gives the same object, so a type's
// information is one pointer for every caller. Once released, it loads afresh.
TEST(TypeLibLoadTest, LibraryInUseLoadsAsTheSameObject) {
  ITypeLib* first = Load(TypelibFilePath());
  ASSERT_NE(nullptr, first);
  ITypeLib* second = Load(TypelibFilePath());
  EXPECT_EQ(first, second);
  ITypeInfo* a = nullptr;
  ITypeInfo* b = nullptr;
  ASSERT_EQ(S_OK, first->GetTypeInfoOfGuid(IID_ICounter, &a));
  ASSERT_EQ(S_OK, second->GetTypeInfoOfGuid(IID_ICounter, &b));
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();
  if (second != nullptr) second->Release();
  first->Release();
  HRESULT hr = E_FAIL;
  ITypeLib* again = Load(TypelibFilePath(), &hr);
  EXPECT_EQ(S_OK, hr);
  ASSERT_NE(nullptr, again);
  EXPECT_GT(again->GetTypeInfoCount(), 0u);
  again->Release();
}

TEST(TypeLibLoadTest, Failures) {
  ITypeLib* lib = reinterpret_cast<ITypeLib*>(1);
  EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, LoadTypeLib(Ole(ProgramFolder() + "no_such_library.tlb").c_str(), &lib));
  EXPECT_EQ(nullptr, lib);
  // A library without a type library resource.
  lib = reinterpret_cast<ITypeLib*>(1);
  EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, LoadTypeLib(Ole(ProgramFolder() + LVP_TEST_PLAIN_FILE).c_str(), &lib));
  EXPECT_EQ(nullptr, lib);
  EXPECT_EQ(E_INVALIDARG, LoadTypeLibEx(Ole(TypelibFilePath()).c_str(), REGKIND_NONE, nullptr));
}

}  // namespace
