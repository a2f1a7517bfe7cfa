// Feeds arbitrary bytes to the binary settings format: LoadFromStream and LoadFromBuffer into the
// sample object with real settings, then saves what was loaded. Strings must stay within their
// storage and end with a zero there; the buffer form gets a block of the size it trusts the caller
// for, holding the bytes, so any read beyond it is a sanitizer report.
#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "settings/persistence.h"
#include "tests/support/settings_sample.h"

namespace {

using lvp_test::CSettingsSample;

const unsigned kStreamFields = lvp_test::kSampleAll & ~lvp_test::kSampleBstr;

void CheckStrings(const CSettingsSample& s) {
  if (std::memchr(s.m_szText, 0, sizeof(s.m_szText)) == nullptr ||
      std::memchr(s.m_szEmpty, 0, sizeof(s.m_szEmpty)) == nullptr ||
      std::memchr(s.m_szNonAscii, 0, sizeof(s.m_szNonAscii)) == nullptr)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XRCommon::CXRPersistenceImpl engine;

  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return 0;
  ULONG written = 0;
  if (size > 0) stream->Write(data, static_cast<ULONG>(size), &written);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  CSettingsSample fromStream(kStreamFields);
  fromStream.Fill();
  engine.LoadFromStream(stream, &fromStream);
  stream->Release();
  CheckStrings(fromStream);
  // Whatever was loaded saves again, into exactly the size the engine reports.
  const ULONGLONG length = engine.GetSerializedSize(&fromStream);
  std::vector<BYTE> saved(static_cast<size_t>(length));
  if (length > 0 && engine.SaveToBuffer(saved.data(), &fromStream) != S_OK) std::abort();

  CSettingsSample fromBuffer(kStreamFields);
  fromBuffer.Fill();
  const size_t trusted = static_cast<size_t>(engine.GetSerializedSize(&fromBuffer));
  BYTE* block = static_cast<BYTE*>(std::malloc(trusted > 0 ? trusted : 1));
  if (block == nullptr) return 0;
  std::memset(block, 0, trusted);
  std::memcpy(block, data, size < trusted ? size : trusted);
  engine.LoadFromBuffer(block, &fromBuffer);
  std::free(block);
  CheckStrings(fromBuffer);
  return 0;
}
