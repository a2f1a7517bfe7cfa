// Invoke through the test library's type information: each kind of method and property of the
// dual interface called on an object, argument coercion, and the failures Windows reports.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "typelib/typelib_test_types.h"

namespace {

// Arguments in the order a caller writes them (DISPPARAMS holds them the other way round).
class Args {
 public:
  Args() = default;
  Args(const Args&) = delete;
  ~Args() {
    for (VARIANT& v : m_values) VariantClear(&v);
  }
  Args& Long(LONG value) { return Push(VT_I4).lVal = value, *this; }
  Args& Short(SHORT value) { return Push(VT_I2).iVal = value, *this; }
  Args& Bool(VARIANT_BOOL value) { return Push(VT_BOOL).boolVal = value, *this; }
  Args& Text(const std::string& value) { return Push(VT_BSTR).bstrVal = SysAllocString(Ole(value).c_str()), *this; }
  Args& Ref(VARTYPE vt, void* target) { return Push((VARTYPE)(VT_BYREF | vt)).byref = target, *this; }
  // An argument left out: VT_ERROR with DISP_E_PARAMNOTFOUND.
  Args& Missing() { return Push(VT_ERROR).scode = DISP_E_PARAMNOTFOUND, *this; }
  // The property put convention: the value is the named argument DISPID_PROPERTYPUT.
  Args& AsPut() {
    m_named = DISPID_PROPERTYPUT;
    m_hasNamed = true;
    return *this;
  }
  DISPPARAMS* Params() {
    m_reversed.assign(m_values.rbegin(), m_values.rend());
    m_params.rgvarg = m_reversed.empty() ? nullptr : m_reversed.data();
    m_params.cArgs = (UINT)m_reversed.size();
    m_params.rgdispidNamedArgs = m_hasNamed ? &m_named : nullptr;
    m_params.cNamedArgs = m_hasNamed ? 1 : 0;
    return &m_params;
  }

 private:
  VARIANT& Push(VARTYPE vt) {
    m_values.emplace_back();
    VariantInit(&m_values.back());
    m_values.back().vt = vt;
    return m_values.back();
  }
  std::vector<VARIANT> m_values;
  std::vector<VARIANT> m_reversed;
  DISPID m_named = 0;
  bool m_hasNamed = false;
  DISPPARAMS m_params = {};
};

class TypeLibInvokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, LoadTypeLibEx(Ole(TypelibFilePath()).c_str(), REGKIND_NONE, &m_lib));
    ASSERT_EQ(S_OK, m_lib->GetTypeInfoOfGuid(IID_ICounter, &m_info));
    VariantInit(&m_result);
    memset(&m_exception, 0, sizeof m_exception);
  }
  void TearDown() override {
    VariantClear(&m_result);
    if (m_info != nullptr) m_info->Release();
    if (m_lib != nullptr) m_lib->Release();
  }

  HRESULT Call(MEMBERID memid, WORD flags, Args& args, ITypeInfo* info = nullptr) {
    VariantClear(&m_result);
    m_argError = 12345;
    ICounter2* self = &m_counter;
    return (info != nullptr ? info : m_info)
        ->Invoke(static_cast<ICounter*>(self), memid, flags, args.Params(), &m_result, &m_exception, &m_argError);
  }

  ITypeLib* m_lib = nullptr;
  ITypeInfo* m_info = nullptr;
  CCounter m_counter;
  VARIANT m_result;
  EXCEPINFO m_exception;
  UINT m_argError = 0;
};

TEST_F(TypeLibInvokeTest, MethodWithResult) {
  Args args;
  args.Long(2).Long(40);
  ASSERT_EQ(S_OK, Call(1, DISPATCH_METHOD, args));
  EXPECT_EQ("Add", m_counter.m_called);
  ASSERT_EQ(VT_I4, m_result.vt);
  EXPECT_EQ(42, m_result.lVal);
}

TEST_F(TypeLibInvokeTest, ArgumentsAreCoercedToTheParameterTypes) {
  Args args;
  args.Text("17").Short(-3);
  ASSERT_EQ(S_OK, Call(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args));
  ASSERT_EQ(VT_I4, m_result.vt);
  EXPECT_EQ(14, m_result.lVal);

  LONG value = 5;
  Args byRef;
  byRef.Ref(VT_I4, &value).Long(1);
  ASSERT_EQ(S_OK, Call(1, DISPATCH_METHOD, byRef));
  EXPECT_EQ(6, m_result.lVal) << "a reference is read for a value parameter";
}

