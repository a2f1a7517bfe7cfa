#include "framework/pos_passthru.h"

#include <vfwmsgs.h>

#include <new>

CPosPassThru::CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CUnknown(pName, pUnk), m_pPin(pPin) {
  if (pPin == nullptr && phr != nullptr) *phr = E_POINTER;
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (IsEqualIID(riid, IID_IMediaPosition)) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPosPassThru::GetPeerInterface(REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (m_pPin == nullptr) return E_POINTER;
  IPin* pConnected = nullptr;
  if (FAILED(m_pPin->ConnectedTo(&pConnected)) || pConnected == nullptr) return VFW_E_NOT_CONNECTED;
  HRESULT hr = pConnected->QueryInterface(riid, ppv);
  pConnected->Release();
  return FAILED(hr) ? E_NOTIMPL : S_OK;
}

template <class I, class Call>
HRESULT CPosPassThru::Forward(REFIID riid, Call call) {
  I* pPeer = nullptr;
  HRESULT hr = GetPeerInterface(riid, reinterpret_cast<void**>(&pPeer));
  if (FAILED(hr)) return hr;
  hr = call(pPeer);
  pPeer->Release();
  return hr;
}

#define LVP_SEEK(expr) return Forward<IMediaSeeking>(IID_IMediaSeeking, [&](IMediaSeeking* p) { return p->expr; })
#define LVP_POS(expr) return Forward<IMediaPosition>(IID_IMediaPosition, [&](IMediaPosition* p) { return p->expr; })

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* pCapabilities) { LVP_SEEK(GetCapabilities(pCapabilities)); }
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* pCapabilities) { LVP_SEEK(CheckCapabilities(pCapabilities)); }
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* pFormat) { LVP_SEEK(IsFormatSupported(pFormat)); }
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* pFormat) { LVP_SEEK(QueryPreferredFormat(pFormat)); }
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* pFormat) { LVP_SEEK(GetTimeFormat(pFormat)); }
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* pFormat) { LVP_SEEK(IsUsingTimeFormat(pFormat)); }
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* pFormat) { LVP_SEEK(SetTimeFormat(pFormat)); }
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* pDuration) { LVP_SEEK(GetDuration(pDuration)); }
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* pStop) { LVP_SEEK(GetStopPosition(pStop)); }
STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* pCurrent) { LVP_SEEK(GetCurrentPosition(pCurrent)); }
STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                             const GUID* pSourceFormat) {
  LVP_SEEK(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                        DWORD dwStopFlags) {
  LVP_SEEK(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}
STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) { LVP_SEEK(GetPositions(pCurrent, pStop)); }
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  LVP_SEEK(GetAvailable(pEarliest, pLatest));
}
STDMETHODIMP CPosPassThru::SetRate(double dRate) { LVP_SEEK(SetRate(dRate)); }
STDMETHODIMP CPosPassThru::GetRate(double* pdRate) { LVP_SEEK(GetRate(pdRate)); }
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* pllPreroll) { LVP_SEEK(GetPreroll(pllPreroll)); }

STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT* pctinfo) {
  CheckPointer(pctinfo, E_POINTER);
  *pctinfo = 0;
  return S_OK;
}
STDMETHODIMP CPosPassThru::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo != nullptr) *ppTInfo = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP CPosPassThru::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::get_Duration(REFTIME* plength) { LVP_POS(get_Duration(plength)); }
STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME llTime) { LVP_POS(put_CurrentPosition(llTime)); }
STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* pllTime) { LVP_POS(get_CurrentPosition(pllTime)); }
STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* pllTime) { LVP_POS(get_StopTime(pllTime)); }
STDMETHODIMP CPosPassThru::put_StopTime(REFTIME llTime) { LVP_POS(put_StopTime(llTime)); }
STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* pllTime) { LVP_POS(get_PrerollTime(pllTime)); }
STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME llTime) { LVP_POS(put_PrerollTime(llTime)); }
STDMETHODIMP CPosPassThru::put_Rate(double dRate) { LVP_POS(put_Rate(dRate)); }
STDMETHODIMP CPosPassThru::get_Rate(double* pdRate) { LVP_POS(get_Rate(pdRate)); }
STDMETHODIMP CPosPassThru::CanSeekForward(LONG* pCanSeekForward) { LVP_POS(CanSeekForward(pCanSeekForward)); }
STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* pCanSeekBackward) { LVP_POS(CanSeekBackward(pCanSeekBackward)); }

#undef LVP_SEEK
#undef LVP_POS

HRESULT WINAPI CreatePosPassThru(LPUNKNOWN pAgg, BOOL bRenderer, IPin* pPin, IUnknown** ppPassThru) {
  CheckPointer(ppPassThru, E_POINTER);
  *ppPassThru = nullptr;
  if (bRenderer) return E_NOTIMPL;
  HRESULT hr = S_OK;
  auto* pPassThru = new (std::nothrow) CPosPassThru(NAME("Seeking pass-through"), pAgg, &hr, pPin);
  if (pPassThru == nullptr) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete pPassThru;
    return hr;
  }
  *ppPassThru = pPassThru->GetInnerUnknown();
  (*ppPassThru)->AddRef();
  return S_OK;
}
