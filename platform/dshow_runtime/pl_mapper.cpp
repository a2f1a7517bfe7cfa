// The filter mapper of the native layer (see pl_dshow_mapper.h): IFilterMapper2 and the older
// IFilterMapper on one object, writing the registry as Windows' mapper does.
#include <objbase.h>
#include <strmif.h>

#include <new>
#include <string>
#include <vector>

#include "pl_mapper_internal.h"

namespace {

void PutDword(std::vector<BYTE>& out, DWORD v) {
  for (int i = 0; i < 4; ++i) out.push_back((BYTE)(v >> (8 * i)));
}

// The pins of either REGFILTER2 version, in the version 2 form.
struct CPin {
  DWORD flags;
  UINT instances;
  std::vector<std::pair<const CLSID*, const CLSID*>> types;
  std::vector<const REGPINMEDIUM*> mediums;
  const CLSID* category;
};

bool PinsOf(const REGFILTER2& rf2, std::vector<CPin>* pins) {
  if (rf2.dwVersion == 1) {
    if (rf2.cPins != 0 && rf2.rgPins == nullptr) return false;
    for (ULONG i = 0; i < rf2.cPins; ++i) {
      const REGFILTERPINS& p = rf2.rgPins[i];
      CPin pin = {(p.bZero ? (DWORD)REG_PINFLAG_B_ZERO : 0u) | (p.bRendered ? (DWORD)REG_PINFLAG_B_RENDERER : 0u) |
                      (p.bMany ? (DWORD)REG_PINFLAG_B_MANY : 0u) | (p.bOutput ? (DWORD)REG_PINFLAG_B_OUTPUT : 0u),
                  1, {}, {}, nullptr};  // one instance, as Windows converts an old pin
      if (p.nMediaTypes != 0 && p.lpMediaType == nullptr) return false;
      for (UINT t = 0; t < p.nMediaTypes; ++t) pin.types.emplace_back(p.lpMediaType[t].clsMajorType, p.lpMediaType[t].clsMinorType);
      pins->push_back(pin);
    }
    return true;
  }
  if (rf2.dwVersion != 2 || (rf2.cPins2 != 0 && rf2.rgPins2 == nullptr)) return false;
  for (ULONG i = 0; i < rf2.cPins2; ++i) {
    const REGFILTERPINS2& p = rf2.rgPins2[i];
    CPin pin = {p.dwFlags, p.cInstances, {}, {}, p.clsPinCategory};
    if ((p.nMediaTypes != 0 && p.lpMediaType == nullptr) || (p.nMediums != 0 && p.lpMedium == nullptr)) return false;
    for (UINT t = 0; t < p.nMediaTypes; ++t) pin.types.emplace_back(p.lpMediaType[t].clsMajorType, p.lpMediaType[t].clsMinorType);
    for (UINT m = 0; m < p.nMediums; ++m) pin.mediums.push_back(&p.lpMedium[m]);
    pins->push_back(pin);
  }
  return true;
}

// Appends a GUID or medium after the records, once: the records hold offsets to it.
DWORD Place(std::vector<BYTE>& tail, size_t recordsSize, const void* item, size_t size) {
  if (item == nullptr) return 0;
  for (size_t at = 0; at + size <= tail.size(); at += 4)
    if (memcmp(tail.data() + at, item, size) == 0) return (DWORD)(recordsSize + at);
  const size_t at = tail.size();
  tail.insert(tail.end(), static_cast<const BYTE*>(item), static_cast<const BYTE*>(item) + size);
  return (DWORD)(recordsSize + at);
}

}  // namespace

std::u16string PlGuidText(REFGUID guid) {
  OLECHAR text[39];
  StringFromGUID2(guid, text, 39);
  return std::u16string(text, 38);
}

std::u16string PlInstancePath(REFCLSID category, const std::u16string& instance) {
  return u"CLSID\\" + PlGuidText(category) + u"\\Instance\\" + instance;
}

