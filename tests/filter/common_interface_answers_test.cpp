// IXMMCommon on the filter: its pins, their formats while connected and not, its graph's state,
// the settings key, creation without
// memory for the key, and the same answers through IDispatch by name.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <strmif.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/product_identity.h"
#include "tests/filter/filter_fixture.h"
#include "tests/support/settings_test_util.h"

namespace lvp_test {
namespace {

// Copies by the BSTR's own length, so a null character inside the string would show up in a
// comparison. A null BSTR becomes "(null)", which fails an EXPECT_EQ readably. The caller still
// owns and frees the BSTR.
std::basic_string<OLECHAR> TextOf(BSTR b) { return b != nullptr ? std::basic_string<OLECHAR>(b, SysStringLen(b)) : OLESTR("(null)"); }

// The filter on its own, outside any graph.
class CommonFilterTest : public ::testing::Test {
 protected:
  // The apartment is a member, so COM is already set up when this runs; its result is checked
  // before any object is made. Each ASSERT leaves the later pointers null for TearDown to see.
  void SetUp() override {
    ASSERT_EQ(S_OK, m_apartment.Result());
    m_pFilter = NewProcessor();
    ASSERT_NE(nullptr, m_pFilter);
    m_pCommon = QueryAs<IXMMCommon>(static_cast<IBaseFilter*>(m_pFilter), IID_IXMMCommon);
    ASSERT_NE(nullptr, m_pCommon);
  }
  // gtest calls this even after a failed ASSERT in SetUp, hence the null checks.
  void TearDown() override {
    if (m_pCommon != nullptr) m_pCommon->Release();
    if (m_pFilter != nullptr) m_pFilter->Release();
  }

