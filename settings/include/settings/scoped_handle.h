// A system handle owned by one scope: closed on every path out of it.
#pragma once
#include <windows.h>

namespace XRCommon {

template <class Handle, class Traits>
class CXRScopedHandle {
 public:
  explicit CXRScopedHandle(Handle h = Traits::Invalid()) : m_h(h) {}
  ~CXRScopedHandle() {
    if (m_h != Traits::Invalid()) Traits::Close(m_h);
  }
  CXRScopedHandle(const CXRScopedHandle&) = delete;
  CXRScopedHandle& operator=(const CXRScopedHandle&) = delete;
  Handle Get() const { return m_h; }
  bool IsValid() const { return m_h != Traits::Invalid(); }
  Handle* Receive() { return &m_h; }

 private:
  Handle m_h;
};

struct CXRFileTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
typedef CXRScopedHandle<HANDLE, CXRFileTraits> CXRFileHandle;

struct CXRRegKeyTraits {
  static HKEY Invalid() { return nullptr; }
  static void Close(HKEY h) { RegCloseKey(h); }
};
typedef CXRScopedHandle<HKEY, CXRRegKeyTraits> CXRRegKey;

// The key below root, opened with full access and created if needed; invalid when that fails.
inline bool XRCreateKey(HKEY hRoot, const char* pszSubKey, CXRRegKey& key) {
  return RegCreateKeyExA(hRoot, pszSubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Receive(), nullptr) ==
         ERROR_SUCCESS;
}

}  // namespace XRCommon
