#include "tests/about/test_objects.h"

#include <oleauto.h>

namespace lvp_test {

STDMETHODIMP TestFilter::QueryInterface(REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
    *ppv = static_cast<IBaseFilter*>(this);
  else if (riid == IID_IXMAVBase && m_options.answersDisplayName)
    *ppv = static_cast<IXMAVBase*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP TestFilter::GetClassID(CLSID* pClassID) {
  if (FAILED(m_options.classIdResult)) return m_options.classIdResult;
  *pClassID = m_options.classId;
  return S_OK;
}

STDMETHODIMP TestFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  if (FAILED(m_options.filterInfoResult)) return m_options.filterInfoResult;
  size_t n = m_options.graphName.size() < MAX_FILTER_NAME - 1 ? m_options.graphName.size() : MAX_FILTER_NAME - 1;
  for (size_t i = 0; i < n; i++) pInfo->achName[i] = (WCHAR)m_options.graphName[i];
  pInfo->achName[n] = 0;
  pInfo->pGraph = reinterpret_cast<IFilterGraph*>(&m_graph);
  m_graph.AddRef();
  return S_OK;
}

STDMETHODIMP TestFilter::GetDisplayName(BSTR* pbstrName) {
  if (FAILED(m_options.displayNameResult)) return m_options.displayNameResult;
  *pbstrName = SysAllocString(reinterpret_cast<const OLECHAR*>(m_options.displayName.c_str()));
  return *pbstrName ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP PlainObject::QueryInterface(REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (riid != IID_IUnknown) return E_NOINTERFACE;
  *ppv = this;
  AddRef();
  return S_OK;
}

STDMETHODIMP TestPageSite::QueryInterface(REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IPropertyPageSite) return E_NOINTERFACE;
  *ppv = this;
  AddRef();
  return S_OK;
}

}  // namespace lvp_test
