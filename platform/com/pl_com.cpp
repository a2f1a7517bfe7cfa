// COM core of the native layer (see pl_com.h).
#include <objbase.h>

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

#include "pl_classes.h"

EXTERN_C const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
EXTERN_C const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
EXTERN_C const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
EXTERN_C const IID IID_IMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// The one task allocator of the process, over the process heap (which knows block sizes).
// A static object that nothing deletes: the interface's lack of a virtual destructor is moot.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CTaskAllocator final : public IMalloc {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMalloc) {
      *ppv = static_cast<IMalloc*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // A static object: the counts only keep callers' bookkeeping plausible.
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_nRefs); }
  STDMETHODIMP_(ULONG) Release() override { return (ULONG)InterlockedDecrement(&m_nRefs); }
  STDMETHODIMP_(void*) Alloc(SIZE_T cb) override { return HeapAlloc(GetProcessHeap(), 0, cb); }
  STDMETHODIMP_(void*) Realloc(void* pv, SIZE_T cb) override {
    if (pv == nullptr) return Alloc(cb);
    if (cb == 0) {
      Free(pv);
      return nullptr;
    }
    return HeapReAlloc(GetProcessHeap(), 0, pv, cb);
  }
  STDMETHODIMP_(void) Free(void* pv) override { HeapFree(GetProcessHeap(), 0, pv); }
  STDMETHODIMP_(SIZE_T) GetSize(void* pv) override {
    return pv == nullptr ? (SIZE_T)-1 : HeapSize(GetProcessHeap(), 0, pv);
  }
  // The heap cannot tell its own blocks from others: "cannot determine".
  STDMETHODIMP_(int) DidAlloc(void*) override { return -1; }
  STDMETHODIMP_(void) HeapMinimize() override {}

 private:
  LONG volatile m_nRefs = 1;
};
#pragma GCC diagnostic pop

CTaskAllocator g_taskAllocator;

constexpr int kGuidTextChars = 38;

int HexValue(OLECHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 2 * bytes hex digits at text[pos] into value; false on a non-digit.
bool ReadHex(LPCOLESTR text, int pos, int bytes, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 2 * bytes; ++i) {
    const int digit = HexValue(text[pos + i]);
    if (digit < 0) return false;
    value = (value << 4) | (uint32_t)digit;
  }
  return true;
}

// Exactly "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" followed by the terminator.
bool IsGuidText(LPCOLESTR text) {
  for (int i = 0; i <= kGuidTextChars; ++i) {
    const OLECHAR expected = i == 0 ? '{' : i == 37 ? '}' : (i == 9 || i == 14 || i == 19 || i == 24) ? '-' : 0;
    if (i == kGuidTextChars) return text[i] == 0;
    if (expected != 0 && text[i] != expected) return false;
    if (expected == 0 && HexValue(text[i]) < 0) return false;  // also stops at an early terminator
  }
  return false;
}

void ReadGuid(LPCOLESTR text, GUID& guid) {
  uint32_t v;
  ReadHex(text, 1, 4, guid.Data1);
  ReadHex(text, 10, 2, v);
  guid.Data2 = (uint16_t)v;
  ReadHex(text, 15, 2, v);
  guid.Data3 = (uint16_t)v;
  static const int kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    ReadHex(text, kBytePos[i], 1, v);
    guid.Data4[i] = (uint8_t)v;
  }
}

HRESULT GuidFromString(LPCOLESTR lpsz, GUID* pguid, HRESULT malformed) {
  if (pguid == nullptr) return E_INVALIDARG;
  if (lpsz == nullptr) {
    *pguid = GUID_NULL;
    return S_OK;
  }
  GUID guid;
  if (!IsGuidText(lpsz)) return malformed;
  ReadGuid(lpsz, guid);
  *pguid = guid;
  return S_OK;
}

HRESULT NewGuidString(REFGUID rguid, LPOLESTR* lplpsz) {
  if (lplpsz == nullptr) return E_INVALIDARG;
  *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidTextChars + 1) * sizeof(OLECHAR)));
  if (*lplpsz == nullptr) return E_OUTOFMEMORY;
  StringFromGUID2(rguid, *lplpsz, kGuidTextChars + 1);
  return S_OK;
}

}  // namespace

STDAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb) { return g_taskAllocator.Alloc(cb); }
STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return g_taskAllocator.Realloc(pv, cb); }
STDAPI_(void) CoTaskMemFree(LPVOID pv) { g_taskAllocator.Free(pv); }

STDAPI CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc) {
  if (ppMalloc == nullptr) return E_INVALIDARG;
  if (dwMemContext != MEMCTX_TASK) {
    *ppMalloc = nullptr;
    return E_INVALIDARG;
  }
  g_taskAllocator.AddRef();
  *ppMalloc = &g_taskAllocator;
  return S_OK;
}

STDAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (lpsz == nullptr || cchMax < kGuidTextChars + 1) return 0;
  char text[kGuidTextChars + 1];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned)rguid.Data1,
                (unsigned)rguid.Data2, (unsigned)rguid.Data3, rguid.Data4[0], rguid.Data4[1], rguid.Data4[2],
                rguid.Data4[3], rguid.Data4[4], rguid.Data4[5], rguid.Data4[6], rguid.Data4[7]);
  for (int i = 0; i <= kGuidTextChars; ++i) lpsz[i] = (OLECHAR)text[i];
  return kGuidTextChars + 1;
}

STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) { return NewGuidString(rclsid, lplpsz); }
STDAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return NewGuidString(rclsid, lplpsz); }

STDAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) { return GuidFromString(lpsz, pclsid, CO_E_CLASSSTRING); }
STDAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) { return GuidFromString(lpsz, lpiid, E_INVALIDARG); }

STDAPI CoCreateGuid(GUID* pguid) {
  if (pguid == nullptr) return E_INVALIDARG;
  uint8_t bytes[sizeof(GUID)];
  for (size_t got = 0; got < sizeof(bytes);) {
    const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
    if (n < 0 && errno != EINTR) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    if (n > 0) got += (size_t)n;
  }
  std::memcpy(pguid, bytes, sizeof(GUID));
  pguid->Data3 = (uint16_t)((pguid->Data3 & 0x0FFF) | 0x4000);  // version 4: random
  pguid->Data4[0] = (uint8_t)((pguid->Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return S_OK;
}

// ---- Apartments and object creation ------------------------------------------------------------
namespace {

struct ApartmentState {
  int initCount = 0;
  DWORD mode = 0;
};
thread_local ApartmentState t_apartment;

}  // namespace

STDAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

STDAPI CoInitializeEx(LPVOID, DWORD dwCoInit) {
  const DWORD mode = dwCoInit & COINIT_APARTMENTTHREADED;
  ApartmentState& state = t_apartment;
  if (state.initCount > 0) {
    if (state.mode != mode) return RPC_E_CHANGED_MODE;
    ++state.initCount;
    return S_FALSE;
  }
  state.initCount = 1;
  state.mode = mode;
  return S_OK;
}

STDAPI_(void) CoUninitialize(void) {
  ApartmentState& state = t_apartment;
  if (state.initCount > 0) --state.initCount;
}

STDAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (t_apartment.initCount == 0) return CO_E_NOTINITIALIZED;
  if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  if (const PlBuiltinClass* row = PlFindBuiltinClass(rclsid)) return PlCreateClassFactory(row->create, riid, ppv);
  return PlGetInprocClassObject(rclsid, riid, ppv);
}

STDAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  return hr;
}

STDAPI_(void) CoFreeUnusedLibraries(void) { PlFreeUnusedInprocServers(); }
