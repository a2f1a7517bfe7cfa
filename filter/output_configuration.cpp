// The filter's output configuration: taking it, its types and capabilities, its settings and
// IPersistStream.
#include <windows.h>
#include <vfwmsgs.h>

#include "filter/live_video_processor.h"

LiveVideoOutputConfig CLiveVideoProcessor::GetOutputConfig() const {
  CAutoLock lock(&m_csConfig);
  return m_Config;
}

HRESULT CLiveVideoProcessor::SetOutputConfig(const LiveVideoOutputConfig*) { return E_NOTIMPL; }
HRESULT CLiveVideoProcessor::ClearOutputConfig() { return E_NOTIMPL; }
HRESULT CLiveVideoProcessor::GetReachableFormats(VideoFormatId*, LONG*) { return E_NOTIMPL; }
HRESULT CLiveVideoProcessor::GetConfiguredMediaType(CMediaType*) { return E_NOTIMPL; }
HRESULT CLiveVideoProcessor::GetFormatCaps(int, CMediaType*, VIDEO_STREAM_CONFIG_CAPS*) { return E_NOTIMPL; }
bool CLiveVideoProcessor::MatchesOutputConfig(const AM_MEDIA_TYPE*) const { return true; }
HRESULT CLiveVideoProcessor::Serialize(XRCommon::CXRArchive&) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessor::GetClassID(CLSID* pClsID) { return CTransformFilter::GetClassID(pClsID); }
STDMETHODIMP CLiveVideoProcessor::IsDirty() { return S_FALSE; }
STDMETHODIMP CLiveVideoProcessor::Load(IStream*) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessor::Save(IStream*, BOOL) { return E_NOTIMPL; }
STDMETHODIMP CLiveVideoProcessor::GetSizeMax(ULARGE_INTEGER*) { return E_NOTIMPL; }
