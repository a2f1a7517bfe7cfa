// The system device enumerator of the native layer (see pl_dshow_mapper.h): the registrations of
// a category as monikers that create the filter and read its registry values.
#include <objbase.h>
#include <oleauto.h>
#include <strmif.h>

#include <new>
#include <string>
#include <vector>

#include "pl_mapper_internal.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Reference counting and QueryInterface for objects with one interface chain.
template <class I>
class CRefCounted : public I {
 public:
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&m_refs);
    if (n == 0) delete this;
    return (ULONG)n;
  }
  virtual ~CRefCounted() = default;

 protected:
  HRESULT Answer(REFIID riid, void** ppv, std::initializer_list<const IID*> iids) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown) {
      bool known = false;
      for (const IID* iid : iids) known = known || riid == *iid;
      if (!known) return E_NOINTERFACE;
    }
    *ppv = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }

 private:
  LONG volatile m_refs = 1;
};

// The registry values of one registration.
class CPropertyBag final : public CRefCounted<IPropertyBag> {
 public:
  explicit CPropertyBag(const std::u16string& path) : m_path(path) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, ppv, {&IID_IPropertyBag}); }
  STDMETHODIMP Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog*) override {
    if (pszPropName == nullptr || pVar == nullptr) return E_POINTER;
    HKEY key;
    LSTATUS status = RegOpenKeyExW(HKEY_CLASSES_ROOT, m_path.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    DWORD type = REG_NONE, size = 0;
    status = RegQueryValueExW(key, pszPropName, nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size + sizeof(WCHAR), 0);
    if (status == ERROR_SUCCESS) status = RegQueryValueExW(key, pszPropName, nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    if (type == REG_SZ) {
      BSTR text = SysAllocString(reinterpret_cast<const OLECHAR*>(data.data()));
      if (text == nullptr) return E_OUTOFMEMORY;
      VariantClear(pVar);
      pVar->vt = VT_BSTR;
      pVar->bstrVal = text;
      return S_OK;
    }
    if (type == REG_DWORD && size == 4) {
      VariantClear(pVar);
      pVar->vt = VT_I4;
      memcpy(&pVar->lVal, data.data(), 4);
      return S_OK;
    }
    // Binary values would need a SAFEARRAY, which this layer does not have.
    return E_NOTIMPL;
  }
  STDMETHODIMP Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

 private:
  std::u16string m_path;
};

class CDeviceMoniker final : public CRefCounted<IMoniker> {
 public:
  CDeviceMoniker(REFCLSID category, const std::u16string& instance)
      : m_category(category), m_path(PlInstancePath(category, instance)), m_instance(instance) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return Answer(riid, ppv, {&IID_IMoniker, &IID_IPersistStream, &IID_IPersist});
  }
  STDMETHODIMP GetClassID(CLSID* pClassID) override {
    if (pClassID == nullptr) return E_POINTER;
    *pClassID = CLSID_CDeviceMoniker;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

  // Creates the registered filter.
  STDMETHODIMP BindToObject(IBindCtx*, IMoniker*, REFIID riidResult, void** ppvResult) override {
    if (ppvResult == nullptr) return E_POINTER;
    *ppvResult = nullptr;
    IPropertyBag* bag = new (std::nothrow) CPropertyBag(m_path);
    if (bag == nullptr) return E_OUTOFMEMORY;
    VARIANT text;
    VariantInit(&text);
    HRESULT hr = bag->Read(u"CLSID", &text, nullptr);
    bag->Release();
    if (FAILED(hr)) return hr;
    CLSID clsid;
    hr = text.vt == VT_BSTR ? CLSIDFromString(text.bstrVal, &clsid) : E_FAIL;
    VariantClear(&text);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riidResult, ppvResult);
  }
  STDMETHODIMP BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppvObj) override {
    if (ppvObj == nullptr) return E_POINTER;
    *ppvObj = nullptr;
    CPropertyBag* bag = new (std::nothrow) CPropertyBag(m_path);
    if (bag == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = bag->QueryInterface(riid, ppvObj);
    bag->Release();
    return hr;
  }
  STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** ppmkReduced) override {
    if (ppmkReduced == nullptr) return E_POINTER;
    *ppmkReduced = this;
    AddRef();
    return MK_S_REDUCED_TO_SELF;
  }
  STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker** ppmkComposite) override { return Unsupported(ppmkComposite); }
  STDMETHODIMP Enum(BOOL, IEnumMoniker** ppenumMoniker) override {
    if (ppenumMoniker == nullptr) return E_POINTER;
    *ppenumMoniker = nullptr;
    return S_OK;
  }
  STDMETHODIMP IsEqual(IMoniker* other) override {
    if (other == nullptr) return E_INVALIDARG;
    LPOLESTR mine = nullptr, theirs = nullptr;
    HRESULT hr = GetDisplayName(nullptr, nullptr, &mine);
    if (SUCCEEDED(hr)) hr = other->GetDisplayName(nullptr, nullptr, &theirs);
    const bool same = SUCCEEDED(hr) && std::u16string(mine) == std::u16string(theirs);
    CoTaskMemFree(mine);
    CoTaskMemFree(theirs);
    return same ? S_OK : S_FALSE;
  }
  STDMETHODIMP Hash(DWORD* pdwHash) override {
    if (pdwHash == nullptr) return E_POINTER;
    DWORD hash = 0;
    for (char16_t c : m_path) hash = hash * 31 + c;
    *pdwHash = hash;
    return S_OK;
  }
  STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
  STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
  STDMETHODIMP Inverse(IMoniker** ppmk) override { return Unsupported(ppmk); }
  STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker** ppmkPrefix) override { return Unsupported(ppmkPrefix); }
  STDMETHODIMP RelativePathTo(IMoniker*, IMoniker** ppmkRelPath) override { return Unsupported(ppmkRelPath); }
  // "@device:sw:{category}\<instance>", as Windows names software filters.
  STDMETHODIMP GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* ppszDisplayName) override {
    if (ppszDisplayName == nullptr) return E_POINTER;
    const std::u16string name = u"@device:sw:" + PlGuidText(m_category) + u"\\" + m_instance;
    *ppszDisplayName = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (*ppszDisplayName == nullptr) return E_OUTOFMEMORY;
    memcpy(*ppszDisplayName, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
    return S_OK;
  }
  STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker** ppmkOut) override {
    return Unsupported(ppmkOut);
  }
  STDMETHODIMP IsSystemMoniker(DWORD* pdwMksys) override {
    if (pdwMksys == nullptr) return E_POINTER;
    *pdwMksys = 0;  // MKSYS_NONE
    return S_FALSE;
  }

 private:
  static HRESULT Unsupported(IMoniker** out) {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }
  CLSID m_category;
  std::u16string m_path;
  std::u16string m_instance;
};

