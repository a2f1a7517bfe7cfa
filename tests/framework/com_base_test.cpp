#include "framework/com_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

LVP_BEGIN_COM_CLASSES
class CCounted : public CUnknown {
 public:
  explicit CCounted(std::atomic<int>* pDestroyed) : CUnknown(NAME("Counted"), nullptr), m_pDestroyed(pDestroyed) {}
  ~CCounted() override { ++*m_pDestroyed; }

 private:
  std::atomic<int>* m_pDestroyed;
};
LVP_END_COM_CLASSES

TEST(CUnknown, CountsWhileAliveAndDiesOnLastRelease) {
  LONG before = CBaseObject::ObjectsActive();
  std::atomic<int> destroyed{0};
  auto* pObject = new CCounted(&destroyed);
  EXPECT_EQ(before + 1, CBaseObject::ObjectsActive());
  EXPECT_EQ(1u, pObject->NonDelegatingAddRef());
  IUnknown* pUnk = nullptr;
  ASSERT_EQ(S_OK, pObject->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
  EXPECT_EQ(pObject->GetInnerUnknown(), pUnk);
  EXPECT_EQ(pObject->GetOwner(), pUnk) << "not aggregated: the owner is our own unknown";
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, pObject->NonDelegatingQueryInterface(IID_IClassFactory, &pv));
  EXPECT_EQ(nullptr, pv);
  EXPECT_EQ(E_POINTER, pObject->NonDelegatingQueryInterface(IID_IUnknown, nullptr));
  EXPECT_EQ(1u, pUnk->Release());
  EXPECT_EQ(0, destroyed.load());
  EXPECT_EQ(0u, pUnk->Release());
  EXPECT_EQ(1, destroyed.load());
  EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

TEST(CCritSec, IsRecursiveAndKnowsItsOwner) {
  CCritSec lock;
  EXPECT_FALSE(lock.IsHeld());
  {
    CAutoLock outer(&lock);
    CAutoLock inner(&lock);
    EXPECT_TRUE(CritCheckIn(&lock));
    bool otherSees = true, otherGot = true;
    std::thread other([&] {
      otherSees = CritCheckIn(&lock) != FALSE;
      otherGot = lock.TryLock() != FALSE;
    });
    other.join();
    EXPECT_FALSE(otherSees);
    EXPECT_FALSE(otherGot);
  }
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_FALSE(CritCheckIn(&lock));
  bool otherGot = false;
  std::thread other([&] {
    otherGot = lock.TryLock() != FALSE;
    if (otherGot) lock.Unlock();
  });
  other.join();
  EXPECT_TRUE(otherGot);
}

TEST(WideStrings, CopyCompareAndAllocate) {
  EXPECT_EQ(0, WideLength(nullptr));
  EXPECT_EQ(3, WideLength(OLESTR("Out")));
  EXPECT_TRUE(WideEqual(OLESTR("In"), OLESTR("In")));
  EXPECT_FALSE(WideEqual(OLESTR("In"), OLESTR("Input")));
  EXPECT_FALSE(WideEqual(OLESTR("In"), nullptr));
  WCHAR small[4];
  WideCopyTruncated(small, 4, OLESTR("Output"));
  EXPECT_TRUE(WideEqual(OLESTR("Out"), small));
  LPWSTR copy = nullptr;
  EXPECT_EQ(E_POINTER, AMGetWideString(OLESTR("x"), nullptr));
  ASSERT_EQ(S_OK, AMGetWideString(OLESTR("Input"), &copy));
  EXPECT_TRUE(WideEqual(OLESTR("Input"), copy));
  CoTaskMemFree(copy);
  ASSERT_EQ(S_OK, AMGetWideString(nullptr, &copy));
  EXPECT_EQ(0, copy[0]);
  CoTaskMemFree(copy);
}

}  // namespace
