// The filter's answers to the common multimedia interface: its name, its graph's state, its two
// pins and the formats they carry. The settings entry points are CXDAVCmnImp's own: this filter
// keeps no settings.
#include <windows.h>
#include <control.h>
#include <oleauto.h>

#include "convert/video_format.h"
#include "filter/live_video_processor.h"

namespace {

// What GetInputPinCode and GetOutputPinCode report: the pin carries video.
constexpr LONG kVideoPinCode = 1;
// How long GetGraphState lets the graph settle into its state.
constexpr LONG kGraphStateTimeoutMs = 1000;

HRESULT VideoPinCode(LONG nIndex, LONG* pnCode) {
  if (nIndex != 0) return E_INVALIDARG;
  CheckPointer(pnCode, E_POINTER);
  *pnCode = kVideoPinCode;
  return S_OK;
}

}  // namespace

STDMETHODIMP CLiveVideoProcessor::GetFilterName(BSTR* pbstrName) { return GetDisplayName(pbstrName); }

STDMETHODIMP CLiveVideoProcessor::GetGraphState(LONG* pnState) {
  CheckPointer(pnState, E_POINTER);
  IFilterGraph* pGraph = nullptr;
  {
    // The graph is called without our lock: it takes its own and calls back into filters.
    CAutoLock lock(&m_csFilter);
    pGraph = m_pGraph;
    if (pGraph != nullptr) pGraph->AddRef();
  }
  if (pGraph == nullptr) {
    *pnState = 0;
    return S_OK;
  }
  IGraphBuilder* pBuilder = nullptr;
  HRESULT hr = pGraph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&pBuilder));
  pGraph->Release();
  if (FAILED(hr) || pBuilder == nullptr) return E_NOINTERFACE;
  IMediaControl* pControl = nullptr;
  hr = pBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
  pBuilder->Release();
  if (FAILED(hr) || pControl == nullptr) return E_NOINTERFACE;
  OAFilterState state = 0;
  hr = pControl->GetState(kGraphStateTimeoutMs, &state);
  pControl->Release();
  if (FAILED(hr)) return hr;
  // A graph still on its way reports where it is going to; that is the answer too.
  *pnState = static_cast<LONG>(state);
  return S_OK;
}

STDMETHODIMP CLiveVideoProcessor::GetInputPinCount(LONG* pnCount) {
  CheckPointer(pnCount, E_POINTER);
  *pnCount = 1;
  return S_OK;
}

STDMETHODIMP CLiveVideoProcessor::GetOutputPinCount(LONG* pnCount) {
  CheckPointer(pnCount, E_POINTER);
  *pnCount = 1;
  return S_OK;
}

HRESULT CLiveVideoProcessor::PinName(BOOL bOutput, LONG nIndex, BSTR* pbstrName) {
  if (nIndex != 0) return E_INVALIDARG;
  CheckPointer(pbstrName, E_POINTER);
  CBasePin* pPin = CommonPin(bOutput);
  if (pPin == nullptr) return E_FAIL;
  PIN_INFO info = {};
  if (FAILED(pPin->QueryPinInfo(&info))) return E_FAIL;
  if (info.pFilter != nullptr) info.pFilter->Release();
  BSTR name = SysAllocString(info.achName);
  if (name == nullptr) return E_FAIL;
  *pbstrName = name;
  return S_OK;
}

HRESULT CLiveVideoProcessor::PinConnected(BOOL bOutput, LONG nIndex, VARIANT_BOOL* pbConnected) {
  if (nIndex != 0) return E_INVALIDARG;
  CheckPointer(pbConnected, E_POINTER);
  CBasePin* pPin = CommonPin(bOutput);
  if (pPin == nullptr) return S_FALSE;
  CAutoLock lock(&m_csFilter);
  *pbConnected = pPin->IsConnected() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLiveVideoProcessor::PinHeaderValue(BOOL bOutput, LONG nIndex, HeaderField field, LONG* pnValue) {
  if (nIndex != 0) return E_INVALIDARG;
  CheckPointer(pnValue, E_POINTER);
  LONG value = -1;
  CBasePin* pPin = CommonPin(bOutput);
  if (pPin != nullptr) {
    // A copy: a sample may bring the pin a new type on the streaming thread meanwhile.
    CMediaType mt;
    const BITMAPINFOHEADER* pHeader = pPin->ConnectionMediaType(&mt) == S_OK ? GetBitmapHeader(&mt) : nullptr;
    if (pHeader != nullptr) {
      switch (field) {
        case HeaderField::kWidth:
          value = pHeader->biWidth;
          break;
        case HeaderField::kHeight:
          value = pHeader->biHeight;
          break;
        case HeaderField::kBitCount:
          value = static_cast<LONG>(pHeader->biBitCount);
          break;
      }
    }
  }
  *pnValue = value;
  return S_OK;
}

STDMETHODIMP CLiveVideoProcessor::GetInputPinName(LONG nIndex, BSTR* pbstrName) {
  return PinName(FALSE, nIndex, pbstrName);
}
STDMETHODIMP CLiveVideoProcessor::GetOutputPinName(LONG nIndex, BSTR* pbstrName) {
  return PinName(TRUE, nIndex, pbstrName);
}
STDMETHODIMP CLiveVideoProcessor::IsInputPinConnected(LONG nIndex, VARIANT_BOOL* pbConnected) {
  return PinConnected(FALSE, nIndex, pbConnected);
}
STDMETHODIMP CLiveVideoProcessor::IsOutputPinConnected(LONG nIndex, VARIANT_BOOL* pbConnected) {
  return PinConnected(TRUE, nIndex, pbConnected);
}

STDMETHODIMP CLiveVideoProcessor::GetInputPinCode(LONG nIndex, LONG* pnCode) { return VideoPinCode(nIndex, pnCode); }
STDMETHODIMP CLiveVideoProcessor::GetOutputPinCode(LONG nIndex, LONG* pnCode) { return VideoPinCode(nIndex, pnCode); }

STDMETHODIMP CLiveVideoProcessor::GetInputWidth(LONG nIndex, LONG* pnWidth) {
  return PinHeaderValue(FALSE, nIndex, HeaderField::kWidth, pnWidth);
}
STDMETHODIMP CLiveVideoProcessor::GetInputHeight(LONG nIndex, LONG* pnHeight) {
  return PinHeaderValue(FALSE, nIndex, HeaderField::kHeight, pnHeight);
}
STDMETHODIMP CLiveVideoProcessor::GetOutputWidth(LONG nIndex, LONG* pnWidth) {
  return PinHeaderValue(TRUE, nIndex, HeaderField::kWidth, pnWidth);
}
STDMETHODIMP CLiveVideoProcessor::GetOutputHeight(LONG nIndex, LONG* pnHeight) {
  return PinHeaderValue(TRUE, nIndex, HeaderField::kHeight, pnHeight);
}
STDMETHODIMP CLiveVideoProcessor::GetInputBitCount(LONG nIndex, LONG* pnBitCount) {
  return PinHeaderValue(FALSE, nIndex, HeaderField::kBitCount, pnBitCount);
}
STDMETHODIMP CLiveVideoProcessor::GetOutputBitCount(LONG nIndex, LONG* pnBitCount) {
  return PinHeaderValue(TRUE, nIndex, HeaderField::kBitCount, pnBitCount);
}
