#include "settings/persistence.h"

#include <new>
#include <string>
#include <vector>

#include "settings/com_ptr.h"
#include "settings/readable_persistence.h"
#include "settings/scoped_handle.h"
#include "settings/stream_persistence.h"
#include "settings/text.h"
#include "settings/xml_persistence.h"

namespace XRCommon {

namespace {

constexpr ULONG kFileChunk = 1024;

// Runs one engine operation's body, turning what the body throws into its result.
template <class Body>
HRESULT Guarded(Body&& body) {
  try {
    return body();
  } catch (const CXRHRFailedException& e) {
    return e.GetResult();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT LastErrorResult() {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// A growable stream on a movable global block, freed with the stream.
CXRComPtr<IStream> CreateMemoryStream() {
  CXRComPtr<IStream> stream;
  XRThrowIfFailed(CreateStreamOnHGlobal(nullptr, TRUE, stream.Receive()));
  return stream;
}

HRESULT SeekTo(IStream* stream, DWORD origin, ULONGLONG* pPosition = nullptr) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER position;
  position.QuadPart = 0;
  const HRESULT hr = stream->Seek(zero, origin, &position);
  if (pPosition != nullptr) *pPosition = position.QuadPart;
  return hr;
}

std::string PathToAnsi(LPCWSTR pszPath) {
  size_t length = 0;
  while (pszPath[length] != 0) ++length;
  std::string ansi;
  XRThrowIfFailed(XRWideToAnsi(pszPath, length, ansi));
  return ansi;
}

}  // namespace

HRESULT CXRPersistenceImpl::Run(IXRPersistence* pBackend, LONG nMode, IXRSerializable* pObject) {
  if (pBackend == nullptr) return E_OUTOFMEMORY;
  HRESULT hr;
  {
    CXRArchive archive(pBackend, nMode, &m_nVersion);
    hr = pObject->Serialize(archive);
  }
  return FAILED(hr) ? hr : S_OK;
}

// The object's settings in a memory stream, rewound to its start.
static CXRComPtr<IStream> SerializedStream(CXRPersistenceImpl& engine, IXRSerializable* pObject) {
  CXRComPtr<IStream> stream = CreateMemoryStream();
  XRThrowIfFailed(engine.SaveToStream(stream.Get(), pObject));
  XRThrowIfFailed(SeekTo(stream.Get(), STREAM_SEEK_SET));
  return stream;
}

HRESULT CXRPersistenceImpl::SaveToStream(IStream* pStream, IXRSerializable* pObject) {
  if (pStream == nullptr || pObject == nullptr) return E_POINTER;
  return Guarded([&] { return Run(new (std::nothrow) CXRStreamPersistence(pStream), XR_MODE_STORING, pObject); });
}

HRESULT CXRPersistenceImpl::LoadFromStream(IStream* pStream, IXRSerializable* pObject) {
  if (pStream == nullptr || pObject == nullptr) return E_POINTER;
  return Guarded([&] { return Run(new (std::nothrow) CXRStreamPersistence(pStream), XR_MODE_LOADING, pObject); });
}

ULONGLONG CXRPersistenceImpl::GetSerializedSize(IXRSerializable* pObject) {
  if (pObject == nullptr) return 0;
  ULONGLONG size = 0;
  const HRESULT hr = Guarded([&] {
    CXRComPtr<IStream> stream = SerializedStream(*this, pObject);
    return SeekTo(stream.Get(), STREAM_SEEK_END, &size);
  });
  return SUCCEEDED(hr) ? size : 0;
}

HRESULT CXRPersistenceImpl::SaveToFile(LPCWSTR pszPath, IXRSerializable* pObject) {
  if (pszPath == nullptr || pObject == nullptr) return E_POINTER;
  return Guarded([&] {
    const std::string path = PathToAnsi(pszPath);
    CXRFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return LastErrorResult();
    CXRComPtr<IStream> stream = SerializedStream(*this, pObject);
    BYTE chunk[kFileChunk];
    for (;;) {
      ULONG read = 0;
      if (FAILED(stream->Read(chunk, kFileChunk, &read)) || read == 0) break;
      DWORD written = 0;
      if (!WriteFile(file.Get(), chunk, read, &written, nullptr)) return LastErrorResult();
      if (written != read) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
    return S_OK;
  });
}

HRESULT CXRPersistenceImpl::LoadFromFile(LPCWSTR pszPath, IXRSerializable* pObject) {
  if (pszPath == nullptr || pObject == nullptr) return E_POINTER;
  return Guarded([&] {
    const std::string path = PathToAnsi(pszPath);
    CXRFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return LastErrorResult();
    CXRComPtr<IStream> stream = CreateMemoryStream();
    BYTE chunk[kFileChunk];
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file.Get(), chunk, kFileChunk, &read, nullptr) || read == 0) break;
      ULONG written = 0;
      XRThrowIfFailed(stream->Write(chunk, read, &written));
    }
    XRThrowIfFailed(SeekTo(stream.Get(), STREAM_SEEK_SET));
    return LoadFromStream(stream.Get(), pObject);
  });
}

HRESULT CXRPersistenceImpl::LoadFromBuffer(const BYTE* pBytes, IXRSerializable* pObject) {
  if (pObject == nullptr) return E_POINTER;
  return Guarded([&] {
    CXRComPtr<IStream> stream = CreateMemoryStream();
    const ULONGLONG size = GetSerializedSize(pObject);
    if (size > 0xFFFFFFFFu) return E_FAIL;
    if (size > 0) {
      if (pBytes == nullptr) return E_POINTER;
      ULONG written = 0;
      XRThrowIfFailed(stream->Write(pBytes, static_cast<ULONG>(size), &written));
    }
    XRThrowIfFailed(SeekTo(stream.Get(), STREAM_SEEK_SET));
    return LoadFromStream(stream.Get(), pObject);
  });
}

HRESULT CXRPersistenceImpl::SaveToBuffer(BYTE* pBytes, IXRSerializable* pObject) {
  if (pBytes == nullptr) return E_INVALIDARG;
  if (pObject == nullptr) return E_POINTER;
  return Guarded([&] {
    CXRComPtr<IStream> stream = SerializedStream(*this, pObject);
    ULONGLONG size = 0;
    XRThrowIfFailed(SeekTo(stream.Get(), STREAM_SEEK_END, &size));
    XRThrowIfFailed(SeekTo(stream.Get(), STREAM_SEEK_SET));
    if (size > 0xFFFFFFFFu) return E_FAIL;
    ULONG read = 0;
    XRThrowIfFailed(stream->Read(pBytes, static_cast<ULONG>(size), &read));
    return read == size ? S_OK : E_FAIL;
  });
}

HRESULT CXRPersistenceImpl::SaveToIniFile(LPCSTR pszFile, LPCSTR pszSection, IXRSerializable* pObject) {
  if (pszFile == nullptr || pszSection == nullptr || pObject == nullptr) return E_POINTER;
  return Guarded([&] { return Run(new (std::nothrow) CXRIniFilePersistence(pszFile, pszSection), XR_MODE_STORING, pObject); });
}

HRESULT CXRPersistenceImpl::LoadFromIniFile(LPCSTR pszFile, LPCSTR pszSection, IXRSerializable* pObject) {
  if (pszFile == nullptr || pszSection == nullptr || pObject == nullptr) return E_POINTER;
  return Guarded([&] { return Run(new (std::nothrow) CXRIniFilePersistence(pszFile, pszSection), XR_MODE_LOADING, pObject); });
}

HRESULT CXRPersistenceImpl::SaveToXmlFile(LPCSTR pszFile, LPCSTR pszTitle, IXRSerializable* pObject) {
  if (pszFile == nullptr || pszTitle == nullptr || pObject == nullptr) return E_POINTER;
  return Guarded([&] { return Run(new (std::nothrow) CXRXMLFilePersistence(pszFile, pszTitle), XR_MODE_STORING, pObject); });
}

HRESULT CXRPersistenceImpl::LoadFromXmlFile(LPCSTR pszFile, LPCSTR pszTitle, IXRSerializable* pObject) {
  if (pszFile == nullptr || pObject == nullptr) return E_POINTER;
  return Guarded([&] { return Run(new (std::nothrow) CXRXMLFilePersistence(pszFile, pszTitle), XR_MODE_LOADING, pObject); });
}

HRESULT CXRPersistenceImpl::SaveToRegistryKey(HKEY hRoot, LPCSTR pszSubKey, IXRSerializable* pObject) {
  if (pszSubKey == nullptr || pObject == nullptr) return E_POINTER;
  return Guarded([&] { return Run(new (std::nothrow) CXRRegReadablePersistence(hRoot, pszSubKey), XR_MODE_STORING, pObject); });
}

HRESULT CXRPersistenceImpl::LoadFromRegistryKey(HKEY hRoot, LPCSTR pszSubKey, IXRSerializable* pObject) {
  if (pszSubKey == nullptr || pObject == nullptr) return E_POINTER;
  return Guarded([&] { return Run(new (std::nothrow) CXRRegReadablePersistence(hRoot, pszSubKey), XR_MODE_LOADING, pObject); });
}

HRESULT CXRPersistenceImpl::SaveToRegistryValue(HKEY hRoot, LPCSTR pszSubKey, LPCSTR pszValueName, IXRSerializable* pObject) {
  if (pszSubKey == nullptr || pObject == nullptr) return E_POINTER;
  return Guarded([&] {
    const ULONGLONG size = GetSerializedSize(pObject);
    if (size > 0xFFFFFFFFu) return E_FAIL;
    // One byte more than needed, so that an object with nothing to store still has a block.
    std::vector<BYTE> block(static_cast<size_t>(size) + 1);
    const HRESULT hr = SaveToBuffer(block.data(), pObject);
    if (FAILED(hr)) return hr;
    CXRRegKey key;
    if (!XRCreateKey(hRoot, pszSubKey, key)) return E_FAIL;
    if (RegSetValueExA(key.Get(), pszValueName, 0, REG_BINARY, block.data(), static_cast<DWORD>(size)) != ERROR_SUCCESS)
      return E_FAIL;
    return S_OK;
  });
}

HRESULT CXRPersistenceImpl::LoadFromRegistryValue(HKEY hRoot, LPCSTR pszSubKey, LPCSTR pszValueName, IXRSerializable* pObject) {
  if (pszSubKey == nullptr || pObject == nullptr) return E_POINTER;
  return Guarded([&] {
    CXRRegKey key;
    if (!XRCreateKey(hRoot, pszSubKey, key)) return E_FAIL;
    DWORD type = REG_NONE, length = 0;
    if (RegQueryValueExA(key.Get(), pszValueName, nullptr, &type, nullptr, &length) != ERROR_SUCCESS || type != REG_BINARY)
      return E_FAIL;
    const ULONGLONG expected = GetSerializedSize(pObject);
    if (static_cast<ULONGLONG>(length) != expected) return E_FAIL;
    std::vector<BYTE> block(static_cast<size_t>(length) + 1);
    // Read again: the value must still be the block of that length LoadFromBuffer will read.
    if (RegQueryValueExA(key.Get(), pszValueName, nullptr, &type, block.data(), &length) != ERROR_SUCCESS ||
        type != REG_BINARY || static_cast<ULONGLONG>(length) != expected)
      return E_FAIL;
    return LoadFromBuffer(block.data(), pObject);
  });
}

}  // namespace XRCommon
