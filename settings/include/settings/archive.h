// The serialization contract between an object with settings and a storage backend. The object
// implements IXRSerializable; the persistence engine hands it a CXRArchive that says whether to
// store or to load and carries the backend (an IXRPersistence).
#pragma once
#include <windows.h>
#include <oleauto.h>

namespace XRCommon {

// What a value is, for IXRPersistence::ReadValue/WriteValue.
enum XRValueKind : LONG {
  XR_VALUE_SCALAR = 0,  // the raw bytes of one automation value of type vt (at most 8 bytes)
  XR_VALUE_STRING = 1,  // a zero-terminated ANSI string; on read, size is the storage's capacity
  XR_VALUE_BINARY = 2,  // an opaque block of size bytes
};

enum XRArchiveMode : LONG {
  XR_MODE_STORING = 0,
  XR_MODE_LOADING = 1,
};

// Reference counting of storage backends. Not COM: no QueryInterface.
class IRefCount {
 public:
  virtual LONG AddRef() = 0;
  virtual LONG Release() = 0;

 protected:
  ~IRefCount() = default;
};

// A storage backend. name is the setting's name (backends that store by position ignore it),
// vt the automation type of a scalar.
class IXRPersistence : public IRefCount {
 public:
  virtual HRESULT ReadValue(void* data, LONG size, const char* name, LONG kind, VARTYPE vt) = 0;
  virtual HRESULT WriteValue(const void* data, LONG size, const char* name, LONG kind, VARTYPE vt) = 0;

 protected:
  ~IXRPersistence() = default;
};

// The common base of backends. A new backend has a count of 0: the archive it is handed to takes
// the first reference, and the archive's end destroys it.
template <class T>
class CRefCountImpl : public T {
 public:
  LONG AddRef() override { return InterlockedIncrement(&m_nRefCount); }
  LONG Release() override {
    const LONG n = InterlockedDecrement(&m_nRefCount);
    if (n == 0) delete this;
    return n;
  }
  virtual ~CRefCountImpl() = default;

 protected:
  CRefCountImpl() = default;
  CRefCountImpl(const CRefCountImpl&) = delete;
  CRefCountImpl& operator=(const CRefCountImpl&) = delete;

 private:
  LONG volatile m_nRefCount = 0;
};

// One engine operation's view of the storage: the mode, the data's format version and the
// backend, of which it holds one reference.
class CXRArchive {
 public:
  CXRArchive(IXRPersistence* pPersistence, LONG nMode, const BYTE* pVersion);
  virtual ~CXRArchive();
  CXRArchive(const CXRArchive&) = delete;
  CXRArchive& operator=(const CXRArchive&) = delete;

  LONG GetMode() const { return m_nMode; }
  bool IsStoring() const { return m_nMode == XR_MODE_STORING; }
  bool IsLoading() const { return m_nMode == XR_MODE_LOADING; }
  BYTE GetVersion() const { return m_nVersion; }
  IXRPersistence* GetPersistence() const { return m_pPersistence; }

  // Moves one setting in the archive's direction: WriteValue when storing, ReadValue when
  // loading. E_POINTER without a backend.
  HRESULT Exchange(void* data, LONG size, const char* name, LONG kind, VARTYPE vt = VT_EMPTY);

 private:
  BYTE m_nVersion;
  LONG m_nMode;
  IXRPersistence* m_pPersistence;
};

// An object that keeps settings. Serialize moves every setting, in one fixed order that is the
// same in both modes, and stops at the first failure, returning it.
class IXRSerializable {
 public:
  virtual HRESULT Serialize(CXRArchive& archive) = 0;

 protected:
  ~IXRSerializable() = default;
};

}  // namespace XRCommon
