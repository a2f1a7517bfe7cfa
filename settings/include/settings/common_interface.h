// CXDAVCmnImp: the family's common multimedia interface (IXMMCommon with IXMMCommon1), written
// once for every filter. It carries the persistence engine and implements the settings entry
// points over it, with this object's own IXRSerializable as the object that is saved or loaded;
// the filter derives from it and supplies the pin, format and graph answers. Its IDispatch half
// is the type-library dispatch of IXMMCommon; its IUnknown is the filter's.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include "framework/com_base.h"
#include "framework/dispatch.h"
#include "framework/product_interfaces.h"
#include "settings/archive.h"
#include "settings/persistence.h"

LVP_BEGIN_COM_CLASSES

// Defaults: GetFilterName, GetGraphState, the width, height and bit count methods and the nine
// reserved members answer E_NOTIMPL without touching their arguments. The pin counts, names,
// connection flags and codes have no default: every filter gives them.
class CXDAVCmnImp : public CFilterDispatchImpl<IXMMCommon, &IID_IXMMCommon>, public XRCommon::IXRSerializable {
 public:
  // pszRegistryKey: the subkey below HKEY_CURRENT_USER where the filter's settings live (ANSI
  // text of the thread's code page), or null for none. Its copy is the only allocation: without
  // memory for it *phr becomes E_OUTOFMEMORY and nothing stays allocated. Otherwise *phr is
  // left as it is.
  CXDAVCmnImp(LPCSTR pszRegistryKey, HRESULT* phr);
  ~CXDAVCmnImp() override;

  // IXMMCommon1, the settings entry points. Files are always written as XML titled with the
  // filter's name; a file that loads as an XML document is read as XML, any other as an INI
  // file whose section is the filter's name. A failure of GetFilterName or GetRegistryKeyName is
  // returned, and the engine's and Serialize's results are passed on (persistence.h).
  STDMETHODIMP SaveSettingsToFile(BSTR bstrFileName) override;
  STDMETHODIMP LoadSettingsFromFile(BSTR bstrFileName) override;
  STDMETHODIMP LoadSettingsFromRegistry() override;
  STDMETHODIMP SaveSettingsToRegistry() override;
  // The block must hold the settings' serialized size, as SaveSettingsToBuffer reports it: the
  // interface carries no length to check it against.
  STDMETHODIMP LoadSettingsFromBuffer(BYTE* pBuffer) override;
  // With pnSize, the size (low 32 bits) is stored first; with pBuffer, the settings are written
  // to it. With neither, E_INVALIDARG.
  STDMETHODIMP SaveSettingsToBuffer(BYTE* pBuffer, LONG* pnSize) override;

  // IXMMCommon1, the filter's answers.
  STDMETHODIMP GetFilterName(BSTR* pbstrName) override;
  STDMETHODIMP GetGraphState(LONG* pnState) override;
  STDMETHODIMP GetInputWidth(LONG nIndex, LONG* pnWidth) override;
  STDMETHODIMP GetInputHeight(LONG nIndex, LONG* pnHeight) override;
  STDMETHODIMP GetOutputWidth(LONG nIndex, LONG* pnWidth) override;
  STDMETHODIMP GetOutputHeight(LONG nIndex, LONG* pnHeight) override;
  STDMETHODIMP GetInputBitCount(LONG nIndex, LONG* pnBitCount) override;
  STDMETHODIMP GetOutputBitCount(LONG nIndex, LONG* pnBitCount) override;

  // IXMMCommon: slots kept for later members.
  STDMETHODIMP Reserved1(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved2(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved3(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved4(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved5(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved6(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved7(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved8(LONG nIndex, LONG* pnValue) override;
  STDMETHODIMP Reserved9(LONG nIndex, LONG* pnValue) override;

  // IXRSerializable: a filter without settings keeps this E_NOTIMPL, and then every settings
  // entry point reports E_NOTIMPL and stores nothing.
  HRESULT Serialize(XRCommon::CXRArchive& archive) override;

  // A new copy of the settings key; E_NOTIMPL when the object has none.
  virtual HRESULT GetRegistryKeyName(BSTR* pbstrKey);

 protected:
  // The engine, for a filter's own entry points over the same settings (IPersistStream).
  XRCommon::CXRPersistenceImpl& Persistence() { return m_Persistence; }

 private:
  XRCommon::IXRSerializable* Settings() { return this; }
  // The settings key's values, read (bSave false) or written.
  HRESULT MoveRegistrySettings(bool bSave);

  XRCommon::CXRPersistenceImpl m_Persistence;
  BSTR m_bstrRegistryKey = nullptr;
};

LVP_END_COM_CLASSES
