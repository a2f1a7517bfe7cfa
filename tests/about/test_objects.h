// Objects the About page is connected to in the tests: a small filter that answers IBaseFilter
// and, when asked to, IXMAVBase; a plain object that is no filter; a property page site.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <strmif.h>

#include <string>

#include "framework/com_base.h"
#include "framework/product_interfaces.h"

namespace lvp_test {

LVP_BEGIN_COM_CLASSES

// A reference-counted object of its own (not aggregatable), answering what the page asks.
class TestFilter : public IBaseFilter, public IXMAVBase {
 public:
  struct Options {
    bool answersDisplayName = true;  // IXMAVBase
    std::u16string displayName = u"Ostrel Video Live Processor";
    HRESULT displayNameResult = S_OK;
    CLSID classId = GUID_NULL;
    HRESULT classIdResult = E_NOTIMPL;
    std::u16string graphName;
    HRESULT filterInfoResult = S_OK;
  };
  explicit TestFilter(const Options& options) : m_options(options) {}
  virtual ~TestFilter() = default;

  IUnknown* Unknown() { return static_cast<IBaseFilter*>(this); }
  LONG References() const { return m_cRef; }
  bool GraphReleased() const { return m_graphRefs == 0; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_cRef); }
  STDMETHODIMP_(ULONG) Release() override { return (ULONG)InterlockedDecrement(&m_cRef); }

  STDMETHODIMP GetClassID(CLSID* pClassID) override;
  STDMETHODIMP Stop() override { return E_NOTIMPL; }
  STDMETHODIMP Pause() override { return E_NOTIMPL; }
  STDMETHODIMP Run(REFERENCE_TIME) override { return E_NOTIMPL; }
  STDMETHODIMP GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
  STDMETHODIMP SetSyncSource(IReferenceClock*) override { return E_NOTIMPL; }
  STDMETHODIMP GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
  STDMETHODIMP EnumPins(IEnumPins**) override { return E_NOTIMPL; }
  STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  STDMETHODIMP GetDisplayName(BSTR* pbstrName) override;

 private:
  // The graph QueryFilterInfo hands out: counted, so a test can see the page release it.
  class Graph : public IUnknown {
   public:
    explicit Graph(LONG* refs) : m_refs(refs) {}
    virtual ~Graph() = default;
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return (ULONG)InterlockedDecrement(m_refs); }

   private:
    LONG* m_refs;
  };

  Options m_options;
  LONG m_cRef = 1;
  LONG m_graphRefs = 0;
  Graph m_graph{&m_graphRefs};
};

// An object with IUnknown only.
class PlainObject : public IUnknown {
 public:
  virtual ~PlainObject() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_cRef); }
  STDMETHODIMP_(ULONG) Release() override { return (ULONG)InterlockedDecrement(&m_cRef); }
  LONG References() const { return m_cRef; }

 private:
  LONG m_cRef = 1;
};

class TestPageSite : public IPropertyPageSite {
 public:
  virtual ~TestPageSite() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_cRef); }
  STDMETHODIMP_(ULONG) Release() override { return (ULONG)InterlockedDecrement(&m_cRef); }
  STDMETHODIMP OnStatusChange(DWORD) override { return S_OK; }
  STDMETHODIMP GetLocaleID(LCID* pLocaleID) override {
    *pLocaleID = 0x409;
    return S_OK;
  }
  STDMETHODIMP GetPageContainer(IUnknown** ppUnk) override {
    *ppUnk = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  LONG References() const { return m_cRef; }

 private:
  LONG m_cRef = 1;
};

LVP_END_COM_CLASSES

}  // namespace lvp_test
