#include "settings/text.h"

#include <climits>
#include <cstring>

namespace XRCommon {

HRESULT XRAnsiToWide(const char* text, size_t length, std::vector<OLECHAR>& wide) {
  wide.clear();
  if (length == 0) return S_OK;
  if (text == nullptr || length > INT_MAX) return E_FAIL;
  const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  if (n <= 0) return E_FAIL;
  wide.resize(static_cast<size_t>(n));
  if (MultiByteToWideChar(CP_THREAD_ACP, 0, text, static_cast<int>(length), wide.data(), n) != n) return E_FAIL;
  return S_OK;
}

HRESULT XRWideToAnsi(const OLECHAR* text, size_t length, std::string& ansi) {
  ansi.clear();
  if (length == 0) return S_OK;
  if (text == nullptr || length > INT_MAX) return E_FAIL;
  const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return E_FAIL;
  ansi.resize(static_cast<size_t>(n));
  if (WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(length), &ansi[0], n, nullptr, nullptr) != n)
    return E_FAIL;
  return S_OK;
}

BSTR XRAnsiToBstr(const char* text) {
  std::vector<OLECHAR> wide;
  if (FAILED(XRAnsiToWide(text, text != nullptr ? std::strlen(text) : 0, wide))) return nullptr;
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

HRESULT XRBstrToAnsi(BSTR text, std::string& ansi) { return XRWideToAnsi(text, SysStringLen(text), ansi); }

HRESULT XRCopyString(const char* text, size_t length, void* data, LONG size) {
  if (data == nullptr || size <= 0 || length >= static_cast<size_t>(size)) return E_FAIL;
  if (length > 0) std::memcpy(data, text, length);
  static_cast<char*>(data)[length] = '\0';
  return S_OK;
}

namespace {

// A BSTR is moved whole or not at all.
bool IsSettingSize(LONG size, VARTYPE vt) {
  return vt == VT_BSTR ? size == static_cast<LONG>(sizeof(BSTR)) : size > 0 && size <= 8;
}

bool IsSettingType(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_BOOL: case VT_CY: case VT_DATE: case VT_BSTR:
      return true;
    default:
      return false;
  }
}

}  // namespace

HRESULT XRScalarToText(const void* data, LONG size, VARTYPE vt, std::string& text) {
  text.clear();
  if (data == nullptr || !IsSettingType(vt) || !IsSettingSize(size, vt)) return E_FAIL;
  VARIANT value;
  std::memset(&value, 0, sizeof(value));
  value.vt = vt;
  std::memcpy(&value.llVal, data, static_cast<size_t>(size));
  if (vt == VT_BSTR) return XRBstrToAnsi(value.bstrVal, text);
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeType(&converted, &value, 0, VT_BSTR))) return E_FAIL;
  const HRESULT hr = XRBstrToAnsi(converted.bstrVal, text);
  VariantClear(&converted);
  return hr;
}

HRESULT XRTextToScalar(const std::string& text, void* data, LONG size, VARTYPE vt) {
  if (data == nullptr || !IsSettingType(vt) || !IsSettingSize(size, vt)) return E_FAIL;
  VARIANT source;
  source.vt = VT_BSTR;
  source.bstrVal = XRAnsiToBstr(text.c_str());
  if (source.bstrVal == nullptr) return E_OUTOFMEMORY;
  VARIANT converted;
  VariantInit(&converted);
  const HRESULT hr = VariantChangeType(&converted, &source, 0, vt);
  VariantClear(&source);
  if (FAILED(hr)) return E_FAIL;
  std::memcpy(data, &converted.llVal, static_cast<size_t>(size));
  // A converted BSTR now belongs to the caller; every other type owns nothing.
  if (vt != VT_BSTR) VariantClear(&converted);
  return S_OK;
}

}  // namespace XRCommon