TEST_F(TypeLibInvokeTest, BooleanProperty) {
  Args put;
  put.Bool(VARIANT_TRUE).AsPut();
  ASSERT_EQ(S_OK, Call(2, DISPATCH_PROPERTYPUT, put));
  EXPECT_EQ("put_Enabled", m_counter.m_called);
  EXPECT_EQ(VARIANT_TRUE, m_counter.m_enabled);
  EXPECT_EQ(VT_EMPTY, m_result.vt);

  Args get;
  ASSERT_EQ(S_OK, Call(2, DISPATCH_PROPERTYGET, get));
  EXPECT_EQ("get_Enabled", m_counter.m_called);
  ASSERT_EQ(VT_BOOL, m_result.vt);
  EXPECT_EQ(VARIANT_TRUE, m_result.boolVal);
}

TEST_F(TypeLibInvokeTest, TextPropertyAndMethod) {
  Args put;
  put.Text("Title one").AsPut();
  ASSERT_EQ(S_OK, Call(3, DISPATCH_PROPERTYPUT, put));
  EXPECT_EQ("Title one", Narrow(m_counter.m_title));
  Args get;
  ASSERT_EQ(S_OK, Call(3, DISPATCH_PROPERTYGET, get));
  ASSERT_EQ(VT_BSTR, m_result.vt);
  EXPECT_EQ("Title one", Narrow(m_result.bstrVal));

  Args greet;
  greet.Long(12);
  ASSERT_EQ(S_OK, Call(4, DISPATCH_METHOD, greet));
  ASSERT_EQ(VT_BSTR, m_result.vt);
  EXPECT_EQ("Hello, 12", Narrow(m_result.bstrVal)) << "a number given for text";
}

TEST_F(TypeLibInvokeTest, PointerAndOutputArguments) {
  BYTE buffer[4] = {23, 0, 0, 0};
  LONG size = 0;
  Args fill;
  fill.Ref(VT_UI1, buffer).Ref(VT_I4, &size);
  ASSERT_EQ(S_OK, Call(5, DISPATCH_METHOD, fill));
  EXPECT_EQ("Fill", m_counter.m_called);
  EXPECT_EQ(123, size);
  EXPECT_EQ(VT_EMPTY, m_result.vt);

  BSTR text = nullptr;
  VARIANT_BOOL flag = VARIANT_FALSE;
  Args query;
  query.Ref(VT_BSTR, &text).Ref(VT_BOOL, &flag);
  ASSERT_EQ(S_OK, Call(6, DISPATCH_METHOD, query));
  EXPECT_EQ("query", Narrow(text));
  EXPECT_EQ(VARIANT_TRUE, flag);
  SysFreeString(text);
}

TEST_F(TypeLibInvokeTest, MethodWithoutArguments) {
  Args none;
  ASSERT_EQ(S_OK, Call(7, DISPATCH_METHOD, none));
  EXPECT_EQ(1, m_counter.m_resets);
  EXPECT_EQ(VT_EMPTY, m_result.vt);
  // Without a place for the result.
  ICounter2* self = &m_counter;
  ASSERT_EQ(S_OK, m_info->Invoke(static_cast<ICounter*>(self), 7, DISPATCH_METHOD, none.Params(), nullptr, nullptr,
                                 nullptr));
  EXPECT_EQ(2, m_counter.m_resets);
}

TEST_F(TypeLibInvokeTest, FailedMethodIsAnException) {
  Args args;
  args.Long((LONG)0x80040201);
  ASSERT_EQ(DISP_E_EXCEPTION, Call(8, DISPATCH_METHOD, args));
  EXPECT_EQ("Fail", m_counter.m_called);
  EXPECT_EQ((SCODE)0x80040201, m_exception.scode);
  EXPECT_EQ(0, m_exception.wCode);
  EXPECT_EQ(VT_EMPTY, m_result.vt);

  Args success;
  success.Long(S_FALSE);
  EXPECT_EQ(S_OK, Call(8, DISPATCH_METHOD, success)) << "a success code other than S_OK is a success";
}

TEST_F(TypeLibInvokeTest, ValueForAnOutputIsAccepted) {
  BYTE buffer[1] = {1};
  Args fill;
  fill.Ref(VT_UI1, buffer).Long(5);
  ASSERT_EQ(S_OK, Call(5, DISPATCH_METHOD, fill));
  EXPECT_EQ("Fill", m_counter.m_called);
}

