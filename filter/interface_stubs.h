// Stand-in for a base of the filter that lives elsewhere: the type-library dispatch of
// IXMVLiveProc. Until it lands every method answers E_NOTIMPL and touches nothing; the stand-in
// is one base class, so replacing it is a one-line change in CLiveVideoProcessor's base list.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include "framework/com_base.h"
#include "framework/product_interfaces.h"

LVP_BEGIN_COM_CLASSES

// The dispatch half of IXMVLiveProc, which has no members of its own.
class CXMVLiveProcDispatchStub : public IXMVLiveProc {
 public:
  CXMVLiveProcDispatchStub() = default;
  virtual ~CXMVLiveProcDispatchStub() = default;
  CXMVLiveProcDispatchStub(const CXMVLiveProcDispatchStub&) = delete;
  CXMVLiveProcDispatchStub& operator=(const CXMVLiveProcDispatchStub&) = delete;

  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
};

LVP_END_COM_CLASSES