  // Destroyed with the fixture, after TearDown, so both pointers are released while the apartment
  // still exists.
  ComApartment m_apartment;
  CLiveVideoProcessor* m_pFilter = nullptr;
  IXMMCommon* m_pCommon = nullptr;
};

// The calling convention is part of a member pointer's type, so it must match the interface's
// declarations. The pin index comes first and the out pointer last in all three shapes, which lets
// one loop put several methods through the same checks.
typedef HRESULT (STDMETHODCALLTYPE IXMMCommon::*NameMethod)(LONG, BSTR*);
typedef HRESULT (STDMETHODCALLTYPE IXMMCommon::*FlagMethod)(LONG, VARIANT_BOOL*);
typedef HRESULT (STDMETHODCALLTYPE IXMMCommon::*NumberMethod)(LONG, LONG*);

// The name only labels failures, through SCOPED_TRACE; the call goes through the member pointer.
struct NumberCase {
  const char* name;
  NumberMethod method;
};
// The pin methods with a number out, and what a connected chain of this file reports.
const NumberCase kCodeMethods[] = {{"GetInputPinCode", &IXMMCommon::GetInputPinCode},
                                   {"GetOutputPinCode", &IXMMCommon::GetOutputPinCode}};
// Kept apart from the code methods because an unconnected pin answers these with -1, while its
// code stays 1.
const NumberCase kFormatMethods[] = {
    {"GetInputWidth", &IXMMCommon::GetInputWidth},       {"GetInputHeight", &IXMMCommon::GetInputHeight},
    {"GetInputBitCount", &IXMMCommon::GetInputBitCount}, {"GetOutputWidth", &IXMMCommon::GetOutputWidth},
    {"GetOutputHeight", &IXMMCommon::GetOutputHeight},   {"GetOutputBitCount", &IXMMCommon::GetOutputBitCount},
};

// Both strings are alive when their addresses are compared, so different pointers mean two
// allocations, each freed by the caller.
TEST_F(CommonFilterTest, PinNamesAreNewStringsOfThePinsNames) {
  const struct {
    NameMethod method;
    const OLECHAR* expected;
  } kCases[] = {{&IXMMCommon::GetInputPinName, OLESTR("Input")}, {&IXMMCommon::GetOutputPinName, OLESTR("Output")}};
  for (const auto& c : kCases) {
    BSTR first = nullptr;
    BSTR second = nullptr;
    ASSERT_EQ(S_OK, (m_pCommon->*c.method)(0, &first));
    ASSERT_EQ(S_OK, (m_pCommon->*c.method)(0, &second));
    EXPECT_EQ(std::basic_string<OLECHAR>(c.expected), TextOf(first));
    EXPECT_NE(first, second);
    SysFreeString(first);
    SysFreeString(second);
    // With one pin each way only index 0 is valid: 1 is the first past the end, and -1 catches a
    // check that forgets negative numbers.
    for (LONG index : {1, -1, 2}) {
      // The test object's address is just a recognizable non-null marker. It is compared, never
      // read or freed as a string, and shows that a refused call leaves the out parameter alone.
      BSTR untouched = reinterpret_cast<BSTR>(this);
      EXPECT_EQ(E_INVALIDARG, (m_pCommon->*c.method)(index, &untouched)) << index;
      EXPECT_EQ(reinterpret_cast<BSTR>(this), untouched);
    }
    // The index is valid here, so only the null pointer can cause the error.
    EXPECT_EQ(E_POINTER, (m_pCommon->*c.method)(0, nullptr));
  }
}

TEST_F(CommonFilterTest, OnePinEachWayWithCodeOne) {
  LONG count = 0;
  ASSERT_EQ(S_OK, m_pCommon->GetInputPinCount(&count));
  EXPECT_EQ(1, count);
  // Reset so that the 1 from the input pins cannot pass for the output pins' answer.
  count = 0;
  ASSERT_EQ(S_OK, m_pCommon->GetOutputPinCount(&count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(E_POINTER, m_pCommon->GetInputPinCount(nullptr));
  EXPECT_EQ(E_POINTER, m_pCommon->GetOutputPinCount(nullptr));
  for (const NumberCase& c : kCodeMethods) {
    SCOPED_TRACE(c.name);
    LONG code = 0;
    ASSERT_EQ(S_OK, (m_pCommon->*c.method)(0, &code));
    EXPECT_EQ(1, code);
    // A value no answer uses, to show that the refused index writes nothing.
    code = 77;
    EXPECT_EQ(E_INVALIDARG, (m_pCommon->*c.method)(1, &code));
    EXPECT_EQ(77, code);
    EXPECT_EQ(E_POINTER, (m_pCommon->*c.method)(0, nullptr));
  }
}

// Being unconnected is an answer and not an error: the calls return S_OK with VARIANT_FALSE or -1.
// Only a bad index or a null pointer fails.
TEST_F(CommonFilterTest, UnconnectedPinsSayNoAndMinusOne) {
  for (FlagMethod method : {&IXMMCommon::IsInputPinConnected, &IXMMCommon::IsOutputPinConnected}) {
    // Starts as the opposite of the expected answer, so the method has to write it.
    VARIANT_BOOL connected = VARIANT_TRUE;
    ASSERT_EQ(S_OK, (m_pCommon->*method)(0, &connected));
    EXPECT_EQ(VARIANT_FALSE, connected);
    // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a write of either would be noticed.
    connected = 5;
    EXPECT_EQ(E_INVALIDARG, (m_pCommon->*method)(1, &connected));
    EXPECT_EQ(5, connected);
    EXPECT_EQ(E_POINTER, (m_pCommon->*method)(0, nullptr));
  }
  for (const NumberCase& c : kFormatMethods) {
    SCOPED_TRACE(c.name);
    LONG value = 77;
    ASSERT_EQ(S_OK, (m_pCommon->*c.method)(0, &value));
    EXPECT_EQ(-1, value);
    value = 77;
    // Here -1 is the index passed in, which is refused; the -1 expected above is a value returned
    // with S_OK.
    EXPECT_EQ(E_INVALIDARG, (m_pCommon->*c.method)(-1, &value));
    EXPECT_EQ(77, value);
    EXPECT_EQ(E_POINTER, (m_pCommon->*c.method)(0, nullptr));
  }
}

TEST_F(CommonFilterTest, OutsideAGraphTheGraphIsStopped) {
  LONG state = 77;
  ASSERT_EQ(S_OK, m_pCommon->GetGraphState(&state));
  EXPECT_EQ(0, state);
  EXPECT_EQ(E_POINTER, m_pCommon->GetGraphState(nullptr));
}

TEST_F(CommonFilterTest, TheNameIsTheDisplayName) {
  BSTR name = nullptr;
  ASSERT_EQ(S_OK, m_pCommon->GetFilterName(&name));
  EXPECT_EQ(std::basic_string<OLECHAR>(OLESTR("Ostrel Video Live Processor")), TextOf(name));
  SysFreeString(name);
  EXPECT_EQ(E_POINTER, m_pCommon->GetFilterName(nullptr));
}

// Asked of the filter class directly, not through IXMMCommon; the returned string is the caller's
// to free.
TEST_F(CommonFilterTest, TheSettingsKeyIsTheFiltersOwn) {
  BSTR key = nullptr;
  ASSERT_EQ(S_OK, m_pFilter->GetRegistryKeyName(&key));
  EXPECT_EQ(std::basic_string<OLECHAR>(OLESTR("SOFTWARE\\Ostrel\\DShow\\Filters\\XMVLiveProc")), TextOf(key));
  SysFreeString(key);
}

// Index and pointer are both valid, so E_NOTIMPL cannot be mistaken for an argument error, and the
// out value must stay as it was.
TEST_F(CommonFilterTest, ReservedMembersAreNotImplemented) {
  const NumberMethod kReserved[] = {&IXMMCommon::Reserved1, &IXMMCommon::Reserved2, &IXMMCommon::Reserved3,
                                    &IXMMCommon::Reserved4, &IXMMCommon::Reserved5, &IXMMCommon::Reserved6,
                                    &IXMMCommon::Reserved7, &IXMMCommon::Reserved8, &IXMMCommon::Reserved9};
  for (NumberMethod method : kReserved) {
    LONG value = 77;
    EXPECT_EQ(E_NOTIMPL, (m_pCommon->*method)(0, &value));
    EXPECT_EQ(77, value);
  }
}

// The settings entry points on the filter's own settings: filter_settings_test.cpp.

// The filter between the test source and sink in the platform's graph: a VIDEOINFOHEADER2
// input of 720 x 576 YUY2 and a top-down RGB32 output of 320 x 240.
class CommonInGraphTest : public ::testing::Test {
 protected:
  // The negative height makes the RGB32 output top-down. Both types carry the same frame duration.
  // The interface is queried only once the chain stands, so a failed Build leaves m_pCommon null.
  void SetUp() override {
    SourceConfig config;
    config.type = WithFrameDuration(MakeVideoType(FMT_YUY2, 720, 576, FORMAT_VideoInfo2), kD);
    config.image = {FMT_YUY2, 720, 576};
    ASSERT_TRUE(m_chain.Build(config, WithFrameDuration(MakeVideoType(FMT_RGB32, 320, -240), kD)));
    m_pCommon = QueryAs<IXMMCommon>(static_cast<IBaseFilter*>(m_chain.filter), IID_IXMMCommon);
    ASSERT_NE(nullptr, m_pCommon);
  }
  // Drops the test's own reference before m_chain, a member, is destroyed.
  void TearDown() override {
    if (m_pCommon != nullptr) m_pCommon->Release();
  }

  // Uses EXPECT because gtest's ASSERT macros cannot return from a function with a result. If the
  // method writes nothing, 77 comes back and the caller's comparison fails too.
  LONG Number(NumberMethod method) {
    LONG value = 77;
    EXPECT_EQ(S_OK, (m_pCommon->*method)(0, &value));
    return value;
  }
  // Starting at 5 keeps an unwritten flag apart from both VARIANT_BOOL values.
  VARIANT_BOOL Flag(FlagMethod method) {
    VARIANT_BOOL value = 5;
    EXPECT_EQ(S_OK, (m_pCommon->*method)(0, &value));
    return value;
  }
  LONG State() {
    LONG state = 77;
    EXPECT_EQ(S_OK, m_pCommon->GetGraphState(&state));
    return state;
  }

  FilterChain m_chain;
  IXMMCommon* m_pCommon = nullptr;
};

TEST_F(CommonInGraphTest, ConnectedPinsReportTheBitmapHeadersOfTheirTypes) {
  EXPECT_EQ(VARIANT_TRUE, Flag(&IXMMCommon::IsInputPinConnected));
  EXPECT_EQ(VARIANT_TRUE, Flag(&IXMMCommon::IsOutputPinConnected));
  EXPECT_EQ(720, Number(&IXMMCommon::GetInputWidth));
  EXPECT_EQ(576, Number(&IXMMCommon::GetInputHeight));
  // YUY2 packs two pixels into four bytes, hence 16 bits a pixel.
  EXPECT_EQ(16, Number(&IXMMCommon::GetInputBitCount));
  EXPECT_EQ(320, Number(&IXMMCommon::GetOutputWidth));
  EXPECT_EQ(-240, Number(&IXMMCommon::GetOutputHeight)) << "the height as stored, sign included";
  EXPECT_EQ(32, Number(&IXMMCommon::GetOutputBitCount));

  // Without its output the filter still knows its input.
  ASSERT_EQ(S_OK, m_chain.graph.Graph()->Disconnect(m_chain.FilterOutput()));
  // IFilterGraph::Disconnect breaks only the side of the pin it is given, so the sink's end needs
  // a call of its own.
  ASSERT_EQ(S_OK, m_chain.graph.Graph()->Disconnect(m_chain.sink->InputPin()));
  EXPECT_EQ(VARIANT_FALSE, Flag(&IXMMCommon::IsOutputPinConnected));
  EXPECT_EQ(-1, Number(&IXMMCommon::GetOutputWidth));
  EXPECT_EQ(-1, Number(&IXMMCommon::GetOutputHeight));
  EXPECT_EQ(-1, Number(&IXMMCommon::GetOutputBitCount));
  // The input pin was not touched, so its format must survive the loss of the output.
  EXPECT_EQ(720, Number(&IXMMCommon::GetInputWidth));
}

// The numbers are those of FILTER_STATE: 0 stopped, 1 paused, 2 running. SUCCEEDED is used because
// a graph may answer Pause or Run with S_FALSE while the change is still under way.
TEST_F(CommonInGraphTest, GraphStateFollowsTheGraph) {
  EXPECT_EQ(0, State());
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Pause()));
  EXPECT_EQ(1, State());
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Run()));
  EXPECT_EQ(2, State());
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Stop()));
  EXPECT_EQ(0, State());
}

