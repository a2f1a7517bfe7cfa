// The type-library dispatch template: lookups, the cache and its one reference, the codes.
#include "framework/dispatch.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/dll_entry.h"
#include "framework/product_interfaces.h"
#include "server_module.h"

namespace {

// Two parties meet here; a party that waits in vain gives up after a while and says so.
class Rendezvous {
 public:
  bool ArriveAndWait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_arrived;
    m_ready.notify_all();
    return m_ready.wait_for(lock, std::chrono::seconds(10), [this] { return m_arrived >= 2; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  int m_arrived = 0;
};

// The module's library behind a counter, a failure switch and an optional meeting point that
// holds every lookup until a second one has started.
struct ProbeLibrary {
  static std::atomic<int> lookups;
  static std::atomic<int> failuresLeft;
  static std::atomic<int> missedMeetings;
  static Rendezvous* meeting;

  static void Reset() {
    lookups = 0;
    failuresLeft = 0;
    missedMeetings = 0;
    meeting = nullptr;
  }

  static HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTypeInfo) {
    ++lookups;
    if (failuresLeft > 0) {
      --failuresLeft;
      *ppTypeInfo = nullptr;
      return TYPE_E_CANTLOADLIBRARY;
    }
    if (meeting != nullptr && !meeting->ArriveAndWait()) ++missedMeetings;
    return CModuleTypeLibrary::GetTypeInfoOfGuid(guid, ppTypeInfo);
  }
};
std::atomic<int> ProbeLibrary::lookups{0};
std::atomic<int> ProbeLibrary::failuresLeft{0};
std::atomic<int> ProbeLibrary::missedMeetings{0};
Rendezvous* ProbeLibrary::meeting = nullptr;

LVP_BEGIN_COM_CLASSES

// An object with a dual interface served by the template, as the filter has.
template <const IID* piid, class Library>
class CDispatchProbe : public CUnknown, public CFilterDispatchImpl<IXMVLiveProc, piid, Library> {
 public:
  CDispatchProbe() : CUnknown(NAME("Dispatch probe"), nullptr) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IXMVLiveProc) || IsEqualIID(riid, IID_IDispatch)) {
      return GetInterface(static_cast<IXMVLiveProc*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
};

LVP_END_COM_CLASSES

typedef CDispatchProbe<&IID_IXMVLiveProc, ProbeLibrary> CProbe;

ULONG RefCount(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

// The probe alone: what the template answers without looking anything up.
class DispatchProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProbeLibrary::Reset();
    m_pProbe = new CProbe;
    m_pProbe->NonDelegatingAddRef();
  }
  void TearDown() override {
    if (m_pProbe != nullptr) m_pProbe->NonDelegatingRelease();
    ProbeLibrary::Reset();
  }
  void DestroyProbe() {
    m_pProbe->NonDelegatingRelease();
    m_pProbe = nullptr;
  }

  CProbe* m_pProbe = nullptr;
};

// With the module's library read: a reference of the test's own keeps it loaded, so every lookup
// meets the same type information and its count can be followed.
class DispatchTest : public DispatchProbeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CModuleTypeLibrary::GetTypeInfoOfGuid(IID_IXMVLiveProc, &m_pHeld));
    DispatchProbeTest::SetUp();
  }
  void TearDown() override {
    DispatchProbeTest::TearDown();
    if (m_pHeld != nullptr) m_pHeld->Release();
  }

  ITypeInfo* m_pHeld = nullptr;
};

TEST_F(DispatchProbeTest, OneTypeInformation) {
  UINT count = 7;
  EXPECT_EQ(S_OK, m_pProbe->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  EXPECT_EQ(E_POINTER, m_pProbe->GetTypeInfoCount(nullptr));
  EXPECT_EQ(0, ProbeLibrary::lookups);
}

TEST_F(DispatchProbeTest, IndexOtherThanZeroIsNotFound) {
  ITypeInfo* pInfo = reinterpret_cast<ITypeInfo*>(static_cast<uintptr_t>(0xBAADF00D));
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, m_pProbe->GetTypeInfo(1, 0, &pInfo));
  EXPECT_EQ(nullptr, pInfo);
  EXPECT_EQ(E_POINTER, m_pProbe->GetTypeInfo(0, 0, nullptr));
  EXPECT_EQ(0, ProbeLibrary::lookups);
}

TEST_F(DispatchTest, CachedTypeInformationWithOneReferencePerCaller) {
  const ULONG base = RefCount(m_pHeld);
  ITypeInfo* pFirst = nullptr;
  ITypeInfo* pSecond = nullptr;
  ASSERT_EQ(S_OK, m_pProbe->GetTypeInfo(0, 0, &pFirst));
  ASSERT_EQ(S_OK, m_pProbe->GetTypeInfo(0, 0x0407, &pSecond));
  EXPECT_EQ(pFirst, pSecond);
  EXPECT_EQ(m_pHeld, pFirst);
  EXPECT_EQ(1, ProbeLibrary::lookups);
  // The cache's reference and one for each caller.
  EXPECT_EQ(base + 3, RefCount(m_pHeld));
  pFirst->Release();
  pSecond->Release();
  EXPECT_EQ(base + 1, RefCount(m_pHeld));
  DestroyProbe();
  EXPECT_EQ(base, RefCount(m_pHeld));
}

