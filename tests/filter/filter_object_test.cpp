// The filter object: identity, interfaces in their order, lazy pins and pass-through, the small
// interfaces, creation and destruction.
#include <windows.h>
#include <control.h>
#include <ocidl.h>
#include <oleauto.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <cstring>

#include "base/product_identity.h"
#include "tests/filter/filter_fixture.h"
#include "tests/support/counting_unknown.h"

namespace lvp_test {
namespace {

class FilterObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, m_apartment.Result());
    m_pFilter = NewProcessor();
    ASSERT_NE(nullptr, m_pFilter);
  }
  void TearDown() override {
    if (m_pFilter != nullptr) m_pFilter->Release();
  }

  template <class I>
  I* Query(REFIID riid) {
    return QueryAs<I>(static_cast<IBaseFilter*>(m_pFilter), riid);
  }

  ComApartment m_apartment;
  CLiveVideoProcessor* m_pFilter = nullptr;
};

bool WideIs(LPCWSTR text, LPCWSTR expected) { return text != nullptr && WideEqual(text, expected); }

TEST_F(FilterObjectTest, FindPinKnowsTheIdentifiersNotTheNames) {
  const struct {
    LPCWSTR id;
    HRESULT hr;
    PIN_DIRECTION dir;
  } kCases[] = {{OLESTR("In"), S_OK, PINDIR_INPUT},
                {OLESTR("Out"), S_OK, PINDIR_OUTPUT},
                {OLESTR("Input"), VFW_E_NOT_FOUND, PINDIR_INPUT},
                {OLESTR("Output"), VFW_E_NOT_FOUND, PINDIR_INPUT}};
  for (const auto& c : kCases) {
    IPin* pPin = nullptr;
    EXPECT_EQ(c.hr, m_pFilter->FindPin(c.id, &pPin));
    if (c.hr != S_OK) {
      EXPECT_EQ(nullptr, pPin);
      continue;
    }
    ASSERT_NE(nullptr, pPin);
    PIN_DIRECTION dir;
    EXPECT_EQ(S_OK, pPin->QueryDirection(&dir));
    EXPECT_EQ(c.dir, dir);
    LPWSTR id = nullptr;
    EXPECT_EQ(S_OK, pPin->QueryId(&id));
    EXPECT_TRUE(WideIs(id, c.id));
    CoTaskMemFree(id);
    pPin->Release();
  }
}

TEST_F(FilterObjectTest, PinsAreNamedInputAndOutput) {
  EXPECT_EQ(2, m_pFilter->GetPinCount());
  const LPCWSTR kNames[] = {OLESTR("Input"), OLESTR("Output")};
  for (int i = 0; i < 2; ++i) {
    PIN_INFO info = {};
    ASSERT_EQ(S_OK, m_pFilter->GetPin(i)->QueryPinInfo(&info));
    EXPECT_TRUE(WideIs(info.achName, kNames[i]));
    EXPECT_EQ(i == 0 ? PINDIR_INPUT : PINDIR_OUTPUT, info.dir);
    EXPECT_EQ(static_cast<IBaseFilter*>(m_pFilter), info.pFilter);
    info.pFilter->Release();
  }
  EXPECT_EQ(nullptr, m_pFilter->GetPin(2));
  EXPECT_EQ(nullptr, m_pFilter->GetPin(-1));
}

TEST_F(FilterObjectTest, FirstSeekingQueryMakesBothPinsAndThePassThrough) {
  const LONG before = CBaseObject::ObjectsActive();
  IMediaSeeking* pSeeking = Query<IMediaSeeking>(IID_IMediaSeeking);
  ASSERT_NE(nullptr, pSeeking);
  // The input pin, the output pin and the pass-through.
  EXPECT_EQ(before + 3, CBaseObject::ObjectsActive());
  IMediaPosition* pPosition = Query<IMediaPosition>(IID_IMediaPosition);
  ASSERT_NE(nullptr, pPosition);
  EXPECT_EQ(before + 3, CBaseObject::ObjectsActive());
  // Both answer for the filter, and forward to the unconnected input's peer.
  IUnknown* pIdentity = QueryAs<IUnknown>(pSeeking, IID_IUnknown);
  IUnknown* pFilterIdentity = Query<IUnknown>(IID_IUnknown);
  EXPECT_EQ(pFilterIdentity, pIdentity);
  pIdentity->Release();
  pFilterIdentity->Release();
  LONGLONG duration = 0;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, pSeeking->GetDuration(&duration));
  pPosition->Release();
  pSeeking->Release();
}

