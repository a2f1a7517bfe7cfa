// Test modules with their own trace log, and the trace file and shared block they write.
#pragma once
#include <windows.h>
#include <wtypes.h>

#include <string>

#include <gtest/gtest.h>

#include "diag/trace_options.h"
#include "tests/diag/probe/trace_probe.h"

// A loaded test module.
class CProbeModule {
 public:
  CProbeModule() = default;
  ~CProbeModule() { Unload(); }
  CProbeModule(const CProbeModule&) = delete;
  CProbeModule& operator=(const CProbeModule&) = delete;

  // Loads the module; false (with a test failure) when it or its entry is missing.
  bool Load(const char* path);
  // Unloads it: its static objects are destroyed, as at the end of a process.
  void Unload();
  const CTraceProbe* operator->() const { return m_pProbe; }

 private:
  void* m_hModule = nullptr;
  const CTraceProbe* m_pProbe = nullptr;
};

// The layout of the shared block, seen from outside the trace log.
struct CSharedWord {
  void* sink;
  LONG spin;
};

class TraceFileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void RemoveTraceFiles();
  static std::string ReadFile(LPCWSTR path);
  static bool Exists(LPCWSTR path);
  // Polls until the file holds text (the timer writes every 500 ms).
  static bool WaitForText(LPCWSTR path, const std::string& text, DWORD timeoutMs);
  // The shared block of the modules built with that layout number (by default this program's).
  static std::string MappingName(int layout = kTraceLayoutNumber);
  static void WriteFile(LPCWSTR path, const std::string& bytes);

  static const WCHAR* const kTracePath;
  static const WCHAR* const kNestedPath;  // the file inside a folder of the trace file's name
  static const std::string kMark;         // the UTF-8 byte-order mark
};
