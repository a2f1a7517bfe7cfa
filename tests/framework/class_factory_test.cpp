#include "framework/class_factory.h"

#include <gtest/gtest.h>

#include <new>

#include "tests/support/counting_unknown.h"

namespace {

// {0F7E5B0A-1C1D-4E55-8A49-3D2C5E6F7A01} and neighbours: classes of this test only.
const CLSID CLSID_Thing = {0x0F7E5B0A, 0x1C1D, 0x4E55, {0x8A, 0x49, 0x3D, 0x2C, 0x5E, 0x6F, 0x7A, 0x01}};
const CLSID CLSID_Broken = {0x0F7E5B0A, 0x1C1D, 0x4E55, {0x8A, 0x49, 0x3D, 0x2C, 0x5E, 0x6F, 0x7A, 0x02}};
const CLSID CLSID_NoMemory = {0x0F7E5B0A, 0x1C1D, 0x4E55, {0x8A, 0x49, 0x3D, 0x2C, 0x5E, 0x6F, 0x7A, 0x03}};
const CLSID CLSID_Silent = {0x0F7E5B0A, 0x1C1D, 0x4E55, {0x8A, 0x49, 0x3D, 0x2C, 0x5E, 0x6F, 0x7A, 0x04}};
const CLSID CLSID_Unknown = {0x0F7E5B0A, 0x1C1D, 0x4E55, {0x8A, 0x49, 0x3D, 0x2C, 0x5E, 0x6F, 0x7A, 0x05}};

LVP_BEGIN_COM_CLASSES
// An object that answers IPersist.
class CThing : public CUnknown, public IPersist {
 public:
  CThing(LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(NAME("Thing"), pUnk, phr) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IPersist)) return GetInterface(static_cast<IPersist*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP GetClassID(CLSID* pClsID) override {
    *pClsID = CLSID_Thing;
    return S_OK;
  }
};

LVP_END_COM_CLASSES

CUnknown* CALLBACK NewThing(LPUNKNOWN pUnk, HRESULT* phr) { return new (std::nothrow) CThing(pUnk, phr); }

// A constructor that reports a failure but still returns its object.
CUnknown* CALLBACK NewBroken(LPUNKNOWN pUnk, HRESULT* phr) {
  auto* pThing = new (std::nothrow) CThing(pUnk, phr);
  *phr = E_FAIL;
  return pThing;
}

CUnknown* CALLBACK NewNoMemory(LPUNKNOWN, HRESULT* phr) {
  *phr = E_OUTOFMEMORY;
  return nullptr;
}

// Null without a code: the factory must still report a failure.
CUnknown* CALLBACK NewSilent(LPUNKNOWN, HRESULT*) { return nullptr; }

const CFactoryTemplate g_Templates[] = {
    {OLESTR("Thing"), &CLSID_Thing, NewThing, nullptr, nullptr},
    {OLESTR("Broken"), &CLSID_Broken, NewBroken, nullptr, nullptr},
    {OLESTR("No memory"), &CLSID_NoMemory, NewNoMemory, nullptr, nullptr},
    {OLESTR("Silent"), &CLSID_Silent, NewSilent, nullptr, nullptr},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

IClassFactory* GetFactory(REFCLSID clsid) {
  IClassFactory* pFactory = nullptr;
  EXPECT_EQ(S_OK, CClassFactory::GetClassObject(g_Templates, g_cTemplates, clsid, IID_IClassFactory,
                                                reinterpret_cast<void**>(&pFactory)));
  return pFactory;
}

class ClassFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nBaseline = CBaseObject::ObjectsActive();
    ASSERT_EQ(0, m_nBaseline) << "an earlier test left objects alive";
  }
  void TearDown() override { EXPECT_EQ(m_nBaseline, CBaseObject::ObjectsActive()); }
  LONG m_nBaseline = 0;
};

struct GetClassObjectCase {
  const char* name;
  const CLSID* clsid;
  const IID* iid;
  HRESULT expected;
};

class GetClassObjectTest : public ClassFactoryTest, public ::testing::WithParamInterface<GetClassObjectCase> {};

