#include "settings/common_interface.h"

#include <new>
#include <string>

#include "settings/com_ptr.h"
#include "settings/text.h"
#include "settings/xml_persistence.h"

using XRCommon::CXRBstr;

namespace {

// A BSTR of ANSI text of the thread's code page, made with no allocation but the BSTR's own.
// Null when memory runs out (or when the text does not convert, which a fixed key never does).
BSTR NewBstrOfAnsi(LPCSTR text) {
  const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  BSTR copy = SysAllocStringLen(nullptr, static_cast<UINT>(units - 1));
  if (copy == nullptr) return nullptr;
  if (MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, copy, units) != units) {
    SysFreeString(copy);
    return nullptr;
  }
  return copy;
}

}  // namespace

CXDAVCmnImp::CXDAVCmnImp(LPCSTR pszRegistryKey, HRESULT* phr) {
  if (pszRegistryKey == nullptr) return;
  m_bstrRegistryKey = NewBstrOfAnsi(pszRegistryKey);
  if (m_bstrRegistryKey == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
}

CXDAVCmnImp::~CXDAVCmnImp() {
  SysFreeString(m_bstrRegistryKey);
  m_bstrRegistryKey = nullptr;
}

HRESULT CXDAVCmnImp::GetRegistryKeyName(BSTR* pbstrKey) {
  if (m_bstrRegistryKey == nullptr) return E_NOTIMPL;
  CheckPointer(pbstrKey, E_POINTER);
  *pbstrKey = SysAllocStringLen(m_bstrRegistryKey, SysStringLen(m_bstrRegistryKey));
  return *pbstrKey != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CXDAVCmnImp::Serialize(XRCommon::CXRArchive&) { return E_NOTIMPL; }

// ---- Settings ----------------------------------------------------------------------------------

STDMETHODIMP CXDAVCmnImp::SaveSettingsToFile(BSTR bstrFileName) {
  CXRBstr name;
  HRESULT hr = GetFilterName(name.Receive());
  if (FAILED(hr)) return hr;
  return XRCommon::XRNoThrow([&] {
    std::string file, title;
    HRESULT hrText = XRCommon::XRBstrToAnsi(bstrFileName, file);
    if (SUCCEEDED(hrText)) hrText = XRCommon::XRBstrToAnsi(name.Get(), title);
    if (FAILED(hrText)) return hrText;
    return m_Persistence.SaveToXmlFile(file.c_str(), title.c_str(), Settings());
  });
}

STDMETHODIMP CXDAVCmnImp::LoadSettingsFromFile(BSTR bstrFileName) {
  return XRCommon::XRNoThrow([&] {
    std::string file;
    HRESULT hr = XRCommon::XRBstrToAnsi(bstrFileName, file);
    if (FAILED(hr)) return hr;
    // The probe's document goes as soon as it has answered.
    const bool bXml = XRCommon::CXRXMLFilePersistence::IsXmlFile(file.c_str());
    CXRBstr name;
    hr = GetFilterName(name.Receive());
    if (FAILED(hr)) return hr;
    std::string title;
    hr = XRCommon::XRBstrToAnsi(name.Get(), title);
    if (FAILED(hr)) return hr;
    return bXml ? m_Persistence.LoadFromXmlFile(file.c_str(), title.c_str(), Settings())
                : m_Persistence.LoadFromIniFile(file.c_str(), title.c_str(), Settings());
  });
}

HRESULT CXDAVCmnImp::MoveRegistrySettings(bool bSave) {
  CXRBstr key;
  HRESULT hr = GetRegistryKeyName(key.Receive());
  if (FAILED(hr)) return hr;
  return XRCommon::XRNoThrow([&] {
    std::string subKey;
    const HRESULT hrText = XRCommon::XRBstrToAnsi(key.Get(), subKey);
    if (FAILED(hrText)) return hrText;
    return bSave ? m_Persistence.SaveToRegistryKey(HKEY_CURRENT_USER, subKey.c_str(), Settings())
                 : m_Persistence.LoadFromRegistryKey(HKEY_CURRENT_USER, subKey.c_str(), Settings());
  });
}

STDMETHODIMP CXDAVCmnImp::LoadSettingsFromRegistry() { return MoveRegistrySettings(false); }
STDMETHODIMP CXDAVCmnImp::SaveSettingsToRegistry() { return MoveRegistrySettings(true); }

STDMETHODIMP CXDAVCmnImp::LoadSettingsFromBuffer(BYTE* pBuffer) {
  return m_Persistence.LoadFromBuffer(pBuffer, Settings());
}

STDMETHODIMP CXDAVCmnImp::SaveSettingsToBuffer(BYTE* pBuffer, LONG* pnSize) {
  if (pnSize != nullptr) {
    *pnSize = static_cast<LONG>(static_cast<ULONG>(m_Persistence.GetSerializedSize(Settings())));
  }
  if (pBuffer != nullptr) return m_Persistence.SaveToBuffer(pBuffer, Settings());
  return pnSize != nullptr ? S_OK : E_INVALIDARG;
}

// ---- Defaults a filter may replace -------------------------------------------------------------

STDMETHODIMP CXDAVCmnImp::GetFilterName(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::GetGraphState(LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::GetInputWidth(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::GetInputHeight(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::GetOutputWidth(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::GetOutputHeight(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::GetInputBitCount(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::GetOutputBitCount(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::Reserved1(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::Reserved2(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::Reserved3(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::Reserved4(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::Reserved5(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::Reserved6(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::Reserved7(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::Reserved8(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP CXDAVCmnImp::Reserved9(LONG, LONG*) { return E_NOTIMPL; }