HRESULT PlCreateInstanceKey(REFCLSID category, const std::u16string& instance, HKEY* key) {
  return HRESULT_FROM_WIN32(RegCreateKeyExW(HKEY_CLASSES_ROOT, PlInstancePath(category, instance).c_str(), 0, nullptr,
                                            0, KEY_ALL_ACCESS, nullptr, key, nullptr));
}

HRESULT PlSetString(HKEY key, LPCWSTR name, const std::u16string& text) {
  return HRESULT_FROM_WIN32(RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)text.c_str(),
                                           (DWORD)((text.size() + 1) * sizeof(char16_t))));
}

bool PlFilterData(const REGFILTER2& rf2, std::vector<BYTE>* out) {
  std::vector<CPin> pins;
  if (!PinsOf(rf2, &pins)) return false;
  std::vector<BYTE>& data = *out;
  data.clear();
  PutDword(data, 2);
  PutDword(data, rf2.dwMerit);
  PutDword(data, (DWORD)pins.size());
  PutDword(data, 0);
  size_t records = data.size();
  for (const CPin& pin : pins) records += 24 + 16 * pin.types.size() + 4 * pin.mediums.size();
  std::vector<BYTE> tail;
  for (size_t i = 0; i < pins.size(); ++i) {
    const CPin& pin = pins[i];
    const BYTE pinMark[4] = {(BYTE)('0' + i), 'p', 'i', '3'};
    data.insert(data.end(), pinMark, pinMark + 4);
    PutDword(data, pin.flags);
    PutDword(data, pin.instances);
    PutDword(data, (DWORD)pin.types.size());
    PutDword(data, (DWORD)pin.mediums.size());
    PutDword(data, Place(tail, records, pin.category, sizeof(CLSID)));
    for (size_t t = 0; t < pin.types.size(); ++t) {
      const BYTE typeMark[4] = {(BYTE)('0' + t), 't', 'y', '3'};
      data.insert(data.end(), typeMark, typeMark + 4);
      PutDword(data, 0);
      PutDword(data, Place(tail, records, pin.types[t].first, sizeof(CLSID)));
      PutDword(data, Place(tail, records, pin.types[t].second, sizeof(CLSID)));
    }
    for (const REGPINMEDIUM* medium : pin.mediums) PutDword(data, Place(tail, records, medium, sizeof(REGPINMEDIUM)));
  }
  data.insert(data.end(), tail.begin(), tail.end());
  return true;
}

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CFilterMapper final : public IFilterMapper2, public IFilterMapper {
 public:
  // ---- IUnknown (shared by both interfaces)
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IFilterMapper2)
      *ppv = static_cast<IFilterMapper2*>(this);
    else if (riid == IID_IFilterMapper)
      *ppv = static_cast<IFilterMapper*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&m_refs);
    if (n == 0) delete this;
    return (ULONG)n;
  }

  // ---- IFilterMapper2
  STDMETHODIMP CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) override {
    if (Description == nullptr) return E_POINTER;
    HKEY key;
    HRESULT hr = PlCreateInstanceKey(CLSID_ActiveMovieCategories, PlGuidText(clsidCategory), &key);
    if (FAILED(hr)) return hr;
    hr = PlSetString(key, u"CLSID", PlGuidText(clsidCategory));
    if (SUCCEEDED(hr)) hr = PlSetString(key, u"FriendlyName", Description);
    if (SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(RegSetValueExW(key, u"Merit", 0, REG_DWORD, (const BYTE*)&dwCategoryMerit, 4));
    RegCloseKey(key);
    return hr;
  }

  STDMETHODIMP UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) override {
    const CLSID& category = pclsidCategory != nullptr ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
    const std::u16string instance = szInstance != nullptr ? std::u16string(szInstance) : PlGuidText(Filter);
    return HRESULT_FROM_WIN32(RegDeleteTreeW(HKEY_CLASSES_ROOT, PlInstancePath(category, instance).c_str()));
  }

  STDMETHODIMP RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory,
                              LPCOLESTR szInstance, const REGFILTER2* prf2) override {
    if (ppMoniker != nullptr) *ppMoniker = nullptr;
    if (Name == nullptr || prf2 == nullptr) return E_POINTER;
    std::vector<BYTE> filterData;
    if (!PlFilterData(*prf2, &filterData)) return E_INVALIDARG;
    const CLSID& category = pclsidCategory != nullptr ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
    const std::u16string instance = szInstance != nullptr ? std::u16string(szInstance) : PlGuidText(clsidFilter);
    HKEY key;
    HRESULT hr = PlCreateInstanceKey(category, instance, &key);
    if (FAILED(hr)) return hr;
    hr = PlSetString(key, u"FriendlyName", Name);
    if (SUCCEEDED(hr)) hr = PlSetString(key, u"CLSID", PlGuidText(clsidFilter));
    if (SUCCEEDED(hr))
      hr = HRESULT_FROM_WIN32(
          RegSetValueExW(key, u"FilterData", 0, REG_BINARY, filterData.data(), (DWORD)filterData.size()));
    RegCloseKey(key);
    if (SUCCEEDED(hr) && ppMoniker != nullptr) hr = PlCreateDeviceMoniker(category, instance, ppMoniker);
    return hr;
  }

  STDMETHODIMP EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                   const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD, const GUID*,
                                   const REGPINMEDIUM*, const CLSID*) override {
    if (ppEnum != nullptr) *ppEnum = nullptr;
    return E_NOTIMPL;
  }

  // ---- IFilterMapper: HKEY_CLASSES_ROOT\Filter\{clsid} and the class key's Merit value.
  STDMETHODIMP RegisterFilter(CLSID clsid, LPCWSTR Name, DWORD dwMerit) override {
    if (Name == nullptr) return E_POINTER;
    HKEY key;
    LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, (u"Filter\\" + PlGuidText(clsid)).c_str(), 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    HRESULT hr = PlSetString(key, nullptr, Name);
    RegCloseKey(key);
    if (FAILED(hr)) return hr;
    status = RegCreateKeyExW(HKEY_CLASSES_ROOT, (u"CLSID\\" + PlGuidText(clsid)).c_str(), 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    status = RegSetValueExW(key, u"Merit", 0, REG_DWORD, (const BYTE*)&dwMerit, 4);
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(status);
  }
  STDMETHODIMP RegisterFilterInstance(CLSID, LPCWSTR, CLSID* MRId) override {
    if (MRId != nullptr) *MRId = GUID_NULL;
    return E_NOTIMPL;
  }
  STDMETHODIMP RegisterPin(CLSID, LPCWSTR, BOOL, BOOL, BOOL, BOOL, CLSID, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP RegisterPinType(CLSID, LPCWSTR, CLSID, CLSID) override { return E_NOTIMPL; }
  STDMETHODIMP UnregisterFilter(CLSID Filter) override {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"Filter\\" + PlGuidText(Filter)).c_str());
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (u"CLSID\\" + PlGuidText(Filter)).c_str(), 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
      RegDeleteValueW(key, u"Merit");
      RegCloseKey(key);
    }
    return HRESULT_FROM_WIN32(status);
  }
  STDMETHODIMP UnregisterFilterInstance(CLSID) override { return E_NOTIMPL; }
  STDMETHODIMP UnregisterPin(CLSID, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP EnumMatchingFilters(IEnumRegFilters** ppEnum, DWORD, BOOL, CLSID, CLSID, BOOL, BOOL, CLSID,
                                   CLSID) override {
    if (ppEnum != nullptr) *ppEnum = nullptr;
    return E_NOTIMPL;
  }

 private:
  LONG volatile m_refs = 0;
};
#pragma GCC diagnostic pop

}  // namespace

HRESULT PlCreateFilterMapper(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  CFilterMapper* mapper = new (std::nothrow) CFilterMapper;
  if (mapper == nullptr) return E_OUTOFMEMORY;
  static_cast<IFilterMapper2*>(mapper)->AddRef();
  const HRESULT hr = mapper->QueryInterface(riid, ppv);
  static_cast<IFilterMapper2*>(mapper)->Release();
  return hr;
}
