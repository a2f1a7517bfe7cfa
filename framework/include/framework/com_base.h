// The COM ground of the DirectShow base classes: the counted base object, the aggregatable
// CUnknown, the critical section with its scoped lock, and small helpers the classes share.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <thread>

#ifndef NAME
// Object names are only for diagnostics; they are kept in every build.
#define NAME(text) (text)
#endif

#ifndef CheckPointer
#define CheckPointer(p, ret) \
  do {                       \
    if ((p) == nullptr) {    \
      return (ret);          \
    }                        \
  } while (0)
#endif

// COM objects end through Release, never through a pointer to an interface, whose destructors
// are not virtual by design: the warning about that does not apply to classes implementing them.
#define LVP_BEGIN_COM_CLASSES \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wnon-virtual-dtor\"")
#define LVP_END_COM_CLASSES _Pragma("GCC diagnostic pop")

// The non-delegating half of an aggregatable object. Its slots are IUnknown's, but it is a type
// of its own, so that the outer object's IUnknown and ours can never be mixed up.
struct INonDelegatingUnknown {
  STDMETHOD(NonDelegatingQueryInterface)(REFIID riid, void** ppv) = 0;
  STDMETHOD_(ULONG, NonDelegatingAddRef)() = 0;
  STDMETHOD_(ULONG, NonDelegatingRelease)() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

// Every object built on this base counts as one active object of the module while it lives;
// DllCanUnloadNow answers from that count.
class CBaseObject {
 public:
  explicit CBaseObject(LPCTSTR pName);
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;
  virtual ~CBaseObject();

  static LONG ObjectsActive();

 private:
  static std::atomic<LONG> m_cObjects;
};

LVP_BEGIN_COM_CLASSES

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
 public:
  // pUnk is the outer unknown when aggregated, null otherwise. phr is not touched: a CUnknown
  // cannot fail to construct, but derived classes report through the same pointer.
  CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr = nullptr);
  ~CUnknown() override;

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // The unknown that delegating IUnknown calls go to: the outer object's, or our own.
  LPUNKNOWN GetOwner() const { return m_pUnknown; }
  // Our own non-delegating unknown as an IUnknown (what a creator hands to the outer object).
  LPUNKNOWN GetInnerUnknown() { return &m_Inner; }

 protected:
  std::atomic<LONG> m_cRef{0};

 private:
  // IUnknown face of the non-delegating calls: a real IUnknown object, so no pointer of another
  // type is ever called through IUnknown's slots.
  class CInner : public IUnknown {
   public:
    explicit CInner(CUnknown* owner) : m_pOwner(owner) {}
    virtual ~CInner() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

   private:
    CUnknown* m_pOwner;
  };
  CInner m_Inner;
  LPUNKNOWN const m_pUnknown;
};

LVP_END_COM_CLASSES

// Delegating IUnknown for a class built on CUnknown.
#define DECLARE_IUNKNOWN                                                                     \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {                           \
    return GetOwner()->QueryInterface(riid, ppv);                                           \
  }                                                                                          \
  STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                   \
  STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }

// Hands out pUnk through ppv with a reference: the tail of every QueryInterface.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// A recursive lock over a critical section. It knows its owner, so that code can assert that
// it holds the lock, or that nobody does.
class CCritSec {
 public:
  CCritSec();
  ~CCritSec();
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock();
  void Unlock();
  // Takes the lock only when no other thread holds it.
  BOOL TryLock();
  BOOL IsOwnedByCurrentThread() const;
  BOOL IsHeld() const;

 private:
  CRITICAL_SECTION m_CritSec;
  std::atomic<std::thread::id> m_owner{};
  LONG m_lockCount = 0;
};

// TRUE when the calling thread holds pcCrit.
BOOL CritCheckIn(const CCritSec* pcCrit);

class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* plock) : m_pLock(plock) { m_pLock->Lock(); }
  ~CAutoLock() { m_pLock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* m_pLock;
};

// Wide-string helpers for names handed across interfaces (no wchar_t library functions: WCHAR
// is 16-bit on both targets).
int WideLength(LPCWSTR psz);
BOOL WideEqual(LPCWSTR a, LPCWSTR b);
// Copies psz into at most cchMax characters of dst, always terminated (cchMax > 0).
void WideCopyTruncated(LPWSTR dst, int cchMax, LPCWSTR psz);
// A task-allocated copy of psz (CoTaskMemFree): E_POINTER, E_OUTOFMEMORY or S_OK.
HRESULT AMGetWideString(LPCWSTR psz, LPWSTR* ppszReturn);
// A new[] copy of psz, or null (for a null psz or without memory).
LPWSTR WideDuplicate(LPCWSTR psz);
