// The backends that keep settings readable, one entry per setting: values of one registry key,
// or keys of one section of an INI file. Scalars are stored as their text (text.h), strings as
// they are; binary blocks are REG_BINARY values in the registry and are not supported in INI
// files. Construction opens nothing: keys and files are touched by the first value moved.
#pragma once
#include <windows.h>

#include <string>

#include "settings/archive.h"

namespace XRCommon {

// Values below root\subkey: scalars and strings as REG_SZ (the stored length counts the
// terminating zero), blocks as REG_BINARY. Every value operation opens the key, creating it if
// needed (a read of a key that does not exist leaves it created and empty), and closes it. A
// missing value, a value of another type, a block of another length, a string that does not fit
// the caller's storage and every registry failure give E_FAIL.
class CXRRegReadablePersistence : public CRefCountImpl<IXRPersistence> {
 public:
  CXRRegReadablePersistence(HKEY hRoot, const char* pszSubKey);

  HRESULT ReadValue(void* data, LONG size, const char* name, LONG kind, VARTYPE vt) override;
  HRESULT WriteValue(const void* data, LONG size, const char* name, LONG kind, VARTYPE vt) override;

 private:
  HKEY m_hRoot;
  std::string m_strSubKey;
};

// Keys of one section: the first value written erases the whole section, so that a save leaves
// exactly its own values; reading never erases. Values are read into a 260-byte buffer, so texts
// longer than 259 characters arrive cut to 259. A missing key and an empty value look the same:
// both read as an empty string, and fail with E_FAIL for a scalar. Blocks give E_NOTIMPL; other
// failures E_FAIL.
class CXRIniFilePersistence : public CRefCountImpl<IXRPersistence> {
 public:
  static constexpr DWORD kValueBuffer = 260;

  CXRIniFilePersistence(const char* pszFile, const char* pszSection);

  HRESULT ReadValue(void* data, LONG size, const char* name, LONG kind, VARTYPE vt) override;
  HRESULT WriteValue(const void* data, LONG size, const char* name, LONG kind, VARTYPE vt) override;

 private:
  std::string m_strFile;
  std::string m_strSection;
  bool m_bFirstWrite = true;
};

}  // namespace XRCommon