TEST_F(FilterObjectTest, InterfacesAnswerInTheirOrder) {
  IUnknown* pIdentity = Query<IUnknown>(IID_IUnknown);
  ASSERT_NE(nullptr, pIdentity);
  const IID* const kIids[] = {&IID_IBaseFilter, &IID_IMediaFilter,   &IID_IPersist,   &IID_IAMovieSetup,
                              &IID_IVMRFilterConfig, &IID_IXMAVBase, &IID_IXMVLiveProc, &IID_IDispatch,
                              &IID_IXMMCommon,  &IID_IXMMCommon1,     &IID_ISpecifyPropertyPages,
                              &IID_IMediaSeeking, &IID_IMediaPosition};
  for (const IID* iid : kIids) {
    IUnknown* p = Query<IUnknown>(*iid);
    ASSERT_NE(nullptr, p);
    IUnknown* pBack = QueryAs<IUnknown>(p, IID_IUnknown);
    EXPECT_EQ(pIdentity, pBack);
    pBack->Release();
    p->Release();
  }
  EXPECT_EQ(nullptr, Query<IUnknown>(IID_IPin));
  EXPECT_EQ(nullptr, Query<IUnknown>(IID_IMemInputPin));
  pIdentity->Release();

  CLSID clsid = {};
  EXPECT_EQ(S_OK, m_pFilter->GetClassID(&clsid));
  EXPECT_TRUE(IsEqualCLSID(CLSID_XMVLiveProc, clsid));
}

TEST_F(FilterObjectTest, DispatchIsTheFiltersOwnNotTheCommonInterfaces) {
  IDispatch* pDispatch = Query<IDispatch>(IID_IDispatch);
  IXMVLiveProc* pLive = Query<IXMVLiveProc>(IID_IXMVLiveProc);
  IXMMCommon* pCommon = Query<IXMMCommon>(IID_IXMMCommon);
  IXMMCommon1* pCommon1 = Query<IXMMCommon1>(IID_IXMMCommon1);
  ASSERT_TRUE(pDispatch && pLive && pCommon && pCommon1);
  EXPECT_EQ(static_cast<IDispatch*>(pLive), pDispatch);
  EXPECT_NE(static_cast<IDispatch*>(pCommon), pDispatch);
  EXPECT_EQ(static_cast<IXMMCommon1*>(pCommon), pCommon1);
  pDispatch->Release();
  pLive->Release();
  pCommon->Release();
  pCommon1->Release();
}

TEST_F(FilterObjectTest, RendererConfigurationIsNotImplementedEvenWithNullArguments) {
  IVMRFilterConfig* p = Query<IVMRFilterConfig>(IID_IVMRFilterConfig);
  ASSERT_NE(nullptr, p);
  DWORD value = 3;
  EXPECT_EQ(E_NOTIMPL, p->SetImageCompositor(nullptr));
  EXPECT_EQ(E_NOTIMPL, p->SetNumberOfStreams(4));
  EXPECT_EQ(E_NOTIMPL, p->GetNumberOfStreams(nullptr));
  EXPECT_EQ(E_NOTIMPL, p->GetNumberOfStreams(&value));
  EXPECT_EQ(E_NOTIMPL, p->SetRenderingPrefs(1));
  EXPECT_EQ(E_NOTIMPL, p->GetRenderingPrefs(nullptr));
  EXPECT_EQ(E_NOTIMPL, p->GetRenderingPrefs(&value));
  EXPECT_EQ(E_NOTIMPL, p->SetRenderingMode(1));
  EXPECT_EQ(E_NOTIMPL, p->GetRenderingMode(nullptr));
  EXPECT_EQ(E_NOTIMPL, p->GetRenderingMode(&value));
  EXPECT_EQ(3u, value);
  p->Release();
}

