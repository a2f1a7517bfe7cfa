#include "filter/interface_stubs.h"

// ---- CXMMCommonStub ----------------------------------------------------------------------------

CXMMCommonStub::CXMMCommonStub(LPCWSTR pszRegistryKey, HRESULT* phr) {
  if (pszRegistryKey == nullptr) return;
  m_bstrRegistryKey = SysAllocString(pszRegistryKey);
  if (m_bstrRegistryKey == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
}

CXMMCommonStub::~CXMMCommonStub() { SysFreeString(m_bstrRegistryKey); }

// The dispatch side of the stand-in: no type information yet.
#define LVP_DISPATCH_STUBS(Class)                                                                   \
  STDMETHODIMP Class::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }                                  \
  STDMETHODIMP Class::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }                     \
  STDMETHODIMP Class::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }    \
  STDMETHODIMP Class::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { \
    return E_NOTIMPL;                                                                                \
  }

LVP_DISPATCH_STUBS(CXMMCommonStub)

STDMETHODIMP CXMMCommonStub::GetFilterName(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::SaveSettingsToFile(BSTR) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::LoadSettingsFromFile(BSTR) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::LoadSettingsFromRegistry() { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::SaveSettingsToRegistry() { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::LoadSettingsFromBuffer(BYTE*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::SaveSettingsToBuffer(BYTE*, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::GetGraphState(LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::GetInputPinCount(LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::GetOutputPinCount(LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::GetInputPinName(LONG, BSTR*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::GetOutputPinName(LONG, BSTR*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::IsInputPinConnected(LONG, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::IsOutputPinConnected(LONG, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::GetInputPinCode(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::GetOutputPinCode(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::GetInputWidth(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::GetInputHeight(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::GetOutputWidth(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::GetOutputHeight(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::GetInputBitCount(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::GetOutputBitCount(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::Reserved1(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::Reserved2(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::Reserved3(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::Reserved4(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::Reserved5(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::Reserved6(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::Reserved7(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::Reserved8(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXMMCommonStub::Reserved9(LONG, LONG*) { return E_NOTIMPL; }

HRESULT CXMMCommonStub::Serialize(XRCommon::CXRArchive&) { return E_NOTIMPL; }
