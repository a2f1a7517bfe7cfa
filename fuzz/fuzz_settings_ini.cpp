// Feeds arbitrary INI files to the INI backend through the engine (LoadFromIniFile of the sample
// object with real settings) and to the profile functions' lists, then saves two values into the
// same file, which must read back as what was saved. Every value is a file read or rewrite, so
// this target runs far fewer inputs a second than the others.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_settings_files.h"
#include "settings/persistence.h"
#include "tests/support/settings_sample.h"

namespace {

using lvp_test::CSettingsSample;

const unsigned kIniFields = lvp_test::kSampleAll & ~lvp_test::kSampleBlock;
const char kSection[] = "Sample";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzScratchFile("ini");
  if (!FuzzWriteFile(path, data, size)) return 0;
  XRCommon::CXRPersistenceImpl engine;

  CSettingsSample loaded(kIniFields);
  loaded.Fill();
  engine.LoadFromIniFile(path.c_str(), kSection, &loaded);
  if (std::memchr(loaded.m_szText, 0, sizeof(loaded.m_szText)) == nullptr) std::abort();

  // Lists into a small buffer: the count stays within it, and the list ends inside it.
  char names[17];
  std::memset(names, '#', sizeof(names));
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", names, 16, path.c_str());
  if (n > 15 || names[16] != '#') std::abort();
  n = GetPrivateProfileStringA(kSection, nullptr, "", names, 16, path.c_str());
  if (n > 15 || names[16] != '#') std::abort();

  CSettingsSample saved(lvp_test::kSampleStrings);
  saved.Fill();
  if (engine.SaveToIniFile(path.c_str(), kSection, &saved) != S_OK) std::abort();
  CSettingsSample again(lvp_test::kSampleStrings);
  again.Fill();
  again.Scramble();
  if (engine.LoadFromIniFile(path.c_str(), kSection, &again) != S_OK || !again.SameSettings(saved)) std::abort();
  return 0;
}
