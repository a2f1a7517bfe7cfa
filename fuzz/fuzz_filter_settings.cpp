// Feeds arbitrary bytes to the live video processor's own settings block, through
// IPersistStream::Load and through LoadSettingsFromBuffer with a block of exactly the size that
// entry point trusts the caller for. A refused block must leave the configuration as it was; a
// taken one must be a valid configuration that saves back as the same bytes.
#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filter/live_video_processor.h"

namespace {

constexpr size_t kBlockBytes = 28;

LiveVideoOutputConfig Known() {
  LiveVideoOutputConfig c;
  c.format = FMT_YUY2;
  c.width = 320;
  c.height = 240;
  c.rateNum = 25;
  c.rateDen = 1;
  return c;
}

CLiveVideoProcessor* Filter() {
  static CLiveVideoProcessor* filter = [] {
    HRESULT hr = S_OK;
    CUnknown* unknown = CLiveVideoProcessor::CreateInstance(nullptr, &hr);
    if (unknown == nullptr) std::abort();
    unknown->NonDelegatingAddRef();
    return static_cast<CLiveVideoProcessor*>(unknown);
  }();
  return filter;
}

void CheckOutcome(CLiveVideoProcessor* filter, HRESULT hr, const uint8_t* data, size_t size) {
  const LiveVideoOutputConfig now = filter->GetOutputConfig();
  if (FAILED(hr)) {
    if (now != Known()) std::abort();
    return;
  }
  if (size < kBlockBytes || ValidateOutputConfig(&now) != S_OK) std::abort();
  BYTE saved[kBlockBytes];
  if (static_cast<IXMMCommon*>(filter)->SaveSettingsToBuffer(saved, nullptr) != S_OK) std::abort();
  if (std::memcmp(saved, data, kBlockBytes) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CLiveVideoProcessor* filter = Filter();
  const LiveVideoOutputConfig known = Known();

  if (filter->SetOutputConfig(&known) != S_OK) std::abort();
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return 0;
  ULONG written = 0;
  if (size > 0) stream->Write(data, static_cast<ULONG>(size), &written);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  const HRESULT hrStream = static_cast<IPersistStream*>(filter)->Load(stream);
  stream->Release();
  CheckOutcome(filter, hrStream, data, size);

  // The buffer form reads exactly the block's size: any read past it is a sanitizer report.
  if (filter->SetOutputConfig(&known) != S_OK) std::abort();
  BYTE* block = static_cast<BYTE*>(std::malloc(kBlockBytes));
  if (block == nullptr) return 0;
  std::memset(block, 0, kBlockBytes);
  std::memcpy(block, data, size < kBlockBytes ? size : kBlockBytes);
  const HRESULT hrBlock = static_cast<IXMMCommon*>(filter)->LoadSettingsFromBuffer(block);
  // The zero padding of a short input is part of what was loaded.
  std::vector<uint8_t> padded(block, block + kBlockBytes);
  std::free(block);
  CheckOutcome(filter, hrBlock, padded.data(), padded.size());
  return 0;
}
