// A registry key that grants reading only, for the life of the object: on Windows through its
// access list, natively through the platform's stand-in for one (PlSetKeyReadOnlyForTesting).
#pragma once
#include <windows.h>

#include <string>

namespace lvp_test {

class ReadOnlyKey {
 public:
  // The key must exist; Made() says whether it became read-only.
  ReadOnlyKey(HKEY root, const std::string& key);
  ~ReadOnlyKey();
  ReadOnlyKey(const ReadOnlyKey&) = delete;
  ReadOnlyKey& operator=(const ReadOnlyKey&) = delete;
  bool Made() const { return m_made; }

 private:
#ifdef _WIN32
  bool SetDacl(ACL* acl);
  HKEY m_hKey = nullptr;
  alignas(DWORD) BYTE m_acl[256] = {};
#else
  HKEY m_root = nullptr;
  std::string m_key;
#endif
  bool m_made = false;
};

}  // namespace lvp_test