// The page that does something opens first; About comes after it.
TEST_F(FilterObjectTest, PropertyPagesAreTheOutputAndAboutPages) {
  ISpecifyPropertyPages* p = Query<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(E_POINTER, p->GetPages(nullptr));
  CAUUID pages = {};
  ASSERT_EQ(S_OK, p->GetPages(&pages));
  ASSERT_EQ(2u, pages.cElems);
  EXPECT_TRUE(IsEqualGUID(CLSID_XMVLiveProcOutputPage, pages.pElems[0]));
  EXPECT_TRUE(IsEqualGUID(CLSID_XMVLiveProcAboutPage, pages.pElems[1]));
  CoTaskMemFree(pages.pElems);
  p->Release();
}

TEST_F(FilterObjectTest, DisplayNameIsTheProductName) {
  IXMAVBase* p = Query<IXMAVBase>(IID_IXMAVBase);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(E_POINTER, p->GetDisplayName(nullptr));
  BSTR name = nullptr;
  ASSERT_EQ(S_OK, p->GetDisplayName(&name));
  EXPECT_TRUE(WideIs(name, OLESTR("Ostrel Video Live Processor")));
  EXPECT_EQ(27u, SysStringLen(name));
  SysFreeString(name);
  p->Release();
}

TEST_F(FilterObjectTest, SetupRegistrationIsLeftToTheServer) {
  EXPECT_EQ(S_FALSE, m_pFilter->Register());
  EXPECT_EQ(S_FALSE, m_pFilter->Unregister());
}

TEST(FilterCreationTest, AggregatedFilterDelegatesToItsOuterUnknown) {
  ComApartment apartment;
  CountingUnknown outer;
  const LONG before = CBaseObject::ObjectsActive();
  HRESULT hr = S_OK;
  CUnknown* pInner = CLiveVideoProcessor::CreateInstance(&outer, &hr);
  ASSERT_NE(nullptr, pInner);
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(1u, pInner->NonDelegatingAddRef());
  // Interfaces of an aggregated object count on the outer object.
  IBaseFilter* pFilter = nullptr;
  ASSERT_EQ(S_OK, pInner->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
  EXPECT_EQ(2, outer.m_nRefs);
  IMediaSeeking* pSeeking = nullptr;
  ASSERT_EQ(S_OK, pInner->NonDelegatingQueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)));
  EXPECT_EQ(3, outer.m_nRefs);
  pSeeking->Release();
  pFilter->Release();
  EXPECT_EQ(1, outer.m_nRefs);
  EXPECT_EQ(before + 4, CBaseObject::ObjectsActive());
  EXPECT_EQ(0u, pInner->NonDelegatingRelease());
  EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

TEST(FilterCreationTest, ReleasingTheLastReferenceDestroysPinsAndPassThrough) {
  ComApartment apartment;
  const LONG before = CBaseObject::ObjectsActive();
  CLiveVideoProcessor* pFilter = NewProcessor();
  ASSERT_NE(nullptr, pFilter);
  EXPECT_EQ(before + 1, CBaseObject::ObjectsActive());
  IMediaPosition* pPosition = QueryAs<IMediaPosition>(static_cast<IBaseFilter*>(pFilter), IID_IMediaPosition);
  ASSERT_NE(nullptr, pPosition);
  pPosition->Release();
  EXPECT_EQ(before + 4, CBaseObject::ObjectsActive());
  EXPECT_EQ(0u, pFilter->Release());
  EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

}  // namespace
}  // namespace lvp_test
