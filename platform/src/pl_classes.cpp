// Built-in classes and the generic class factory (see pl_classes.h).
#include <objbase.h>

#include <new>

#include "pl_classes.h"
#include "pl_graph.h"
#include "uuids.h"

namespace {

// One row per built-in class; the pieces that implement them add theirs here.
const PlBuiltinClass kBuiltinClasses[] = {
    {&CLSID_FilterGraph, PlCreateFilterGraph},
    {&CLSID_SystemClock, PlCreateSystemClock},
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CPlClassFactory final : public IClassFactory {
 public:
  explicit CPlClassFactory(PL_CREATE_OBJECT create) : m_create(create) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_nRefs); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&m_nRefs);
    if (n == 0) delete this;
    return (ULONG)n;
  }
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return m_create(pUnkOuter, riid, ppv);
  }
  // Built-in classes live in the process image; there is nothing to keep loaded.
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  PL_CREATE_OBJECT m_create;
  LONG volatile m_nRefs = 0;
};
#pragma GCC diagnostic pop

}  // namespace

const PlBuiltinClass* PlFindBuiltinClass(REFCLSID rclsid) {
  for (const PlBuiltinClass& row : kBuiltinClasses)
    if (row.clsid != nullptr && *row.clsid == rclsid) return &row;
  return nullptr;
}

HRESULT PlCreateClassFactory(PL_CREATE_OBJECT create, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  CPlClassFactory* factory = new (std::nothrow) CPlClassFactory(create);
  if (factory == nullptr) return E_OUTOFMEMORY;
  factory->AddRef();
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

// In-process servers are found through the registry, which this layer does not hold yet.
HRESULT PlGetInprocClassObject(REFCLSID, REFIID, void** ppv) {
  if (ppv != nullptr) *ppv = nullptr;
  return REGDB_E_CLASSNOTREG;
}

void PlFreeUnusedInprocServers() {}
