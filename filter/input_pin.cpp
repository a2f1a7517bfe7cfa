// The input pin: it behaves towards a live source like a video renderer's. It takes a new type on
// its running connection, may be disconnected while the filter runs, and answers the renderer
// interfaces sources look for with stubs.
#include <windows.h>
#include <vfwmsgs.h>

#include "filter/live_video_processor.h"

namespace {

// The refusal codes of a type check, as a connection reports them.
HRESULT TypeRefusal(HRESULT hr) {
  return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
}

}  // namespace

CLiveVideoProcessorInputPin::CLiveVideoProcessorInputPin(CLiveVideoProcessor* pFilter, HRESULT* phr)
    : CTransformInputPin(NAME("Live video processor input"), pFilter, phr, OLESTR("Input")), m_pProcessor(pFilter) {}

CLiveVideoProcessorInputPin::~CLiveVideoProcessorInputPin() = default;

STDMETHODIMP CLiveVideoProcessorInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IMixerPinConfig)) return GetInterface(static_cast<IMixerPinConfig*>(this), ppv);
  if (IsEqualIID(riid, IID_IVPNotify)) return GetInterface(static_cast<IVPNotify*>(this), ppv);
  if (IsEqualIID(riid, IID_IPinConnection)) return GetInterface(static_cast<IPinConnection*>(this), ppv);
  if (IsEqualIID(riid, IID_IVMRVideoStreamControl)) {
    return GetInterface(static_cast<IVMRVideoStreamControl*>(this), ppv);
  }
  return CTransformInputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CLiveVideoProcessorInputPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  CheckPointer(pConnector, E_POINTER);
  CheckPointer(pmt, E_POINTER);
  CAutoLock lock(m_pLock);
  IPin* pConnected = m_Connected;
  // Our own peer may come back with a new type, in any state: that is a live format change.
  if (pConnected != nullptr && pConnected != pConnector) return VFW_E_ALREADY_CONNECTED;
  const bool bWasConnected = pConnected != nullptr;
  HRESULT hr = CheckConnect(pConnector);
  if (FAILED(hr)) {
    if (!bWasConnected) BreakConnect();
    return hr;
  }
  const CMediaType* pType = static_cast<const CMediaType*>(pmt);
  // A format length without a block would send every reader of the type to a null pointer.
  hr = (pmt->cbFormat != 0 && pmt->pbFormat == nullptr) ? VFW_E_TYPE_NOT_ACCEPTED : CheckMediaType(pType);
  if (hr != S_OK) {
    if (!bWasConnected) BreakConnect();
    return TypeRefusal(hr);
  }
  if (bWasConnected) return ChangeLiveType(pConnector, pType);

  pConnector->AddRef();
  SetConnected(pConnector);
  hr = SetMediaType(pType);
  if (SUCCEEDED(hr)) hr = CompleteConnect(pConnector);
  if (SUCCEEDED(hr)) return S_OK;
  TakeConnected();
  pConnector->Release();
  BreakConnect();
  return hr;
}

HRESULT CLiveVideoProcessorInputPin::ChangeLiveType(IPin* pConnector, const CMediaType* pmt) {
  // No sample is in the pacing loop while the type changes, so a held frame is always of the
  // type the converter has.
  CAutoLock lock(m_pProcessor->ReceiveLock());
  HRESULT hr = S_OK;
  const CMediaType previous(m_mt, &hr);
  if (FAILED(hr)) return hr;
  hr = SetMediaType(pmt);
  if (SUCCEEDED(hr)) hr = CompleteConnect(pConnector);
  if (FAILED(hr)) {
    // The source hears that its change failed and goes on with the old type: so do we.
    StoreCurrentMediaType(previous);
    m_pProcessor->SetConverterMediaType(FALSE, &previous);
    return hr;
  }
  if (!CMediaTypeConverter2::IsSameMediaType(previous, *pmt)) m_pProcessor->CountFormatChange();
  return S_OK;
}

STDMETHODIMP CLiveVideoProcessorInputPin::Disconnect() {
  CAutoLock lock(m_pLock);
  return DisconnectInternal();
}

STDMETHODIMP CLiveVideoProcessorInputPin::QueryId(LPWSTR* Id) { return AMGetWideString(OLESTR("In"), Id); }

// ---- IPinConnection ----------------------------------------------------------------------------

STDMETHODIMP CLiveVideoProcessorInputPin::DynamicQueryAccept(const AM_MEDIA_TYPE* pmt) { return QueryAccept(pmt); }

STDMETHODIMP CLiveVideoProcessorInputPin::NotifyEndOfStream(HANDLE) { return S_OK; }

STDMETHODIMP CLiveVideoProcessorInputPin::IsEndPin() { return S_FALSE; }

STDMETHODIMP CLiveVideoProcessorInputPin::DynamicDisconnect() { return Disconnect(); }

// ---- renderer interfaces -----------------------------------------------------------------------

STDMETHODIMP CLiveVideoProcessorInputPin::SetRelativePosition(DWORD, DWORD, DWORD, DWORD) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::GetRelativePosition(DWORD*, DWORD*, DWORD*, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::SetZOrder(DWORD) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::GetZOrder(DWORD*) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::SetColorKey(COLORKEY*) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::GetColorKey(COLORKEY*, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::SetBlendingParameter(DWORD) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::GetBlendingParameter(DWORD*) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::SetAspectRatioMode(AM_ASPECT_RATIO_MODE) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::GetAspectRatioMode(AM_ASPECT_RATIO_MODE*) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::SetStreamTransparent(BOOL) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::GetStreamTransparent(BOOL*) { return E_NOTIMPL; }

STDMETHODIMP CLiveVideoProcessorInputPin::RenegotiateVPParameters() { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::SetDeinterlaceMode(AMVP_MODE) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::GetDeinterlaceMode(AMVP_MODE*) { return E_NOTIMPL; }

STDMETHODIMP CLiveVideoProcessorInputPin::SetColorKey(LPDDCOLORKEY) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::GetColorKey(LPDDCOLORKEY) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessorInputPin::SetStreamActiveState(BOOL) { return S_OK; }
STDMETHODIMP CLiveVideoProcessorInputPin::GetStreamActiveState(BOOL*) { return E_NOTIMPL; }