// ---- Creation without memory ------------------------------------------------------------------

#ifdef _WIN32
// Makes the task allocator, which BSTRs come from, refuse every allocation while failing is set,
// and counts what it hands out and takes back.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CFailingMallocSpy final : public IMallocSpy {
 public:
  // Takes no reference, since the spy is a local variable of the test and its counts are fixed
  // numbers that never delete it.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
      *ppv = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Returning 0 for a request makes the allocation fail. While m_bFail is set, a request for 100
  // bytes gives 0 and adds one to m_nRefused; otherwise 100 passes through unchanged.
  STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T cbRequest) override {
    if (m_bFail) ++m_nRefused;
    return m_bFail ? 0 : cbRequest;
  }
  // Counts only blocks really handed out, so a failed allocation does not upset the balance with
  // m_nFreed.
  STDMETHODIMP_(void*) PostAlloc(void* pActual) override {
    if (pActual != nullptr) ++m_nAllocated;
    return pActual;
  }
  // Freeing null is legal and gives nothing back, so it is not counted.
  STDMETHODIMP_(void*) PreFree(void* pRequest, BOOL) override {
    if (pRequest != nullptr) ++m_nFreed;
    return pRequest;
  }
  STDMETHODIMP_(void) PostFree(BOOL) override {}
  // Refuses growth while failing, but without adding to m_nRefused. A resized block is neither a
  // new one nor a freed one, so the other counts stay as they are too.
  STDMETHODIMP_(SIZE_T) PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest, BOOL) override {
    *ppNewRequest = pRequest;
    return m_bFail ? 0 : cbRequest;
  }
  STDMETHODIMP_(void*) PostRealloc(void* pActual, BOOL) override { return pActual; }
  STDMETHODIMP_(void*) PreGetSize(void* pRequest, BOOL) override { return pRequest; }
  STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T cbActual, BOOL) override { return cbActual; }
  STDMETHODIMP_(void*) PreDidAlloc(void* pRequest, BOOL) override { return pRequest; }
  STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int fActual) override { return fActual; }
  STDMETHODIMP_(void) PreHeapMinimize() override {}
  STDMETHODIMP_(void) PostHeapMinimize() override {}

  bool m_bFail = false;
  int m_nRefused = 0;
  int m_nAllocated = 0;
  int m_nFreed = 0;
};
#pragma GCC diagnostic pop
#endif

