// Feeds arbitrary text to the Base64 decoder, into a caller's output of exactly the room it asks
// for (any write beyond is a sanitizer report) and into one byte less (which must be refused with
// nothing written), and checks that the coder's own buffer decodes the same. The input's bytes
// are also encoded, into the own buffer and into a caller's output of the size the coder
// computes, and must decode back to themselves.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "settings/base64.h"

using XRCommon::CXRBase64Encoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x100000) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const LONG count = static_cast<LONG>(size);
  const size_t room = static_cast<size_t>(CXRBase64Encoder::GetDecodedCapacity(count));

  CXRBase64Encoder coder;
  BYTE* exact = static_cast<BYTE*>(std::malloc(room > 0 ? room : 1));
  const LONG decoded = coder.Decode(text, count, exact, static_cast<LONG>(room));
  if (decoded < 0 || static_cast<size_t>(decoded) > room) std::abort();
  if (room > 0) {
    std::vector<BYTE> small(room - 1, 0x5A);
    if (coder.Decode(text, count, small.data(), static_cast<LONG>(room - 1)) != 0) std::abort();
    for (BYTE b : small)
      if (b != 0x5A) std::abort();
  }
  CXRBase64Encoder own;
  if (own.Decode(text, count, nullptr, 0) != decoded) std::abort();
  if (decoded > 0 && std::memcmp(own.GetData(), exact, static_cast<size_t>(decoded)) != 0) std::abort();
  std::free(exact);

  // Encoding: whole, into the own buffer and into exactly the computed room, with either break.
  for (bool crlf : {false, true}) {
    CXRBase64Encoder encoder;
    encoder.SetCrLf(crlf);
    encoder.SetFinalBreak(size % 2 == 1);
    const LONGLONG expected = encoder.GetEncodedSize(count);
    std::vector<char> out(static_cast<size_t>(expected) + 1);
    LONG n = encoder.Encode(data, count, out.data(), static_cast<LONG>(expected));
    const LONG tail = encoder.Finish(out.data() + n, static_cast<LONG>(expected) - n);
    if (tail < 0 || n + tail != expected) std::abort();
    CXRBase64Encoder collector;
    collector.SetCrLf(crlf);
    collector.SetFinalBreak(size % 2 == 1);
    collector.Encode(data, count, nullptr, 0);
    collector.Finish(nullptr, 0);
    if (collector.GetSize() != expected ||
        (expected > 0 && std::memcmp(collector.GetData(), out.data(), static_cast<size_t>(expected)) != 0))
      std::abort();
    std::vector<BYTE> back(static_cast<size_t>(CXRBase64Encoder::GetDecodedCapacity(expected)) + 1);
    CXRBase64Encoder decoder;
    const LONG m = decoder.Decode(out.data(), static_cast<LONG>(expected), back.data(), static_cast<LONG>(back.size()));
    if (m != count || (count > 0 && std::memcmp(back.data(), data, size) != 0)) std::abort();
  }
  return 0;
}