TEST_P(GetClassObjectTest, AnswersAndCountsTheFactory) {
  const GetClassObjectCase& c = GetParam();
  void* pv = reinterpret_cast<void*>(1);
  HRESULT hr = CClassFactory::GetClassObject(g_Templates, g_cTemplates, *c.clsid, *c.iid, &pv);
  EXPECT_EQ(c.expected, hr);
  if (SUCCEEDED(hr)) {
    ASSERT_NE(nullptr, pv);
    EXPECT_EQ(1, CBaseObject::ObjectsActive());
    EXPECT_EQ(S_FALSE, CClassFactory::CanUnloadNow());
    EXPECT_EQ(0u, static_cast<IUnknown*>(pv)->Release());
    EXPECT_EQ(S_OK, CClassFactory::CanUnloadNow());
  } else {
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(0, CBaseObject::ObjectsActive());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GetClassObjectTest,
    ::testing::Values(GetClassObjectCase{"KnownClassFactory", &CLSID_Thing, &IID_IClassFactory, S_OK},
                      GetClassObjectCase{"KnownUnknown", &CLSID_Thing, &IID_IUnknown, S_OK},
                      GetClassObjectCase{"LastRow", &CLSID_Silent, &IID_IClassFactory, S_OK},
                      GetClassObjectCase{"KnownOtherInterface", &CLSID_Thing, &IID_IPersist, E_NOINTERFACE},
                      GetClassObjectCase{"UnknownClassFactory", &CLSID_Unknown, &IID_IClassFactory,
                                         CLASS_E_CLASSNOTAVAILABLE},
                      GetClassObjectCase{"UnknownOtherInterface", &CLSID_Unknown, &IID_IPersist, E_NOINTERFACE}),
    [](const ::testing::TestParamInfo<GetClassObjectCase>& info) { return info.param.name; });

TEST_F(ClassFactoryTest, LockServerHoldsTheModule) {
  IClassFactory* pFactory = GetFactory(CLSID_Thing);
  ASSERT_NE(nullptr, pFactory);
  EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
  EXPECT_EQ(0u, pFactory->Release());
  EXPECT_EQ(0, CBaseObject::ObjectsActive());
  EXPECT_EQ(S_FALSE, CClassFactory::CanUnloadNow());
  EXPECT_TRUE(CClassFactory::IsLocked());
  // Any factory may unlock, as any may lock.
  pFactory = GetFactory(CLSID_Broken);
  EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
  EXPECT_EQ(0u, pFactory->Release());
  EXPECT_EQ(S_OK, CClassFactory::CanUnloadNow());
}

TEST_F(ClassFactoryTest, QueryInterfaceAndReferenceCounts) {
  IClassFactory* pFactory = GetFactory(CLSID_Thing);
  ASSERT_NE(nullptr, pFactory);
  EXPECT_EQ(E_POINTER, pFactory->QueryInterface(IID_IUnknown, nullptr));
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, pFactory->QueryInterface(IID_IPersist, &pv));
  EXPECT_EQ(nullptr, pv);
  EXPECT_EQ(S_OK, pFactory->QueryInterface(IID_IUnknown, &pv));
  EXPECT_EQ(static_cast<IUnknown*>(pFactory), pv);
  EXPECT_EQ(3u, pFactory->AddRef());
  EXPECT_EQ(2u, pFactory->Release());
  EXPECT_EQ(1u, pFactory->Release());
  EXPECT_EQ(0u, pFactory->Release());
}

struct CreateCase {
  const char* name;
  const CLSID* clsid;
  bool aggregate;
  const IID* iid;
  HRESULT expected;
};

class CreateInstanceTest : public ClassFactoryTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateInstanceTest, CreatesOrLeavesNothing) {
  const CreateCase& c = GetParam();
  IClassFactory* pFactory = GetFactory(*c.clsid);
  ASSERT_NE(nullptr, pFactory);
  lvp_test::CountingUnknown outer;
  void* pv = reinterpret_cast<void*>(1);
  HRESULT hr = pFactory->CreateInstance(c.aggregate ? &outer : nullptr, *c.iid, &pv);
  EXPECT_EQ(c.expected, hr);
  if (FAILED(hr)) {
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(1, CBaseObject::ObjectsActive()) << "only the factory lives";
  } else {
    ASSERT_NE(nullptr, pv);
    auto* pUnk = static_cast<IUnknown*>(pv);
    EXPECT_EQ(2, CBaseObject::ObjectsActive());
    IPersist* pPersist = nullptr;
    ASSERT_EQ(S_OK, pUnk->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&pPersist)));
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(S_OK, pPersist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_Thing, clsid));
    if (c.aggregate) {
      // The interfaces delegate to the outer object; only the inner unknown does not.
      EXPECT_EQ(2, outer.m_nRefs);
      pPersist->Release();
      EXPECT_EQ(1, outer.m_nRefs);
    } else {
      pPersist->Release();
    }
    EXPECT_EQ(0u, pUnk->Release());
    EXPECT_EQ(1, outer.m_nRefs);
  }
  EXPECT_EQ(0u, pFactory->Release());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CreateInstanceTest,
    ::testing::Values(CreateCase{"Plain", &CLSID_Thing, false, &IID_IPersist, S_OK},
                      CreateCase{"PlainUnknown", &CLSID_Thing, false, &IID_IUnknown, S_OK},
                      CreateCase{"AggregatedInnerUnknown", &CLSID_Thing, true, &IID_IUnknown, S_OK},
                      CreateCase{"AggregatedOtherInterface", &CLSID_Thing, true, &IID_IPersist, E_NOINTERFACE},
                      CreateCase{"InterfaceNotAnswered", &CLSID_Thing, false, &IID_IClassFactory, E_NOINTERFACE},
                      CreateCase{"ConstructorFails", &CLSID_Broken, false, &IID_IPersist, E_FAIL},
                      CreateCase{"OutOfMemory", &CLSID_NoMemory, false, &IID_IPersist, E_OUTOFMEMORY},
                      CreateCase{"NullWithoutCode", &CLSID_Silent, false, &IID_IPersist, E_OUTOFMEMORY}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return info.param.name; });

TEST_F(ClassFactoryTest, CreateInstanceWithoutOutPointer) {
  IClassFactory* pFactory = GetFactory(CLSID_Thing);
  EXPECT_EQ(E_POINTER, pFactory->CreateInstance(nullptr, IID_IPersist, nullptr));
  EXPECT_EQ(1, CBaseObject::ObjectsActive());
  pFactory->Release();
}

}  // namespace
