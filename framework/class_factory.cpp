#include "framework/class_factory.h"

#include <new>

std::atomic<LONG> CClassFactory::m_cLocked{0};

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate)
    : CBaseObject(NAME("Class Factory")), m_pTemplate(pTemplate) {}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef() { return static_cast<ULONG>(++m_cRef); }

STDMETHODIMP_(ULONG) CClassFactory::Release() {
  LONG remaining = --m_cRef;
  if (remaining == 0) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(remaining);
}

STDMETHODIMP CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  *ppv = nullptr;
  // An aggregating creator may only ask for the inner unknown.
  if (pUnkOuter != nullptr && !IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;

  HRESULT hr = S_OK;
  CUnknown* pObj = m_pTemplate->CreateInstance(pUnkOuter, &hr);
  if (pObj == nullptr) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete pObj;
    return hr;
  }
  // The bracketing references make a failed query destroy the new object.
  pObj->NonDelegatingAddRef();
  hr = pObj->NonDelegatingQueryInterface(riid, ppv);
  pObj->NonDelegatingRelease();
  return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    ++m_cLocked;
  } else {
    --m_cLocked;
  }
  return S_OK;
}

HRESULT CClassFactory::GetClassObject(const CFactoryTemplate* pTemplates, int cTemplates, REFCLSID rclsid,
                                      REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
  for (int i = 0; i < cTemplates; ++i) {
    if (!pTemplates[i].IsClassID(rclsid)) continue;
    auto* pFactory = new (std::nothrow) CClassFactory(&pTemplates[i]);
    if (pFactory == nullptr) return E_OUTOFMEMORY;
    pFactory->AddRef();
    *ppv = static_cast<IClassFactory*>(pFactory);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CClassFactory::CanUnloadNow() {
  return (IsLocked() || CBaseObject::ObjectsActive() != 0) ? S_FALSE : S_OK;
}
