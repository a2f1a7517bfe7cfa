// The filter object: construction, interfaces, pins and the small interfaces it answers.
#include "filter/live_video_processor.h"

#include <control.h>
#include <oleauto.h>
#include <vfwmsgs.h>

#include <new>

#include "base/product_identity.h"

namespace {

const WCHAR kDisplayName[] = LVP_OLESTR(LVP_PRODUCT_NAME);
const char kSettingsKey[] = LVP_SETTINGS_KEY;

}  // namespace

CUnknown* CALLBACK CLiveVideoProcessor::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  HRESULT hr = S_OK;
  auto* pFilter = new (std::nothrow) CLiveVideoProcessor(pUnk, &hr);
  if (pFilter == nullptr) {
    if (phr != nullptr) *phr = E_OUTOFMEMORY;
    return nullptr;
  }
  if (hr == E_OUTOFMEMORY) {
    // Nobody holds a reference yet: the object goes as it was built.
    delete pFilter;
    if (phr != nullptr) *phr = E_OUTOFMEMORY;
    return nullptr;
  }
  if (FAILED(hr) && phr != nullptr) *phr = hr;
  return pFilter;
}

CLiveVideoProcessor::CLiveVideoProcessor(LPUNKNOWN pUnk, HRESULT* phr)
    : CTransformFilter(nullptr, pUnk, CLSID_XMVLiveProc),
      CMediaTypeConverter2("XMVLiveProc"),
      CXDAVCmnImp(kSettingsKey, phr) {}

CLiveVideoProcessor::~CLiveVideoProcessor() {
  // The pass-through is aggregated into us: it goes with us, whatever its count says.
  delete m_pPosPassThru;
  m_pPosPassThru = nullptr;
}

STDMETHODIMP CLiveVideoProcessor::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking)) {
    if (m_pPosPassThru == nullptr) {
      CBasePin* pInput = GetPin(0);
      HRESULT hr = S_OK;
      auto* pPassThru = new (std::nothrow)
          CPosPassThru(NAME("Live video processor seeking"), GetOwner(), &hr, static_cast<IPin*>(pInput));
      if (pPassThru == nullptr) {
        *ppv = nullptr;
        return E_OUTOFMEMORY;
      }
      if (FAILED(hr)) {
        delete pPassThru;
        *ppv = nullptr;
        return E_NOINTERFACE;
      }
      m_pPosPassThru = pPassThru;
    }
    return m_pPosPassThru->NonDelegatingQueryInterface(riid, ppv);
  }
  if (IsEqualIID(riid, IID_IVMRFilterConfig)) return GetInterface(static_cast<IVMRFilterConfig*>(this), ppv);
  if (IsEqualIID(riid, IID_IXMAVBase)) return GetInterface(static_cast<IXMAVBase*>(this), ppv);
  if (IsEqualIID(riid, IID_IXMVLiveProc) || IsEqualIID(riid, IID_IDispatch)) {
    return GetInterface(static_cast<IXMVLiveProc*>(this), ppv);
  }
  if (IsEqualIID(riid, IID_IXMMCommon)) return GetInterface(static_cast<IXMMCommon*>(this), ppv);
  if (IsEqualIID(riid, IID_IXMMCommon1)) return GetInterface(static_cast<IXMMCommon1*>(this), ppv);
  if (IsEqualIID(riid, IID_ISpecifyPropertyPages)) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (IsEqualIID(riid, IID_IPersistStream)) return GetInterface(static_cast<IPersistStream*>(this), ppv);
  if (IsEqualIID(riid, IID_IXMVLiveProcOutput)) return GetInterface(static_cast<IXMVLiveProcOutput*>(this), ppv);
  if (IsEqualIID(riid, IID_IProvideClassInfo)) return GetInterface(static_cast<IProvideClassInfo*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CLiveVideoProcessor::GetPin(int n) {
  HRESULT hr = S_OK;
  if (m_pInput == nullptr) {
    m_pInput = new (std::nothrow) CLiveVideoProcessorInputPin(this, &hr);
    if (m_pInput != nullptr && FAILED(hr)) {
      delete m_pInput;
      m_pInput = nullptr;
    }
  }
  if (m_pInput != nullptr && m_pOutput == nullptr) {
    hr = S_OK;
    m_pOutput = new (std::nothrow) CLiveVideoProcessorOutputPin(this, &hr);
    if (m_pOutput == nullptr || FAILED(hr)) {
      delete m_pOutput;
      m_pOutput = nullptr;
      delete m_pInput;
      m_pInput = nullptr;
    }
  }
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

HRESULT CLiveVideoProcessor::OnMediaTypeChanged(BOOL bOutput, IMediaSample*, CMediaType* pStoredType) {
  CBasePin* pPin = bOutput ? static_cast<CBasePin*>(m_pOutput) : static_cast<CBasePin*>(m_pInput);
  // Under the pin's connection lock, as every change of its type: application threads copy it
  // under that lock alone.
  if (pPin != nullptr && pStoredType != nullptr) pPin->StoreCurrentMediaType(*pStoredType);
  return S_OK;
}

// ---- IVMRFilterConfig --------------------------------------------------------------------------

STDMETHODIMP CLiveVideoProcessor::SetImageCompositor(IVMRImageCompositor*) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessor::SetNumberOfStreams(DWORD) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessor::GetNumberOfStreams(DWORD*) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessor::SetRenderingPrefs(DWORD) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessor::GetRenderingPrefs(DWORD*) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessor::SetRenderingMode(DWORD) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessor::GetRenderingMode(DWORD*) { return E_NOTIMPL; }

// ---- IXMAVBase, ISpecifyPropertyPages ----------------------------------------------------------

STDMETHODIMP CLiveVideoProcessor::GetDisplayName(BSTR* pbstrName) {
  CheckPointer(pbstrName, E_POINTER);
  *pbstrName = SysAllocString(kDisplayName);
  return *pbstrName != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CLiveVideoProcessor::GetPages(CAUUID* pPages) {
  CheckPointer(pPages, E_POINTER);
  pPages->cElems = 0;
  // The Output page first: a property frame opens on its first page.
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
  if (pPages->pElems == nullptr) return E_OUTOFMEMORY;
  pPages->cElems = 2;
  pPages->pElems[0] = CLSID_XMVLiveProcOutputPage;
  pPages->pElems[1] = CLSID_XMVLiveProcAboutPage;
  return S_OK;
}
