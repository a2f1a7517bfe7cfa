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

}  // namespace XRCommon
