// The sink input pin: one type, and the checks of every sample before the sink sees it.
#include "framework/sink_pin.h"

#include <vfwmsgs.h>

CSinkInputPin::CSinkInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                             LPCWSTR pName, const CMediaType& type)
    : CBaseInputPin(pObjectName, pFilter, pLock, phr, pName), m_mtAccepted(type) {}

HRESULT CSinkInputPin::CheckMediaType(const CMediaType* pmt) {
  CheckPointer(pmt, E_POINTER);
  return *pmt == m_mtAccepted ? S_OK : S_FALSE;
}

HRESULT CSinkInputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0 || !m_mtAccepted.IsValid()) return VFW_S_NO_MORE_ITEMS;
  return pMediaType->Set(m_mtAccepted);
}

STDMETHODIMP CSinkInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) {
    OnRefused(hr);
    return hr;
  }
  return OnSample(pSample);
}
