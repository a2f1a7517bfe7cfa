#include "settings/readable_persistence.h"

#include <cstring>
#include <new>
#include <vector>

#include "settings/scoped_handle.h"
#include "settings/text.h"

namespace XRCommon {

namespace {

// The text a scalar or string write stores; E_FAIL for an empty scalar or an unknown kind.
HRESULT TextToStore(const void* data, LONG size, LONG kind, VARTYPE vt, std::string& text) {
  if (kind == XR_VALUE_SCALAR) {
    if (FAILED(XRScalarToText(data, size, vt, text)) || text.empty()) return E_FAIL;
    return S_OK;
  }
  if (kind == XR_VALUE_STRING) {
    text = data != nullptr ? static_cast<const char*>(data) : "";
    return S_OK;
  }
  return E_FAIL;
}

// Moves read text into the caller's storage by kind; empty text is a failure but for strings.
HRESULT StoreText(const std::string& text, void* data, LONG size, LONG kind, VARTYPE vt) {
  if (text.empty() && kind != XR_VALUE_STRING) return E_FAIL;
  if (kind == XR_VALUE_STRING) return XRCopyString(text.data(), text.size(), data, size);
  if (kind == XR_VALUE_SCALAR) return XRTextToScalar(text, data, size, vt);
  return S_OK;
}

// The value's bytes and type; false when it does not exist or cannot be read.
bool QueryValue(HKEY key, const char* name, DWORD& type, std::vector<BYTE>& bytes) {
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  bytes.resize(size);
  if (RegQueryValueExA(key, name, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) return false;
  bytes.resize(size);
  return true;
}

}  // namespace

CXRRegReadablePersistence::CXRRegReadablePersistence(HKEY hRoot, const char* pszSubKey)
    : m_hRoot(hRoot), m_strSubKey(pszSubKey != nullptr ? pszSubKey : "") {}

HRESULT CXRRegReadablePersistence::WriteValue(const void* data, LONG size, const char* name, LONG kind, VARTYPE vt) {
  if (name == nullptr || size < 0) return E_FAIL;
  return XRNoThrow([&] {
    if (kind == XR_VALUE_BINARY) {
      if (size > 0 && data == nullptr) return E_FAIL;
      CXRRegKey key;
      if (!XRCreateKey(m_hRoot, m_strSubKey.c_str(), key)) return E_FAIL;
      return RegSetValueExA(key.Get(), name, 0, REG_BINARY, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) ==
                     ERROR_SUCCESS
                 ? S_OK
                 : E_FAIL;
    }
    std::string text;
    HRESULT hr = TextToStore(data, size, kind, vt, text);
    if (FAILED(hr)) return hr;
    CXRRegKey key;
    if (!XRCreateKey(m_hRoot, m_strSubKey.c_str(), key)) return E_FAIL;
    return RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
  });
}

HRESULT CXRRegReadablePersistence::ReadValue(void* data, LONG size, const char* name, LONG kind, VARTYPE vt) {
  if (name == nullptr || size < 0) return E_FAIL;
  return XRNoThrow([&] {
    CXRRegKey key;
    if (!XRCreateKey(m_hRoot, m_strSubKey.c_str(), key)) return E_FAIL;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    if (!QueryValue(key.Get(), name, type, bytes)) return E_FAIL;
    if (kind == XR_VALUE_BINARY) {
      if (type != REG_BINARY || bytes.size() != static_cast<size_t>(size) || (size > 0 && data == nullptr))
        return E_FAIL;
      if (size > 0) std::memcpy(data, bytes.data(), bytes.size());
      return S_OK;
    }
    if (type != REG_SZ) return E_FAIL;
    // The stored text ends at its first zero, or at the value's end when it has none.
    size_t length = 0;
    while (length < bytes.size() && bytes[length] != 0) ++length;
    return StoreText(std::string(reinterpret_cast<const char*>(bytes.data()), length), data, size, kind, vt);
  });
}

CXRIniFilePersistence::CXRIniFilePersistence(const char* pszFile, const char* pszSection)
    : m_strFile(pszFile != nullptr ? pszFile : ""), m_strSection(pszSection != nullptr ? pszSection : "") {}

HRESULT CXRIniFilePersistence::WriteValue(const void* data, LONG size, const char* name, LONG kind, VARTYPE vt) {
  // A null name would make the profile write delete the whole section.
  if (name == nullptr) return E_FAIL;
  return XRNoThrow([&] {
    if (m_bFirstWrite) {
      m_bFirstWrite = false;
      if (!WritePrivateProfileStringA(m_strSection.c_str(), nullptr, nullptr, m_strFile.c_str())) return E_FAIL;
    }
    if (kind == XR_VALUE_BINARY) return E_NOTIMPL;
    std::string text;
    const HRESULT hr = TextToStore(data, size, kind, vt, text);
    if (FAILED(hr)) return hr;
    return WritePrivateProfileStringA(m_strSection.c_str(), name, text.c_str(), m_strFile.c_str()) ? S_OK : E_FAIL;
  });
}

HRESULT CXRIniFilePersistence::ReadValue(void* data, LONG size, const char* name, LONG kind, VARTYPE vt) {
  // A null name would read the section's key list.
  if (name == nullptr) return E_FAIL;
  return XRNoThrow([&] {
    char buffer[kValueBuffer];
    std::memset(buffer, 0, sizeof(buffer));
    const DWORD n = GetPrivateProfileStringA(m_strSection.c_str(), name, "", buffer, kValueBuffer, m_strFile.c_str());
    if (n == 0 && kind != XR_VALUE_STRING) return E_FAIL;
    if (kind == XR_VALUE_BINARY) return E_NOTIMPL;
    return StoreText(std::string(buffer, n), data, size, kind, vt);
  });
}

}  // namespace XRCommon