TEST_F(TypeLibInvokeTest, VariantArguments) {
  Args echo;
  echo.Long(42);
  ASSERT_EQ(S_OK, Call(9, DISPATCH_METHOD, echo));
  ASSERT_EQ(VT_I4, m_result.vt);
  EXPECT_EQ(42, m_result.lVal);

  VARIANT held;
  VariantInit(&held);
  held.vt = VT_BSTR;
  held.bstrVal = SysAllocString(Ole("held").c_str());
  Args byRef;
  byRef.Ref(VT_VARIANT, &held);
  ASSERT_EQ(S_OK, Call(9, DISPATCH_METHOD, byRef));
  ASSERT_EQ(VT_BSTR, m_result.vt);
  EXPECT_EQ("held", Narrow(m_result.bstrVal));
  VariantClear(&held);

  Args none;
  ASSERT_EQ(S_OK, Call(10, DISPATCH_METHOD, none));
  ASSERT_EQ(VT_I4, m_result.vt);
  EXPECT_EQ(-1, m_result.lVal) << "an optional VARIANT left out is DISP_E_PARAMNOTFOUND";
  Args text;
  text.Text("x");
  ASSERT_EQ(S_OK, Call(10, DISPATCH_METHOD, text));
  EXPECT_EQ(VT_BSTR, m_result.lVal);

  // "No value" reaches a parameter that is not optional too.
  Args missing;
  missing.Missing();
  ASSERT_EQ(S_OK, Call(9, DISPATCH_METHOD, missing));
  ASSERT_EQ(VT_ERROR, m_result.vt);
  EXPECT_EQ(DISP_E_PARAMNOTFOUND, m_result.scode);
}

TEST_F(TypeLibInvokeTest, ArgumentsForAPropertyWithoutOnesIndexItsValue) {
  Args index;
  index.Long(1);
  EXPECT_EQ(DISP_E_NOTACOLLECTION, Call(2, DISPATCH_PROPERTYGET, index));
  EXPECT_EQ("get_Enabled", m_counter.m_called);
  EXPECT_EQ(VT_EMPTY, m_result.vt);
}

struct FailureCase {
  const char* name;
  MEMBERID memid;
  WORD flags;
  int args;  // which argument list (below)
  HRESULT hr;
  UINT argError;  // the argument named in puArgErr; 12345: none
};

class TypeLibInvokeFailureTest : public TypeLibInvokeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TypeLibInvokeFailureTest, Fails) {
  const FailureCase& c = GetParam();
  LONG out = 0;
  BSTR text = nullptr;
  Args args;
  switch (c.args) {
    case 0: break;
    case 1: args.Long(1); break;
    case 2: args.Long(1).Long(2); break;
    case 3: args.Long(1).Long(2).Long(3); break;
    case 4: args.Long(1).Text("many"); break;
    case 6: args.Bool(VARIANT_TRUE); break;
    case 7: args.Missing().Long(2); break;
    case 8: args.Ref(VT_UI1, &out).Ref(VT_BSTR, &text); break;
    case 9: args.Ref(VT_UI1, &out).Ref(VT_I2, &out); break;
  }
  EXPECT_EQ(c.hr, Call(c.memid, c.flags, args)) << c.name;
#ifdef _WIN32
  // Wine's oleaut32 leaves puArgErr as it was, where Windows names the argument.
  const bool namesArgument = c.argError == 12345;
#else
  const bool namesArgument = true;
#endif
  if (namesArgument) {
    EXPECT_EQ(c.argError, m_argError) << c.name;
  }
  EXPECT_EQ("", m_counter.m_called) << c.name << ": nothing is called";
}

