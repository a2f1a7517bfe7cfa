#include "framework/com_base.h"

#include <cstring>
#include <new>

std::atomic<LONG> CBaseObject::m_cObjects{0};

CBaseObject::CBaseObject(LPCTSTR) { ++m_cObjects; }

CBaseObject::~CBaseObject() { --m_cObjects; }

LONG CBaseObject::ObjectsActive() { return m_cObjects.load(); }

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT*)
    : CBaseObject(pName), m_Inner(this), m_pUnknown(pUnk != nullptr ? pUnk : &m_Inner) {}

CUnknown::~CUnknown() = default;

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IUnknown)) return GetInterface(&m_Inner, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease() {
  LONG remaining = --m_cRef;
  if (remaining == 0) {
    // A destructor that hands out and releases a reference of its own must not come back here.
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(remaining);
}

STDMETHODIMP CUnknown::CInner::QueryInterface(REFIID riid, void** ppv) {
  return m_pOwner->NonDelegatingQueryInterface(riid, ppv);
}
STDMETHODIMP_(ULONG) CUnknown::CInner::AddRef() { return m_pOwner->NonDelegatingAddRef(); }
STDMETHODIMP_(ULONG) CUnknown::CInner::Release() { return m_pOwner->NonDelegatingRelease(); }

HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  *ppv = pUnk;
  pUnk->AddRef();
  return S_OK;
}

// ---- CCritSec ----------------------------------------------------------------------------------

CCritSec::CCritSec() { InitializeCriticalSection(&m_CritSec); }

CCritSec::~CCritSec() { DeleteCriticalSection(&m_CritSec); }

void CCritSec::Lock() {
  EnterCriticalSection(&m_CritSec);
  if (m_lockCount++ == 0) m_owner.store(std::this_thread::get_id());
}

void CCritSec::Unlock() {
  if (--m_lockCount == 0) m_owner.store(std::thread::id());
  LeaveCriticalSection(&m_CritSec);
}

BOOL CCritSec::TryLock() {
  if (!TryEnterCriticalSection(&m_CritSec)) return FALSE;
  if (m_lockCount++ == 0) m_owner.store(std::this_thread::get_id());
  return TRUE;
}

BOOL CCritSec::IsOwnedByCurrentThread() const { return m_owner.load() == std::this_thread::get_id(); }

BOOL CCritSec::IsHeld() const { return m_owner.load() != std::thread::id(); }

BOOL CritCheckIn(const CCritSec* pcCrit) { return pcCrit != nullptr && pcCrit->IsOwnedByCurrentThread(); }

// ---- wide strings ------------------------------------------------------------------------------

int WideLength(LPCWSTR psz) {
  int n = 0;
  if (psz != nullptr) {
    while (psz[n] != 0) ++n;
  }
  return n;
}

BOOL WideEqual(LPCWSTR a, LPCWSTR b) {
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

void WideCopyTruncated(LPWSTR dst, int cchMax, LPCWSTR psz) {
  int n = WideLength(psz);
  if (n > cchMax - 1) n = cchMax - 1;
  if (n > 0) std::memcpy(dst, psz, static_cast<size_t>(n) * sizeof(WCHAR));
  dst[n] = 0;
}

HRESULT AMGetWideString(LPCWSTR psz, LPWSTR* ppszReturn) {
  CheckPointer(ppszReturn, E_POINTER);
  *ppszReturn = nullptr;
  size_t bytes = (static_cast<size_t>(WideLength(psz)) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy == nullptr) return E_OUTOFMEMORY;
  if (psz != nullptr) {
    std::memcpy(copy, psz, bytes);
  } else {
    copy[0] = 0;
  }
  *ppszReturn = copy;
  return S_OK;
}

LPWSTR WideDuplicate(LPCWSTR psz) {
  if (psz == nullptr) return nullptr;
  size_t n = static_cast<size_t>(WideLength(psz)) + 1;
  auto* copy = new (std::nothrow) WCHAR[n];
  if (copy != nullptr) std::memcpy(copy, psz, n * sizeof(WCHAR));
  return copy;
}
