#include "tests/diag/trace/trace_fixture.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

const WCHAR* const TraceFileTest::kTracePath = OLESTR("c:\\OstrelTrace.txt");
const WCHAR* const TraceFileTest::kNestedPath = OLESTR("c:\\OstrelTrace.txt\\OstrelTrace.txt");
const std::string TraceFileTest::kMark = "\xEF\xBB\xBF";

bool CProbeModule::Load(const char* path) {
#ifdef _WIN32
  HMODULE module = LoadLibraryA(path);
  m_hModule = module;
  void* entry = module != nullptr ? (void*)GetProcAddress(module, TRACE_PROBE_ENTRY) : nullptr;
#else
  m_hModule = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  void* entry = m_hModule != nullptr ? dlsym(m_hModule, TRACE_PROBE_ENTRY) : nullptr;
#endif
  EXPECT_NE(entry, nullptr) << "cannot load " << path;
  if (entry == nullptr) return false;
  m_pProbe = reinterpret_cast<PFN_GET_TRACE_PROBE>(entry)();
  return m_pProbe != nullptr;
}

void CProbeModule::Unload() {
  if (m_hModule == nullptr) return;
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(m_hModule));
#else
  dlclose(m_hModule);
#endif
  m_hModule = nullptr;
  m_pProbe = nullptr;
}

void TraceFileTest::RemoveTraceFiles() {
  DeleteFileW(kNestedPath);
  RemoveDirectoryW(kTracePath);
  DeleteFileW(kTracePath);
}

void TraceFileTest::SetUp() {
  RemoveTraceFiles();
  ASSERT_FALSE(Exists(kTracePath));
}

void TraceFileTest::TearDown() { RemoveTraceFiles(); }

std::string TraceFileTest::ReadFile(LPCWSTR path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string text(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  if (!text.empty()) ::ReadFile(file, &text[0], (DWORD)text.size(), &read, nullptr);
  CloseHandle(file);
  text.resize(read);
  return text;
}

bool TraceFileTest::Exists(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool TraceFileTest::WaitForText(LPCWSTR path, const std::string& text, DWORD timeoutMs) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(20))
    if (ReadFile(path).find(text) != std::string::npos) return true;
  return false;
}

std::string TraceFileTest::MappingName(int layout) {
  char name[64];
  snprintf(name, sizeof(name), "%08X.%d.c:/OstrelTrace.txt", (unsigned)GetCurrentProcessId(), layout);
  return name;
}

void TraceFileTest::WriteFile(LPCWSTR path, const std::string& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
}
