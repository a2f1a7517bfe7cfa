// The stream backend and the binary settings format. Values follow one another with no header,
// no names and no padding, in the order the object moves them; numbers are little-endian:
//   scalar, binary block: its size bytes as they are in memory;
//   string: FF FF FF FF, the count N of UTF-16 code units (32 bits), then the 2N bytes of the
//   string in UTF-16LE, no terminator. The older string form, read only, is a count L >= 0 of
//   bytes followed by the L bytes of the string in the ANSI code page.
#pragma once
#include <objbase.h>

#include "settings/archive.h"

namespace XRCommon {

class CXRStreamPersistence : public CRefCountImpl<IXRPersistence> {
 public:
  // Wide strings of this many code units or more are refused as corrupt.
  static constexpr DWORD kMaxWideCount = 0x40000000;

  // Holds a reference to the stream while it lives. Values are moved at the stream's current
  // position; names and automation types are ignored.
  explicit CXRStreamPersistence(IStream* pStream);
  ~CXRStreamPersistence() override;

  // Scalars and blocks: size bytes, the stream's result (a short read is not reported). Strings
  // go into storage of size bytes with their terminating zero; one that does not fit, a
  // truncated or negative count, or a string cut short by the end of the stream gives E_FAIL
  // with the storage unchanged.
  HRESULT ReadValue(void* data, LONG size, const char* name, LONG kind, VARTYPE vt) override;
  HRESULT WriteValue(const void* data, LONG size, const char* name, LONG kind, VARTYPE vt) override;

 private:
  HRESULT ReadExactly(void* data, ULONG size);
  HRESULT ReadString(char* data, LONG size);
  HRESULT WriteString(const char* text);

  IStream* m_pStream;
};

}  // namespace XRCommon
