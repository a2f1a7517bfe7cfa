#include "settings/persistence.h"

#include <new>
#include <string>
#include <vector>

#include "settings/com_ptr.h"
#include "settings/stream_persistence.h"
#include "settings/text.h"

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

class CFileHandle {
 public:
  explicit CFileHandle(HANDLE h) : m_h(h) {}
  ~CFileHandle() {
    if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
  }
  CFileHandle(const CFileHandle&) = delete;
  CFileHandle& operator=(const CFileHandle&) = delete;
  HANDLE Get() const { return m_h; }

 private:
  HANDLE m_h;
};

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
    CFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) return LastErrorResult();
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
    CFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) return LastErrorResult();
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

}  // namespace XRCommon
