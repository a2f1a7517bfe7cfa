#include "settings/stream_persistence.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "settings/text.h"

namespace XRCommon {

namespace {

constexpr DWORD kWideMarker = 0xFFFFFFFFu;

DWORD LoadLittleEndian32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

void StoreLittleEndian32(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

}  // namespace

CXRStreamPersistence::CXRStreamPersistence(IStream* pStream) : m_pStream(pStream) {
  if (m_pStream != nullptr) m_pStream->AddRef();
}

CXRStreamPersistence::~CXRStreamPersistence() {
  if (m_pStream != nullptr) m_pStream->Release();
}

HRESULT CXRStreamPersistence::ReadExactly(void* data, ULONG size) {
  ULONG read = 0;
  const HRESULT hr = m_pStream->Read(data, size, &read);
  if (FAILED(hr)) return hr;
  return read == size ? S_OK : E_FAIL;
}

HRESULT CXRStreamPersistence::ReadValue(void* data, LONG size, const char*, LONG kind, VARTYPE) {
  if (m_pStream == nullptr) return E_POINTER;
  if (kind == XR_VALUE_STRING) {
    try {
      return ReadString(static_cast<char*>(data), size);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  if (size < 0) return E_INVALIDARG;
  if (size > 0 && data == nullptr) return E_POINTER;
  ULONG read = 0;
  return m_pStream->Read(data, static_cast<ULONG>(size), &read);
}

HRESULT CXRStreamPersistence::ReadString(char* data, LONG size) {
  if (data == nullptr || size <= 0) return E_FAIL;
  BYTE word[4];
  HRESULT hr = ReadExactly(word, sizeof(word));
  if (FAILED(hr)) return hr;
  const DWORD marker = LoadLittleEndian32(word);

  if (marker != kWideMarker) {
    const LONG length = static_cast<LONG>(marker);
    if (length < 0 || length >= size) return E_FAIL;
    std::string bytes(static_cast<size_t>(length), '\0');
    if (length > 0 && FAILED(hr = ReadExactly(&bytes[0], static_cast<ULONG>(length)))) return hr;
    return XRCopyString(bytes.data(), bytes.size(), data, size);
  }

  if (FAILED(hr = ReadExactly(word, sizeof(word)))) return hr;
  const DWORD count = LoadLittleEndian32(word);
  if (count >= kMaxWideCount) return E_FAIL;
  // No code page makes less than one byte of two code units, so a count this large cannot fit
  // and is refused before anything is allocated for it.
  if ((static_cast<ULONGLONG>(count) + 1) / 2 >= static_cast<ULONGLONG>(size)) return E_FAIL;
  std::vector<BYTE> bytes(static_cast<size_t>(count) * 2);
  if (count > 0 && FAILED(hr = ReadExactly(bytes.data(), static_cast<ULONG>(bytes.size())))) return hr;
  std::vector<OLECHAR> wide(count);
  for (DWORD i = 0; i < count; ++i)
    wide[i] = static_cast<OLECHAR>(bytes[2 * i] | static_cast<unsigned>(bytes[2 * i + 1]) << 8);
  std::string ansi;
  if (FAILED(hr = XRWideToAnsi(wide.data(), wide.size(), ansi))) return hr;
  return XRCopyString(ansi.data(), ansi.size(), data, size);
}

HRESULT CXRStreamPersistence::WriteValue(const void* data, LONG size, const char*, LONG kind, VARTYPE) {
  if (m_pStream == nullptr) return E_POINTER;
  if (kind == XR_VALUE_STRING) {
    try {
      return WriteString(static_cast<const char*>(data));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  if (size < 0) return E_INVALIDARG;
  if (size > 0 && data == nullptr) return E_POINTER;
  ULONG written = 0;
  return m_pStream->Write(data, static_cast<ULONG>(size), &written);
}

HRESULT CXRStreamPersistence::WriteString(const char* text) {
  std::vector<OLECHAR> wide;
  HRESULT hr = XRAnsiToWide(text, text != nullptr ? std::strlen(text) : 0, wide);
  if (FAILED(hr)) return hr;
  if (wide.size() >= kMaxWideCount) return E_FAIL;
  std::vector<BYTE> bytes(8 + wide.size() * 2);
  StoreLittleEndian32(&bytes[0], kWideMarker);
  StoreLittleEndian32(&bytes[4], static_cast<DWORD>(wide.size()));
  for (size_t i = 0; i < wide.size(); ++i) {
    bytes[8 + 2 * i] = static_cast<BYTE>(wide[i]);
    bytes[9 + 2 * i] = static_cast<BYTE>(wide[i] >> 8);
  }
  // The marker, the count and the characters, each a write of its own as the format's parts.
  ULONG written = 0;
  if (FAILED(hr = m_pStream->Write(&bytes[0], 4, &written))) return hr;
  if (FAILED(hr = m_pStream->Write(&bytes[4], 4, &written))) return hr;
  if (wide.empty()) return S_OK;
  return m_pStream->Write(&bytes[8], static_cast<ULONG>(wide.size() * 2), &written);
}

}  // namespace XRCommon
