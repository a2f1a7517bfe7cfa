// An IUnknown that only counts its references (starting at 1), for checking who holds one.
#pragma once
#include <windows.h>
#include <objbase.h>

namespace lvp_test {

// COM interfaces have no virtual destructor: objects end through Release, never delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CountingUnknown final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_nRefs); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_nRefs); }
  LONG m_nRefs = 1;
};
#pragma GCC diagnostic pop

}  // namespace lvp_test