TEST_F(DispatchTest, FailedLookupLeavesTheCacheEmpty) {
  ProbeLibrary::failuresLeft = 1;
  ITypeInfo* pInfo = m_pHeld;
  EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, m_pProbe->GetTypeInfo(0, 0, &pInfo));
  EXPECT_EQ(nullptr, pInfo);
  ASSERT_EQ(S_OK, m_pProbe->GetTypeInfo(0, 0, &pInfo));
  EXPECT_EQ(m_pHeld, pInfo);
  pInfo->Release();
  EXPECT_EQ(2, ProbeLibrary::lookups);
}

TEST_F(DispatchTest, NamesOfTheFilterInterfaceAreUnknown) {
  OLECHAR name[] = OLESTR("GetFilterName");
  LPOLESTR names[] = {name};
  DISPID id = 12345;
  EXPECT_EQ(DISP_E_UNKNOWNNAME, m_pProbe->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  EXPECT_EQ(DISPID_UNKNOWN, id);
  // The interface identifier argument is not looked at.
  EXPECT_EQ(DISP_E_UNKNOWNNAME, m_pProbe->GetIDsOfNames(IID_IUnknown, names, 1, 0, &id));
}

TEST_F(DispatchProbeTest, InvokeWithAnInterfaceIdentifierLoadsNothing) {
  DISPPARAMS params = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
            m_pProbe->Invoke(1, IID_IUnknown, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, ProbeLibrary::lookups);
}

TEST_F(DispatchTest, InvokeFindsNoMember) {
  DISPPARAMS params = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
            m_pProbe->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
  EXPECT_EQ(VT_EMPTY, result.vt);
}

TEST_F(DispatchProbeTest, LookupFailuresReachEveryCaller) {
  ProbeLibrary::failuresLeft = 2;
  OLECHAR name[] = OLESTR("Anything");
  LPOLESTR names[] = {name};
  DISPID id = 0;
  EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, m_pProbe->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  DISPPARAMS params = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(TYPE_E_CANTLOADLIBRARY,
            m_pProbe->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
  EXPECT_EQ(2, ProbeLibrary::lookups);
}

// Two threads that find the cache empty both look the type information up; the cache keeps one
// pointer with one reference, and the other lookup's reference is given back.
TEST_F(DispatchTest, RacingLookupsLeaveOneCachedReference) {
  const ULONG base = RefCount(m_pHeld);
  for (int round = 0; round < 20; ++round) {
    CProbe* pProbe = new CProbe;
    pProbe->NonDelegatingAddRef();
    Rendezvous meeting;
    ProbeLibrary::lookups = 0;
    ProbeLibrary::meeting = &meeting;
    ITypeInfo* pInfo[2] = {nullptr, nullptr};
    HRESULT hr[2] = {E_FAIL, E_FAIL};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
      threads[i] = std::thread([&, i] { hr[i] = pProbe->GetTypeInfo(0, 0, &pInfo[i]); });
    }
    for (std::thread& t : threads) t.join();
    ProbeLibrary::meeting = nullptr;
    ASSERT_EQ(S_OK, hr[0]);
    ASSERT_EQ(S_OK, hr[1]);
    EXPECT_EQ(2, ProbeLibrary::lookups);
    EXPECT_EQ(0, ProbeLibrary::missedMeetings);
    EXPECT_EQ(pInfo[0], pInfo[1]);
    pInfo[0]->Release();
    pInfo[1]->Release();
    EXPECT_EQ(base + 1, RefCount(m_pHeld)) << "round " << round;
    // The cache answers from now on.
    ITypeInfo* pAgain = nullptr;
    ASSERT_EQ(S_OK, pProbe->GetTypeInfo(0, 0, &pAgain));
    EXPECT_EQ(pInfo[0], pAgain);
    pAgain->Release();
    EXPECT_EQ(2, ProbeLibrary::lookups);
    pProbe->NonDelegatingRelease();
    EXPECT_EQ(base, RefCount(m_pHeld)) << "round " << round;
  }
}

// Without a DLL entry step the module is the program, whose resources hold the library too.
TEST(ModuleTypeLibrary, DescribesTheDualInterface) {
  auto* pProbe = new CDispatchProbe<&IID_IXMVLiveProc, CModuleTypeLibrary>;
  pProbe->NonDelegatingAddRef();
  ITypeInfo* pInfo = nullptr;
  ASSERT_EQ(S_OK, pProbe->GetTypeInfo(0, 0, &pInfo));
  lvp_test::ExpectDualDispatch(pInfo, IID_IXMVLiveProc);
  pInfo->Release();
  pProbe->NonDelegatingRelease();
}

TEST(ModuleTypeLibrary, InterfaceNotInTheLibraryIsNotFound) {
  auto* pProbe = new CDispatchProbe<&IID_IXMAVBase, CModuleTypeLibrary>;
  pProbe->NonDelegatingAddRef();
  UINT count = 0;
  EXPECT_EQ(S_OK, pProbe->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  ITypeInfo* pInfo = nullptr;
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, pProbe->GetTypeInfo(0, 0, &pInfo));
  EXPECT_EQ(nullptr, pInfo);
  pProbe->NonDelegatingRelease();
}

TEST(ModuleTypeLibrary, UnreadableModulePathIsTheSystemsError) {
  const HINSTANCE saved = g_hInst;
  g_hInst = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000));
  ITypeInfo* pInfo = nullptr;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), CModuleTypeLibrary::GetTypeInfoOfGuid(IID_IXMVLiveProc, &pInfo));
  EXPECT_EQ(nullptr, pInfo);
  g_hInst = saved;
}

}  // namespace
