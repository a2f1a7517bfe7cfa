#include "tests/support/read_only_key.h"

namespace lvp_test {

#ifdef _WIN32

ReadOnlyKey::ReadOnlyKey(HKEY root, const std::string& key) {
  if (RegOpenKeyExA(root, key.c_str(), 0, READ_CONTROL | WRITE_DAC, &m_hKey) != ERROR_SUCCESS) {
    m_hKey = nullptr;
    return;
  }
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) return;
  ACL* acl = reinterpret_cast<ACL*>(m_acl);
  m_made = InitializeAcl(acl, sizeof(m_acl), ACL_REVISION) && AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ, everyone) &&
           SetDacl(acl);
  FreeSid(everyone);
}

ReadOnlyKey::~ReadOnlyKey() {
  if (m_hKey == nullptr) return;
  SetDacl(nullptr);  // no access list: everyone may do everything again
  RegCloseKey(m_hKey);
}

bool ReadOnlyKey::SetDacl(ACL* acl) {
  SECURITY_DESCRIPTOR sd;
  return InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) && SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) &&
         RegSetKeySecurity(m_hKey, DACL_SECURITY_INFORMATION, &sd) == ERROR_SUCCESS;
}

#else

ReadOnlyKey::ReadOnlyKey(HKEY root, const std::string& key)
    : m_root(root), m_key(key), m_made(PlSetKeyReadOnlyForTesting(root, key.c_str(), TRUE) == ERROR_SUCCESS) {}

ReadOnlyKey::~ReadOnlyKey() {
  if (m_made) PlSetKeyReadOnlyForTesting(m_root, m_key.c_str(), FALSE);
}

#endif

}  // namespace lvp_test
