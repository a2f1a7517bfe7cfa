#include "tests/support/settings_test_util.h"

#include <algorithm>
#include <cstdio>

namespace lvp_test {

ScratchFolder::ScratchFolder(const char* tag) {
  static int serial = 0;
  char name[96];
  std::snprintf(name, sizeof(name), "lvp-%s-%u-%d", tag, static_cast<unsigned>(GetCurrentProcessId()), ++serial);
  m_folder = name;
  CreateDirectoryA(m_folder.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() {
  for (auto it = m_tracked.rbegin(); it != m_tracked.rend(); ++it) {
    if (!DeleteFileA(it->c_str())) RemoveDirectoryA(it->c_str());
  }
  RemoveDirectoryA(m_folder.c_str());
}

AnsiBstr::AnsiBstr(const std::string& text) {
  const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  m_b = SysAllocStringLen(nullptr, static_cast<UINT>(units > 0 ? units : 0));
  if (m_b != nullptr && units > 0) {
    MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), m_b, units);
  }
}

ScratchKey::ScratchKey(const char* tag) {
  static int serial = 0;
  char name[128];
  std::snprintf(name, sizeof(name), "Software\\LvpTests\\%s-%u-%d", tag, static_cast<unsigned>(GetCurrentProcessId()),
                ++serial);
  m_path = name;
}

ScratchKey::~ScratchKey() {
  RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, m_path.c_str());
}

bool ScratchKey::Exists() const {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool ScratchKey::Value(const char* name, DWORD* type, std::vector<BYTE>* bytes) const {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  LONG status = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    bytes->assign(size, 0);
    status = RegQueryValueExA(key, name, nullptr, type, bytes->data(), &size);
    bytes->resize(size);
  }
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool ScratchKey::HasValue(const char* name) const {
  DWORD type = 0;
  std::vector<BYTE> bytes;
  return Value(name, &type, &bytes);
}

bool ScratchKey::SetValue(const char* name, DWORD type, const void* data, DWORD size) const {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LONG status = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<BYTE> ReadFileBytes(const std::string& path) {
  std::vector<BYTE> bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  BYTE chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.insert(bytes.end(), chunk, chunk + read);
  CloseHandle(file);
  return bytes;
}

bool WriteFileBytes(const std::string& path, const void* data, size_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = size == 0 || WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  return ok && written == size;
}

IStream* StreamOf(const std::vector<BYTE>& bytes) {
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
  ULONG written = 0;
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

std::vector<BYTE> StreamBytes(IStream* stream) {
  STATSTG stat;
  stream->Stat(&stat, STATFLAG_NONAME);
  std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
  HGLOBAL block = nullptr;
  if (bytes.empty() || FAILED(GetHGlobalFromStream(stream, &block))) return bytes;
  const BYTE* data = static_cast<const BYTE*>(GlobalLock(block));
  if (data != nullptr) std::copy(data, data + bytes.size(), bytes.begin());
  GlobalUnlock(block);
  return bytes;
}

ULONGLONG StreamPosition(IStream* stream) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER position;
  position.QuadPart = 0;
  stream->Seek(zero, STREAM_SEEK_CUR, &position);
  return position.QuadPart;
}

std::vector<OLECHAR> WidePath(const std::string& path) {
  std::vector<OLECHAR> wide;
  for (char c : path) wide.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(c)));
  wide.push_back(0);
  return wide;
}

}  // namespace lvp_test