class CMonikerEnum final : public CRefCounted<IEnumMoniker> {
 public:
  CMonikerEnum(REFCLSID category, std::vector<std::u16string> instances, size_t next = 0)
      : m_category(category), m_instances(std::move(instances)), m_next(next) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, ppv, {&IID_IEnumMoniker}); }
  STDMETHODIMP Next(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) override {
    if (rgelt == nullptr || (celt > 1 && pceltFetched == nullptr)) return E_POINTER;
    ULONG fetched = 0;
    for (; fetched < celt && m_next < m_instances.size(); ++fetched, ++m_next) {
      rgelt[fetched] = new (std::nothrow) CDeviceMoniker(m_category, m_instances[m_next]);
      if (rgelt[fetched] == nullptr) break;
    }
    if (pceltFetched != nullptr) *pceltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG celt) override {
    const size_t left = m_instances.size() - m_next;
    m_next += celt < left ? celt : left;
    return celt <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    m_next = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumMoniker** ppenum) override {
    if (ppenum == nullptr) return E_POINTER;
    *ppenum = new (std::nothrow) CMonikerEnum(m_category, m_instances, m_next);
    return *ppenum != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  CLSID m_category;
  std::vector<std::u16string> m_instances;
  size_t m_next;
};

class CSystemDeviceEnum final : public CRefCounted<ICreateDevEnum> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, ppv, {&IID_ICreateDevEnum}); }
  STDMETHODIMP CreateClassEnumerator(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker, DWORD) override {
    if (ppEnumMoniker == nullptr) return E_POINTER;
    *ppEnumMoniker = nullptr;
    const std::u16string path = u"CLSID\\" + PlGuidText(clsidDeviceClass) + u"\\Instance";
    std::vector<std::u16string> instances;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD count = 256;
        if (RegEnumKeyExW(key, i, name, &count, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        instances.emplace_back(name, count);
      }
      RegCloseKey(key);
    }
    if (instances.empty()) return S_FALSE;
    *ppEnumMoniker = new (std::nothrow) CMonikerEnum(clsidDeviceClass, std::move(instances));
    return *ppEnumMoniker != nullptr ? S_OK : E_OUTOFMEMORY;
  }
};

#pragma GCC diagnostic pop

}  // namespace

HRESULT PlCreateDeviceMoniker(REFCLSID category, const std::u16string& instance, IMoniker** moniker) {
  *moniker = new (std::nothrow) CDeviceMoniker(category, instance);
  return *moniker != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT PlCreateSystemDeviceEnum(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  CSystemDeviceEnum* devenum = new (std::nothrow) CSystemDeviceEnum;
  if (devenum == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = devenum->QueryInterface(riid, ppv);
  devenum->Release();
  return hr;
}
