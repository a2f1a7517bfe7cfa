#include "filter/interface_stubs.h"

STDMETHODIMP CXMVLiveProcDispatchStub::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP CXMVLiveProcDispatchStub::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP CXMVLiveProcDispatchStub::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP CXMVLiveProcDispatchStub::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}
