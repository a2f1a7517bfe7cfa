// A small in-process server for the module and COM tests: one class answering IPersist, object
// and lock counting, and exports that tell what its DllMain saw.
#include "test_server.h"

#include <new>

namespace {

LONG g_objects = 0;
LONG g_locks = 0;
HINSTANCE g_instance = nullptr;
int g_attaches = 0;
bool g_staticsAtAttach = false;

// Built at run time, so that DllMain can tell whether static objects exist before it runs.
struct CStaticWitness {
  CStaticWitness() : alive(GetCurrentProcessId() != 0) {}
  ~CStaticWitness() { alive = false; }
  bool alive;
} g_witness;

// COM objects are released through their interfaces, never deleted through them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// The IUnknown of both classes: one interface besides IUnknown, and a share of the object count.
template <class I>
class CCounted : public I {
 public:
  explicit CCounted(REFIID iid) : m_iid(iid) { InterlockedIncrement(&g_objects); }
  virtual ~CCounted() { InterlockedDecrement(&g_objects); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != m_iid) return E_NOINTERFACE;
    *ppv = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&m_refs);
    if (n == 0) delete this;
    return (ULONG)n;
  }

 private:
  const IID m_iid;
  LONG m_refs = 0;
};

class CTestObject : public CCounted<IPersist> {
 public:
  explicit CTestObject(REFCLSID clsid) : CCounted<IPersist>(IID_IPersist), m_clsid(clsid) {}
  STDMETHODIMP GetClassID(CLSID* pClassID) override {
    if (pClassID == nullptr) return E_POINTER;
    *pClassID = m_clsid;
    return S_OK;
  }

 private:
  const CLSID m_clsid;
};

class CTestFactory : public CCounted<IClassFactory> {
 public:
  explicit CTestFactory(REFCLSID clsid) : CCounted<IClassFactory>(IID_IClassFactory), m_clsid(clsid) {}
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    CTestObject* object = new (std::nothrow) CTestObject(m_clsid);
    if (object == nullptr) return E_OUTOFMEMORY;
    object->AddRef();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      InterlockedIncrement(&g_locks);
    else
      InterlockedDecrement(&g_locks);
    return S_OK;
  }

 private:
  const CLSID m_clsid;
};
#pragma GCC diagnostic pop

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    char fail[4];
    if (GetEnvironmentVariableA(TEST_SERVER_FAIL_VARIABLE, fail, sizeof fail) != 0) return FALSE;
    g_instance = instance;
    ++g_attaches;
    g_staticsAtAttach = g_witness.alive;
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    SetEnvironmentVariableA(TEST_SERVER_DETACH_VARIABLE, g_witness.alive ? "statics alive" : "statics gone");
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != kTestServerClass && rclsid != kTestServerOtherClass) return CLASS_E_CLASSNOTAVAILABLE;
  CTestFactory* factory = new (std::nothrow) CTestFactory(rclsid);
  if (factory == nullptr) return E_OUTOFMEMORY;
  factory->AddRef();
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

STDAPI DllCanUnloadNow(void) { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

extern "C" HINSTANCE TestServerInstance(void) { return g_instance; }
extern "C" int TestServerAttaches(void) { return g_attaches; }
extern "C" int TestServerSawStatics(void) { return g_staticsAtAttach ? 1 : 0; }
extern "C" int TestServerObjects(void) { return (int)g_objects; }