TEST(CommonCreationTest, WithoutMemoryForTheSettingsKeyCreationFailsLeavingNothing) {
#ifndef _WIN32
  GTEST_SKIP() << "the native COM layer has no IMallocSpy (CoRegisterMallocSpy) to make the key's copy fail";
#else
  ComApartment apartment;
  CFailingMallocSpy spy;
  ASSERT_EQ(S_OK, CoRegisterMallocSpy(&spy));
  const LONG before = CBaseObject::ObjectsActive();
  // Set around this one call only, so that allocations by the rest of the test still succeed.
  spy.m_bFail = true;
  // Starts as success, so the E_OUTOFMEMORY below must have been written by CreateInstance.
  HRESULT hr = S_OK;
  CUnknown* pUnknown = CLiveVideoProcessor::CreateInstance(nullptr, &hr);
  spy.m_bFail = false;
  EXPECT_EQ(nullptr, pUnknown);
  EXPECT_EQ(E_OUTOFMEMORY, hr);
  // Ties the failure to the spy: without a refused request, the error would have come from
  // somewhere else.
  EXPECT_GT(spy.m_nRefused, 0) << "the key's copy did not ask the task allocator";
  EXPECT_EQ(spy.m_nAllocated, spy.m_nFreed);
  EXPECT_EQ(before, CBaseObject::ObjectsActive());
  // Must come before the spy goes out of scope. COM refuses to revoke a spy while blocks allocated
  // under it are outstanding, so S_OK also confirms that nothing leaked.
  EXPECT_EQ(S_OK, CoRevokeMallocSpy());

  // With memory, the same call makes a filter and leaves the result alone.
  hr = S_FALSE;
  // A successful creation does not write hr; starting from S_FALSE instead of S_OK makes that
  // visible.
  pUnknown = CLiveVideoProcessor::CreateInstance(nullptr, &hr);
  ASSERT_NE(nullptr, pUnknown);
  EXPECT_EQ(S_FALSE, hr);
  // A new CUnknown starts with a count of zero. Adding one reference and releasing it takes the
  // count to 1 and back to 0, which deletes the filter.
  pUnknown->NonDelegatingAddRef();
  pUnknown->NonDelegatingRelease();
#endif
}

