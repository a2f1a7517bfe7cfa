// Scratch storage for tests that touch files and the registry (the settings tests and the filter's
// common interface): a scratch folder and key, files as bytes, memory streams.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <vector>

namespace lvp_test {

// COM on the test's thread for the scope (the XML backend creates its DOM through COM).
class ComScope {
 public:
  ComScope() : m_hr(CoInitialize(nullptr)) {}
  ~ComScope() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT m_hr;
};

// A folder of its own for each test, relative to the working folder, so that both targets use
// the same path text. Removed with what the test left in it (one level of sub-folders).
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* tag);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // "folder\name"
  std::string Path(const std::string& name) const { return m_folder + "\\" + name; }
  const std::string& Folder() const { return m_folder; }
  // Remembers a file or folder to remove at the end.
  void Track(const std::string& path) { m_tracked.push_back(path); }

 private:
  std::string m_folder;
  std::vector<std::string> m_tracked;
};

// A registry key of its own for each test below HKEY_CURRENT_USER\Software\LvpTests, deleted
// with everything in it at the end. Nothing is created until a test creates it.
class ScratchKey {
 public:
  explicit ScratchKey(const char* tag);
  ~ScratchKey();
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  const std::string& Path() const { return m_path; }
  bool Exists() const;
  bool HasValue(const char* name) const;
  // The value's type and bytes; false when it does not exist.
  bool Value(const char* name, DWORD* type, std::vector<BYTE>* bytes) const;
  bool SetValue(const char* name, DWORD type, const void* data, DWORD size) const;

 private:
  std::string m_path;
};

// A BSTR of ANSI text (the thread's code page), freed at the end of the scope.
class AnsiBstr {
 public:
  explicit AnsiBstr(const std::string& text);
  ~AnsiBstr() { SysFreeString(m_b); }
  AnsiBstr(const AnsiBstr&) = delete;
  AnsiBstr& operator=(const AnsiBstr&) = delete;
  BSTR Get() const { return m_b; }

 private:
  BSTR m_b = nullptr;
};

bool FileExists(const std::string& path);
// The file's bytes; empty when it cannot be read.
std::vector<BYTE> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const void* data, size_t size);
inline bool WriteFileText(const std::string& path, const std::string& text) {
  return WriteFileBytes(path, text.data(), text.size());
}

// A memory stream holding bytes, positioned at its start.
IStream* StreamOf(const std::vector<BYTE>& bytes);
// All bytes of a memory stream, whatever its position.
std::vector<BYTE> StreamBytes(IStream* stream);
// The stream's current position.
ULONGLONG StreamPosition(IStream* stream);

// UTF-16 text of a literal as a path for the wide-character engine operations.
std::vector<OLECHAR> WidePath(const std::string& path);

}  // namespace lvp_test
