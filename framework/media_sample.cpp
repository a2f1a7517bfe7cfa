#include "framework/media_sample.h"

#include <vfwmsgs.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/allocator.h"
#include "framework/media_type.h"

CMediaSample::CMediaSample(LPCTSTR, CBaseAllocator* pAllocator, HRESULT* phr, LPBYTE pBuffer, LONG length)
    : m_pBuffer(pBuffer), m_lActual(length), m_cbBuffer(length), m_pAllocator(pAllocator) {
  if (length < 0 && phr != nullptr) *phr = VFW_E_BUFFER_OVERFLOW;
  if (length < 0) m_lActual = m_cbBuffer = 0;
}

CMediaSample::~CMediaSample() {
  if (m_pMediaType != nullptr) DeleteMediaType(m_pMediaType);
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IMediaSample) || IsEqualIID(riid, IID_IMediaSample2) ||
      IsEqualIID(riid, IID_IUnknown)) {
    return GetInterface(static_cast<IMediaSample2*>(this), ppv);
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() { return static_cast<ULONG>(++m_cRef); }

STDMETHODIMP_(ULONG) CMediaSample::Release() {
  LONG remaining = --m_cRef;
  if (remaining != 0) return static_cast<ULONG>(remaining);
  ResetProperties();
  if (m_pAllocator != nullptr) {
    m_pAllocator->ReleaseBuffer(this);
  } else {
    delete this;
  }
  return 0;
}

void CMediaSample::ResetProperties() {
  if (m_pMediaType != nullptr) {
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
  }
  m_dwFlags = 0;
  m_dwTypeSpecificFlags = 0;
  m_dwStreamId = AM_STREAM_MEDIA;
  m_bMediaTimeValid = FALSE;
  m_lActual = m_cbBuffer;
}

HRESULT CMediaSample::SetPointer(BYTE* ptr, LONG cBytes) {
  if (cBytes < 0) return VFW_E_BUFFER_OVERFLOW;
  m_pBuffer = ptr;
  m_cbBuffer = cBytes;
  m_lActual = cBytes;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** ppBuffer) {
  CheckPointer(ppBuffer, E_POINTER);
  *ppBuffer = m_pBuffer;
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (!(m_dwFlags & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
  CheckPointer(pTimeStart, E_POINTER);
  CheckPointer(pTimeEnd, E_POINTER);
  *pTimeStart = m_Start;
  if (m_dwFlags & AM_SAMPLE_STOPVALID) {
    *pTimeEnd = m_End;
    return S_OK;
  }
  // A start with no stop reads as lasting one unit; the last representable time cannot.
  *pTimeEnd = m_Start == INT64_MAX ? m_Start : m_Start + 1;
  return VFW_S_NO_STOP_TIME;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (pTimeStart == nullptr) {
    m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    return S_OK;
  }
  m_Start = *pTimeStart;
  m_dwFlags |= AM_SAMPLE_TIMEVALID;
  if (pTimeEnd != nullptr) {
    m_End = *pTimeEnd;
    m_dwFlags |= AM_SAMPLE_STOPVALID;
  } else {
    m_dwFlags &= ~AM_SAMPLE_STOPVALID;
  }
  return S_OK;
}

static void SetFlag(DWORD* flags, DWORD flag, BOOL on) {
  if (on) {
    *flags |= flag;
  } else {
    *flags &= ~flag;
  }
}

STDMETHODIMP CMediaSample::IsSyncPoint() { return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL bIsSyncPoint) {
  SetFlag(&m_dwFlags, AM_SAMPLE_SPLICEPOINT, bIsSyncPoint);
  return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() { return (m_dwFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetPreroll(BOOL bIsPreroll) {
  SetFlag(&m_dwFlags, AM_SAMPLE_PREROLL, bIsPreroll);
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(LONG lLen) {
  if (lLen < 0) return E_INVALIDARG;
  if (lLen > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = lLen;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
  CheckPointer(ppMediaType, E_POINTER);
  *ppMediaType = nullptr;
  if (!(m_dwFlags & AM_SAMPLE_TYPECHANGED) || m_pMediaType == nullptr) return S_FALSE;
  *ppMediaType = CreateMediaType(m_pMediaType);
  return *ppMediaType != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
  AM_MEDIA_TYPE* copy = nullptr;
  if (pMediaType != nullptr) {
    copy = CreateMediaType(pMediaType);
    if (copy == nullptr) return E_OUTOFMEMORY;  // the old type stays
  }
  if (m_pMediaType != nullptr) DeleteMediaType(m_pMediaType);
  m_pMediaType = copy;
  SetFlag(&m_dwFlags, AM_SAMPLE_TYPECHANGED, copy != nullptr);
  return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() {
  return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL bDiscontinuity) {
  SetFlag(&m_dwFlags, AM_SAMPLE_DATADISCONTINUITY, bDiscontinuity);
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (!m_bMediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
  CheckPointer(pTimeStart, E_POINTER);
  CheckPointer(pTimeEnd, E_POINTER);
  *pTimeStart = m_MediaStart;
  *pTimeEnd = m_MediaEnd;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (pTimeStart == nullptr && pTimeEnd == nullptr) {
    m_bMediaTimeValid = FALSE;
    return S_OK;
  }
  CheckPointer(pTimeStart, E_POINTER);
  CheckPointer(pTimeEnd, E_POINTER);
  m_MediaStart = *pTimeStart;
  m_MediaEnd = *pTimeEnd;
  m_bMediaTimeValid = TRUE;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties) {
  if (cbProperties == 0) return S_OK;
  CheckPointer(pbProperties, E_POINTER);
  if (cbProperties > sizeof(AM_SAMPLE2_PROPERTIES)) return E_INVALIDARG;
  AM_SAMPLE2_PROPERTIES props = {};
  props.cbData = sizeof(props);
  props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
  props.dwSampleFlags = m_dwFlags;
  props.lActual = m_lActual;
  props.tStart = m_Start;
  props.tStop = (m_dwFlags & AM_SAMPLE_STOPVALID) ? m_End : m_Start + 1;
  props.dwStreamId = m_dwStreamId;
  props.pMediaType = (m_dwFlags & AM_SAMPLE_TYPECHANGED) ? m_pMediaType : nullptr;
  props.pbBuffer = m_pBuffer;
  props.cbBuffer = m_cbBuffer;
  std::memcpy(pbProperties, &props, cbProperties);
  return S_OK;
}

STDMETHODIMP CMediaSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties) {
  if (cbProperties == 0) return S_OK;
  CheckPointer(pbProperties, E_POINTER);
  if (cbProperties > sizeof(AM_SAMPLE2_PROPERTIES)) return E_INVALIDARG;
  AM_SAMPLE2_PROPERTIES props = {};
  std::memcpy(&props, pbProperties, cbProperties);
  auto covers = [cbProperties](size_t offset, size_t size) { return cbProperties >= offset + size; };
#define LVP_COVERS(field) covers(offsetof(AM_SAMPLE2_PROPERTIES, field), sizeof(props.field))
  // Everything is checked before anything changes.
  if (props.pbBuffer != nullptr || props.cbBuffer != 0) return E_INVALIDARG;
  if (LVP_COVERS(lActual) && (props.lActual < 0 || props.lActual > m_cbBuffer)) return E_INVALIDARG;
  BOOL bSetType = LVP_COVERS(pMediaType) && LVP_COVERS(dwSampleFlags) &&
                  (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED);
  AM_MEDIA_TYPE* newType = nullptr;
  if (bSetType) {
    if (props.pMediaType == nullptr) return E_INVALIDARG;
    newType = CreateMediaType(props.pMediaType);
    if (newType == nullptr) return E_OUTOFMEMORY;
  }
  if (LVP_COVERS(dwTypeSpecificFlags)) m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
  if (LVP_COVERS(dwSampleFlags)) {
    // The attached type follows the type fields, not the flag alone.
    DWORD typeFlag = m_dwFlags & AM_SAMPLE_TYPECHANGED;
    m_dwFlags = (props.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED) | typeFlag;
  }
  if (LVP_COVERS(lActual)) m_lActual = props.lActual;
  if (LVP_COVERS(tStart)) m_Start = props.tStart;
  if (LVP_COVERS(tStop)) m_End = props.tStop;
  if (LVP_COVERS(dwStreamId)) m_dwStreamId = props.dwStreamId;
  if (LVP_COVERS(pMediaType) && LVP_COVERS(dwSampleFlags)) {
    if (m_pMediaType != nullptr) DeleteMediaType(m_pMediaType);
    m_pMediaType = newType;
    SetFlag(&m_dwFlags, AM_SAMPLE_TYPECHANGED, newType != nullptr);
  }
#undef LVP_COVERS
  return S_OK;
}
