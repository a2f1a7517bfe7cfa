// Reference counting and interface answers of the layer's COM objects (private to platform/).
#pragma once
#include <objbase.h>

#include <initializer_list>

// AddRef and Release for an object that deletes itself with its last reference. COM interfaces
// have no virtual destructor; this class adds one, so the warning about the bases says nothing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class Base>
class CPlRefCounted : public Base {
 public:
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_nRefs); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&m_nRefs);
    if (n == 0) {
      // What the destructor releases may still reach the object (a filter graph's filters send
      // it events as they stop); their references must not destroy it a second time.
      m_nRefs = 1;
      delete this;
    }
    return (ULONG)n;
  }
  virtual ~CPlRefCounted() = default;

 private:
  LONG volatile m_nRefs = 0;
};
#pragma GCC diagnostic pop

// The QueryInterface contract for an object answering the listed interfaces with one pointer.
inline HRESULT PlAnswerInterface(IUnknown* self, REFIID riid, void** ppv, std::initializer_list<const IID*> iids) {
  if (ppv == nullptr) return E_POINTER;
  for (const IID* iid : iids) {
    if (riid == *iid) {
      self->AddRef();
      *ppv = self;
      return S_OK;
    }
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
