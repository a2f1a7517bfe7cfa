// Stand-in for a base of the filter that lives elsewhere: the common multimedia interface
// implementation (IXMMCommon, IXMMCommon1 and the settings contract IXRSerializable). Until it
// lands every method answers E_NOTIMPL and touches nothing; the stand-in is one base class, so
// replacing it is a one-line change in CLiveVideoProcessor's base list.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include "framework/com_base.h"
#include "framework/product_interfaces.h"
#include "settings/archive.h"

// IDispatch without type information.
#define LVP_DISPATCH_STUB_METHODS                                                                                \
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;                                                        \
  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;                               \
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override; \
  STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,        \
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

LVP_BEGIN_COM_CLASSES

// Takes the same construction argument as the common implementation: the per-user settings key.
class CXMMCommonStub : public IXMMCommon, public XRCommon::IXRSerializable {
 public:
  // The key is copied; without memory for the copy *phr becomes E_OUTOFMEMORY.
  CXMMCommonStub(LPCWSTR pszRegistryKey, HRESULT* phr);
  virtual ~CXMMCommonStub();
  CXMMCommonStub(const CXMMCommonStub&) = delete;
  CXMMCommonStub& operator=(const CXMMCommonStub&) = delete;

  LVP_DISPATCH_STUB_METHODS
  // IXMMCommon1
  STDMETHODIMP GetFilterName(BSTR* pbstrName) override;
  STDMETHODIMP SaveSettingsToFile(BSTR bstrFileName) override;
  STDMETHODIMP LoadSettingsFromFile(BSTR bstrFileName) override;
  STDMETHODIMP LoadSettingsFromRegistry() override;
  STDMETHODIMP SaveSettingsToRegistry() override;
  STDMETHODIMP LoadSettingsFromBuffer(BYTE* pBuffer) override;
  STDMETHODIMP SaveSettingsToBuffer(BYTE* pBuffer, LONG* pnSize) override;
  STDMETHODIMP GetGraphState(LONG* pnState) override;
  STDMETHODIMP GetInputPinCount(LONG* pnCount) override;
  STDMETHODIMP GetOutputPinCount(LONG* pnCount) override;
  STDMETHODIMP GetInputPinName(LONG nIndex, BSTR* pbstrName) override;
  STDMETHODIMP GetOutputPinName(LONG nIndex, BSTR* pbstrName) override;
  STDMETHODIMP IsInputPinConnected(LONG nIndex, VARIANT_BOOL* pbConnected) override;
  STDMETHODIMP IsOutputPinConnected(LONG nIndex, VARIANT_BOOL* pbConnected) override;
  STDMETHODIMP GetInputPinCode(LONG nIndex, LONG* pnCode) override;
  STDMETHODIMP GetOutputPinCode(LONG nIndex, LONG* pnCode) override;
  STDMETHODIMP GetInputWidth(LONG nIndex, LONG* pnWidth) override;
  STDMETHODIMP GetInputHeight(LONG nIndex, LONG* pnHeight) override;
  STDMETHODIMP GetOutputWidth(LONG nIndex, LONG* pnWidth) override;
  STDMETHODIMP GetOutputHeight(LONG nIndex, LONG* pnHeight) override;
  STDMETHODIMP GetInputBitCount(LONG nIndex, LONG* pnBitCount) override;
  STDMETHODIMP GetOutputBitCount(LONG nIndex, LONG* pnBitCount) override;
  // IXMMCommon
  STDMETHODIMP Reserved1(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved2(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved3(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved4(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved5(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved6(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved7(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved8(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved9(LONG nIndex, LONG* pnValue) override;
  // IXRSerializable: the filter keeps no settings.
  HRESULT Serialize(XRCommon::CXRArchive& archive) override;

 private:
  BSTR m_bstrRegistryKey = nullptr;
};

LVP_END_COM_CLASSES