const FailureCase kFailures[] = {
    {"UnknownMember", 99, DISPATCH_METHOD, 0, DISP_E_MEMBERNOTFOUND, 12345},
    {"MethodAsPropertyPut", 1, DISPATCH_PROPERTYPUT, 2, DISP_E_MEMBERNOTFOUND, 12345},
    {"TooManyArguments", 1, DISPATCH_METHOD, 3, DISP_E_BADPARAMCOUNT, 12345},
    {"TooFewArguments", 1, DISPATCH_METHOD, 1, DISP_E_BADPARAMCOUNT, 12345},
    {"TextThatIsNoNumber", 1, DISPATCH_METHOD, 4, DISP_E_TYPEMISMATCH, 0},
    {"MissingForANumber", 1, DISPATCH_METHOD, 7, DISP_E_TYPEMISMATCH, 1},
    {"OutputOfAnotherType", 5, DISPATCH_METHOD, 8, DISP_E_TYPEMISMATCH, 0},
    {"OutputOfANarrowerType", 5, DISPATCH_METHOD, 9, DISP_E_TYPEMISMATCH, 0},
    {"PutWithoutName", 2, DISPATCH_PROPERTYPUT, 6, DISP_E_PARAMNOTFOUND, 12345},
};

INSTANTIATE_TEST_SUITE_P(Cases, TypeLibInvokeFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(TypeLibInvokeTest, DerivedInterfaceReachesInheritedMethods) {
  ITypeInfo* info = nullptr;
  ASSERT_EQ(S_OK, m_lib->GetTypeInfoOfGuid(IID_ICounter2, &info));
  Args twice;
  twice.Long(21);
  EXPECT_EQ(S_OK, Call(20, DISPATCH_METHOD, twice, info));
  EXPECT_EQ("Twice", m_counter.m_called);
  EXPECT_EQ(42, m_result.lVal);
  Args add;
  add.Long(1).Long(2);
  EXPECT_EQ(S_OK, Call(1, DISPATCH_METHOD, add, info));
  EXPECT_EQ("Add", m_counter.m_called);
  EXPECT_EQ(3, m_result.lVal);
  info->Release();
}

TEST_F(TypeLibInvokeTest, VtableSideInvokesToo) {
  HREFTYPE ref = 0;
  ASSERT_EQ(S_OK, m_info->GetRefTypeOfImplType((UINT)-1, &ref));
  ITypeInfo* vtable = nullptr;
  ASSERT_EQ(S_OK, m_info->GetRefTypeInfo(ref, &vtable));
  Args args;
  args.Long(5).Long(6);
  EXPECT_EQ(S_OK, Call(1, DISPATCH_METHOD, args, vtable));
  EXPECT_EQ(11, m_result.lVal);
  vtable->Release();
}

TEST_F(TypeLibInvokeTest, InterfaceWithoutMembersFindsNone) {
  ITypeInfo* info = nullptr;
  ASSERT_EQ(S_OK, m_lib->GetTypeInfoOfGuid(IID_IEmpty, &info));
  Args none;
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, Call(1, DISPATCH_METHOD, none, info));
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, Call(DISPID_VALUE, DISPATCH_PROPERTYGET, none, info));
  info->Release();
}

TEST_F(TypeLibInvokeTest, DispInvokeAndTheStandardDispatch) {
  Args args;
  args.Long(3).Long(4);
  ICounter2* self = &m_counter;
  UINT argError = 0;
  ASSERT_EQ(S_OK, DispInvoke(static_cast<ICounter*>(self), m_info, 1, DISPATCH_METHOD, args.Params(), &m_result,
                             nullptr, &argError));
  EXPECT_EQ(7, m_result.lVal);
  VariantClear(&m_result);

  IUnknown* standard = nullptr;
  ASSERT_EQ(S_OK, CreateStdDispatch(nullptr, static_cast<ICounter*>(self), m_info, &standard));
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(S_OK, standard->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  UINT count = 0;
  EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(S_OK, dispatch->GetTypeInfo(0, 0, &info));
  EXPECT_EQ(m_info, info);
  if (info != nullptr) info->Release();
  std::basic_string<OLECHAR> name = Ole("greet");
  LPOLESTR names[] = {&name[0]};
  DISPID id = 0;
  ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  EXPECT_EQ(4, id);
  Args greet;
  greet.Text("you");
  ASSERT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, greet.Params(), &m_result, nullptr, nullptr));
  EXPECT_EQ("Hello, you", Narrow(m_result.bstrVal));
  VariantClear(&m_result);
  EXPECT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, greet.Params(), nullptr, nullptr, nullptr));
#ifndef _WIN32
  // The documented answer; Wine's gives E_INVALIDARG.
  EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
            dispatch->Invoke(id, IID_IUnknown, 0, DISPATCH_METHOD, greet.Params(), &m_result, nullptr, nullptr));
#endif
  dispatch->Release();
  standard->Release();
}

}  // namespace
