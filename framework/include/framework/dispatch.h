// The IDispatch half of a dual interface, served from the type information that the module's own
// type library holds for the interface.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <atomic>

#include "framework/com_base.h"

// Looks an interface up in the type library of the base classes' module (g_hInst; the program's
// own file when no DLL entry step ran). A module path that cannot be read gives the system's
// error code; a library that cannot be loaded, LoadTypeLib's code; an interface it does not
// describe, GetTypeInfoOfGuid's code.
struct CModuleTypeLibrary {
  static HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTypeInfo);
};

LVP_BEGIN_COM_CLASSES

// I is the dual interface and piid its identifier; the IUnknown methods come from the object
// that derives from this. The type information is looked up on first use and kept until the
// object is destroyed. No lock: two threads that both find the cache empty both look it up, the
// first to store its answer wins, and the other releases its own.
template <class I, const IID* piid, class TypeLibrary = CModuleTypeLibrary>
class CFilterDispatchImpl : public I {
 public:
  CFilterDispatchImpl() = default;
  CFilterDispatchImpl(const CFilterDispatchImpl&) = delete;
  CFilterDispatchImpl& operator=(const CFilterDispatchImpl&) = delete;

  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
    CheckPointer(pctinfo, E_POINTER);
    *pctinfo = 1;
    return S_OK;
  }

  // The locale is not used: one type information serves every locale.
  STDMETHODIMP GetTypeInfo(UINT itinfo, LCID, ITypeInfo** pptinfo) override {
    CheckPointer(pptinfo, E_POINTER);
    *pptinfo = nullptr;
    if (itinfo != 0) return TYPE_E_ELEMENTNOTFOUND;
    ITypeInfo* pTypeInfo = m_pTypeInfo.load(std::memory_order_acquire);
    if (pTypeInfo == nullptr) {
      ITypeInfo* pFound = nullptr;
      const HRESULT hr = TypeLibrary::GetTypeInfoOfGuid(*piid, &pFound);
      if (FAILED(hr)) return hr;
      if (pFound == nullptr) return E_UNEXPECTED;
      ITypeInfo* pCached = nullptr;
      if (m_pTypeInfo.compare_exchange_strong(pCached, pFound, std::memory_order_acq_rel)) {
        pTypeInfo = pFound;
      } else {
        pFound->Release();
        pTypeInfo = pCached;
      }
    }
    pTypeInfo->AddRef();
    *pptinfo = pTypeInfo;
    return S_OK;
  }

  // The interface identifier argument is reserved and not checked.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override {
    ITypeInfo* pTypeInfo = nullptr;
    HRESULT hr = GetTypeInfo(0, lcid, &pTypeInfo);
    if (FAILED(hr)) return hr;
    hr = pTypeInfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
    pTypeInfo->Release();
    return hr;
  }

  STDMETHODIMP Invoke(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                      VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* pTypeInfo = nullptr;
    HRESULT hr = GetTypeInfo(0, lcid, &pTypeInfo);
    if (FAILED(hr)) return hr;
    hr = pTypeInfo->Invoke(static_cast<I*>(this), dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo,
                           puArgErr);
    pTypeInfo->Release();
    return hr;
  }

  virtual ~CFilterDispatchImpl() {
    if (ITypeInfo* pTypeInfo = m_pTypeInfo.exchange(nullptr)) pTypeInfo->Release();
  }

 private:
  std::atomic<ITypeInfo*> m_pTypeInfo{nullptr};
};

LVP_END_COM_CLASSES
