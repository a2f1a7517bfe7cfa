// The persistence engine: moves an object's settings between the object and a storage place.
// For each call it makes the matching backend, wraps it in an archive and lets the object
// serialize itself through it. The binary forms (file, memory block) go through an in-memory
// stream holding the binary settings format (stream_persistence.h).
#pragma once
#include <objbase.h>

#include "settings/archive.h"

namespace XRCommon {

// Carries a failed HRESULT from a platform call inside the engine or a backend to the engine
// operation, which returns it. It never leaves an engine operation, nor a backend's value
// operation.
class CXRHRFailedException {
 public:
  explicit CXRHRFailedException(HRESULT hr) : m_hr(hr) {}
  virtual ~CXRHRFailedException() = default;
  HRESULT GetResult() const { return m_hr; }

 private:
  HRESULT m_hr;
};

inline void XRThrowIfFailed(HRESULT hr) {
  if (FAILED(hr)) throw CXRHRFailedException(hr);
}

// Every operation returns a failure of the object's Serialize unchanged and any other result of
// it as S_OK. A null object gives E_POINTER. Operations are independent of each other; all that
// an operation makes (backend, archive, memory stream, file handle) is released before it
// returns.
class CXRPersistenceImpl {
 public:
  CXRPersistenceImpl() = default;
  virtual ~CXRPersistenceImpl() = default;
  CXRPersistenceImpl(const CXRPersistenceImpl&) = delete;
  CXRPersistenceImpl& operator=(const CXRPersistenceImpl&) = delete;

  // A binary file holding the stream format. Saving creates or truncates the file first: a
  // failure of the object leaves it empty. Loading reads what can be read and loads from that.
  // File errors are returned as HRESULT_FROM_WIN32 of the system error.
  virtual HRESULT SaveToFile(LPCWSTR pszPath, IXRSerializable* pObject);
  virtual HRESULT LoadFromFile(LPCWSTR pszPath, IXRSerializable* pObject);
  // One section of an INI file (readable_persistence.h): saving replaces the section's content.
  virtual HRESULT SaveToIniFile(LPCSTR pszFile, LPCSTR pszSection, IXRSerializable* pObject);
  virtual HRESULT LoadFromIniFile(LPCSTR pszFile, LPCSTR pszSection, IXRSerializable* pObject);
  // An XML file (xml_persistence.h). The title names a new document; loading does not use it.
  virtual HRESULT SaveToXmlFile(LPCSTR pszFile, LPCSTR pszTitle, IXRSerializable* pObject);
  virtual HRESULT LoadFromXmlFile(LPCSTR pszFile, LPCSTR pszTitle, IXRSerializable* pObject);
  // One REG_BINARY value holding the stream format. Loading needs the value's length to be the
  // object's GetSerializedSize; anything else gives E_FAIL.
  virtual HRESULT SaveToRegistryValue(HKEY hRoot, LPCSTR pszSubKey, LPCSTR pszValueName, IXRSerializable* pObject);
  virtual HRESULT LoadFromRegistryValue(HKEY hRoot, LPCSTR pszSubKey, LPCSTR pszValueName, IXRSerializable* pObject);
  // One registry value per setting (readable_persistence.h).
  virtual HRESULT SaveToRegistryKey(HKEY hRoot, LPCSTR pszSubKey, IXRSerializable* pObject);
  virtual HRESULT LoadFromRegistryKey(HKEY hRoot, LPCSTR pszSubKey, IXRSerializable* pObject);
  // The caller's memory block. LoadFromBuffer trusts the block to hold GetSerializedSize(pObject)
  // bytes: there is no length to check it against, so it must come from SaveToBuffer of an
  // object that serializes to the same length. SaveToBuffer writes that many bytes; a null
  // block gives E_INVALIDARG.
  virtual HRESULT LoadFromBuffer(const BYTE* pBytes, IXRSerializable* pObject);
  virtual HRESULT SaveToBuffer(BYTE* pBytes, IXRSerializable* pObject);
  // The caller's stream, at its current position (it is not rewound). A null stream gives
  // E_POINTER.
  virtual HRESULT SaveToStream(IStream* pStream, IXRSerializable* pObject);
  virtual HRESULT LoadFromStream(IStream* pStream, IXRSerializable* pObject);

  // Bytes of the object's stream format, found by serializing it afresh; 0 when that fails.
  ULONGLONG GetSerializedSize(IXRSerializable* pObject);

 protected:
  // Builds an archive over the backend and lets the object serialize itself; the archive's end
  // destroys the backend. A null backend (allocation failed) gives E_OUTOFMEMORY.
  HRESULT Run(IXRPersistence* pBackend, LONG nMode, IXRSerializable* pObject);

 private:
  BYTE m_nVersion = 0;
};

}  // namespace XRCommon