// ---- Through IDispatch by name ---------------------------------------------------------------

class CommonDispatchTest : public CommonInGraphTest {
 protected:
  IDispatch* Dispatch() { return m_pCommon; }

  // Widens character by character, which is enough for the plain ASCII method names used here. A
  // failed lookup is recorded with the name but does not stop the caller.
  DISPID Id(const char* name) {
    std::basic_string<OLECHAR> wide;
    for (const char* p = name; *p != 0; ++p) wide.push_back(static_cast<OLECHAR>(*p));
    LPOLESTR names[] = {&wide[0]};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(S_OK, Dispatch()->GetIDsOfNames(IID_NULL, names, 1, 0x0409, &id)) << name;
    return id;
  }

  // Calls a method by name with an optional pin index; the result is in m_result, a failure of
  // the method in m_excepinfo.
  HRESULT Call(const char* name, const LONG* pIndex = nullptr) {
    // Invoke overwrites the result, so what the last call left, perhaps a BSTR, is freed first.
    // Strings read from m_result are therefore good only until the next Call.
    VariantClear(&m_result);
    ClearException();
    VARIANT arg;
    VariantInit(&arg);
    UINT count = 0;
    if (pIndex != nullptr) {
      // A VT_I4 owns no memory, so the argument needs no VariantClear afterwards.
      arg.vt = VT_I4;
      arg.lVal = *pIndex;
      count = 1;
    }
    DISPPARAMS params = {count != 0 ? &arg : nullptr, nullptr, count, 0};
    UINT argError = 0;
    return Dispatch()->Invoke(Id(name), IID_NULL, 0x0409, DISPATCH_METHOD, &params, &m_result, &m_excepinfo, &argError);
  }
  HRESULT CallIndexed(const char* name, LONG index) { return Call(name, &index); }

  // Reads the last Call's result and hides the base fixture's Number(method). The type is checked
  // before the union is read; any other type gives 77, which none of the tests expect.
  LONG Number() {
    EXPECT_EQ(VT_I4, m_result.vt);
    return m_result.vt == VT_I4 ? m_result.lVal : 77;
  }

