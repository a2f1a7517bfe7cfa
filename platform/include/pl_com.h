// COM core of the native layer: interface declaration macros, IUnknown, IClassFactory, the
// task allocator, GUID text, apartments and object creation. Written from the public COM
// documentation.
#pragma once
#include "pl_base.h"

// Interfaces are C++ abstract classes whose vtable order is the declaration order, as on
// Windows. Product code writes "STDMETHODIMP CFoo::QueryInterface(REFIID riid, void** ppv)".
#define interface struct
#define PURE = 0
#define THIS_
#define THIS void
#define DECLSPEC_NOVTABLE
#define DECLSPEC_UUID(x)
#define MIDL_INTERFACE(x) struct DECLSPEC_UUID(x) DECLSPEC_NOVTABLE
#define DECLARE_INTERFACE(iface) interface DECLSPEC_NOVTABLE iface
#define DECLARE_INTERFACE_(iface, baseiface) interface DECLSPEC_NOVTABLE iface : public baseiface
#define DECLARE_INTERFACE_IID_(iface, baseiface, iid) \
  interface DECLSPEC_UUID(iid) DECLSPEC_NOVTABLE iface : public baseiface
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDAPI EXTERN_C HRESULT STDAPICALLTYPE
#define STDAPI_(type) EXTERN_C type STDAPICALLTYPE
#define WINOLEAPI STDAPI
#define WINOLEAPI_(type) STDAPI_(type)

EXTERN_C const GUID GUID_NULL;
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL
#define FMTID_NULL GUID_NULL

EXTERN_C const IID IID_IUnknown;
DECLARE_INTERFACE(IUnknown) {
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObject) PURE;
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;
  STDMETHOD_(ULONG, Release)(THIS) PURE;
};
typedef IUnknown* LPUNKNOWN;

EXTERN_C const IID IID_IClassFactory;
DECLARE_INTERFACE_(IClassFactory, IUnknown) {
  STDMETHOD(CreateInstance)(THIS_ IUnknown * pUnkOuter, REFIID riid, void** ppvObject) PURE;
  STDMETHOD(LockServer)(THIS_ BOOL fLock) PURE;
};
typedef IClassFactory* LPCLASSFACTORY;

EXTERN_C const IID IID_IMalloc;
DECLARE_INTERFACE_(IMalloc, IUnknown) {
  STDMETHOD_(void*, Alloc)(THIS_ SIZE_T cb) PURE;
  STDMETHOD_(void*, Realloc)(THIS_ void* pv, SIZE_T cb) PURE;
  STDMETHOD_(void, Free)(THIS_ void* pv) PURE;
  STDMETHOD_(SIZE_T, GetSize)(THIS_ void* pv) PURE;
  STDMETHOD_(int, DidAlloc)(THIS_ void* pv) PURE;
  STDMETHOD_(void, HeapMinimize)(THIS) PURE;
};
typedef IMalloc* LPMALLOC;

#define MEMCTX_TASK 1

// The task allocator. CoTaskMemRealloc(p, 0) frees p and returns null.
STDAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb);
STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
STDAPI_(void) CoTaskMemFree(LPVOID pv);
// dwMemContext must be MEMCTX_TASK; the allocator is returned with a reference.
STDAPI CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc);

// GUID text in the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters).
// StringFromGUID2 returns the characters written with the terminator (39), or 0 when cchMax is
// too small (nothing is written then).
STDAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The text in a new task-allocator string that the caller frees with CoTaskMemFree.
STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
STDAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// Parse the registry form (hex digits of either case). A malformed string gives
// CO_E_CLASSSTRING (CLSIDFromString) or E_INVALIDARG (IIDFromString) and leaves the result
// untouched; a null string gives GUID_NULL. Program identifiers are not looked up: they need
// the registry.
STDAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
STDAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
// A new random (version 4) GUID.
STDAPI CoCreateGuid(GUID* pguid);

// ---- Apartments and object creation ------------------------------------------------------------
typedef enum tagCOINIT {
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_MULTITHREADED = 0x0,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8
} COINIT;

typedef enum tagCLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10
} CLSCTX;
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// Per thread: the first call gives S_OK, later ones S_FALSE, a call with the other apartment kind
// RPC_E_CHANGED_MODE. Every successful call is matched by one CoUninitialize. Apartments are
// bookkeeping only here: objects are called directly from any thread, as free-threaded ones are.
WINOLEAPI CoInitialize(LPVOID pvReserved);
WINOLEAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
WINOLEAPI_(void) CoUninitialize(void);

// The class object of rclsid: first the layer's built-in classes (the filter graph manager and the
// other system components it stands in for), then an in-process server registered under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, loaded with dlopen. Without an initialised
// apartment on this thread: CO_E_NOTINITIALIZED. Unknown class: REGDB_E_CLASSNOTREG.
// Only in-process contexts are served; a context without CLSCTX_INPROC_SERVER gives
// REGDB_E_CLASSNOTREG.
WINOLEAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv);
WINOLEAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
// Unloads in-process servers whose DllCanUnloadNow answers S_OK.
WINOLEAPI_(void) CoFreeUnusedLibraries(void);