  // SysFreeString accepts null, so this also works when no exception was filled in. Zeroing the
  // structure afterwards keeps a second call from freeing the same strings again.
  void ClearException() {
    SysFreeString(m_excepinfo.bstrSource);
    SysFreeString(m_excepinfo.bstrDescription);
    SysFreeString(m_excepinfo.bstrHelpFile);
    m_excepinfo = EXCEPINFO{};
  }
  // Replaces the base version, so it has to call it; otherwise m_pCommon would never be released.
  void TearDown() override {
    VariantClear(&m_result);
    ClearException();
    CommonInGraphTest::TearDown();
  }

  // Zeroed means VT_EMPTY, so the VariantClear in the first Call is valid.
  VARIANT m_result = {};
  EXCEPINFO m_excepinfo = {};
};

TEST_F(CommonDispatchTest, DescribesTheCommonInterface) {
  UINT count = 0;
  ASSERT_EQ(S_OK, Dispatch()->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  ITypeInfo* pInfo = nullptr;
  ASSERT_EQ(S_OK, Dispatch()->GetTypeInfo(0, 0, &pInfo));
  TYPEATTR* pAttr = nullptr;
  ASSERT_EQ(S_OK, pInfo->GetTypeAttr(&pAttr));
  EXPECT_TRUE(IsEqualIID(IID_IXMMCommon, pAttr->guid));
  // The attributes belong to the type info and must go back to it before it is released.
  pInfo->ReleaseTypeAttr(pAttr);
  pInfo->Release();
}

TEST_F(CommonDispatchTest, NamesReachTheFiltersAnswers) {
  ASSERT_EQ(S_OK, Call("GetFilterName"));
  // An ASSERT, because reading bstrVal from a VARIANT of another type would treat unrelated data
  // as a pointer.
  ASSERT_EQ(VT_BSTR, m_result.vt);
  EXPECT_EQ(std::basic_string<OLECHAR>(OLESTR("Ostrel Video Live Processor")), TextOf(m_result.bstrVal));

  ASSERT_EQ(S_OK, CallIndexed("GetInputPinName", 0));
  ASSERT_EQ(VT_BSTR, m_result.vt);
  EXPECT_EQ(std::basic_string<OLECHAR>(OLESTR("Input")), TextOf(m_result.bstrVal));
  ASSERT_EQ(S_OK, CallIndexed("GetOutputPinName", 0));
  ASSERT_EQ(VT_BSTR, m_result.vt);
  EXPECT_EQ(std::basic_string<OLECHAR>(OLESTR("Output")), TextOf(m_result.bstrVal));

  ASSERT_EQ(S_OK, CallIndexed("IsInputPinConnected", 0));
  ASSERT_EQ(VT_BOOL, m_result.vt);
  EXPECT_EQ(VARIANT_TRUE, m_result.boolVal);

  const struct {
    const char* name;
    LONG expected;
  } kNumbers[] = {{"GetInputWidth", 720},  {"GetInputHeight", 576},  {"GetInputBitCount", 16},
                  {"GetOutputWidth", 320}, {"GetOutputHeight", -240}, {"GetOutputBitCount", 32},
                  {"GetInputPinCode", 1},  {"GetOutputPinCode", 1}};
  for (const auto& c : kNumbers) {
    ASSERT_EQ(S_OK, CallIndexed(c.name, 0)) << c.name;
    EXPECT_EQ(c.expected, Number()) << c.name;
  }
  ASSERT_EQ(S_OK, Call("GetInputPinCount"));
  EXPECT_EQ(1, Number());
  ASSERT_EQ(S_OK, Call("GetGraphState"));
  EXPECT_EQ(0, Number());
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Run()));
  ASSERT_EQ(S_OK, Call("GetGraphState"));
  EXPECT_EQ(2, Number());
}

// Invoke itself reports DISP_E_EXCEPTION and the method's own HRESULT travels in scode. Call
// clears m_excepinfo each time, so the second code cannot be left over from the first.
TEST_F(CommonDispatchTest, FailuresComeBackAsExceptionsWithTheirCodes) {
  EXPECT_EQ(DISP_E_EXCEPTION, CallIndexed("GetInputWidth", 1));
  EXPECT_EQ(E_INVALIDARG, m_excepinfo.scode);
  EXPECT_EQ(DISP_E_EXCEPTION, CallIndexed("Reserved9", 0));
  EXPECT_EQ(E_NOTIMPL, m_excepinfo.scode);
}

}  // namespace
}  // namespace lvp_test
