// CMediaSample: a buffer of an allocator with its times, flags and an attached media type,
// answering IMediaSample and IMediaSample2. Its last Release hands it back to the allocator.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <atomic>

#include "framework/com_base.h"

class CBaseAllocator;

LVP_BEGIN_COM_CLASSES

class CMediaSample : public IMediaSample2 {
 public:
  CMediaSample(LPCTSTR pName, CBaseAllocator* pAllocator, HRESULT* phr, LPBYTE pBuffer = nullptr,
               LONG length = 0);
  virtual ~CMediaSample();
  CMediaSample(const CMediaSample&) = delete;
  CMediaSample& operator=(const CMediaSample&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // Points the sample at cBytes of storage it does not own (the allocator does).
  HRESULT SetPointer(BYTE* ptr, LONG cBytes);

  STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
  STDMETHODIMP_(LONG) GetSize() override;
  // VFW_E_SAMPLE_TIME_NOT_SET without a start time; VFW_S_NO_STOP_TIME (stop = start + 1)
  // with a start time only.
  STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  // A null start clears both times; a null end clears the stop time only.
  STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  STDMETHODIMP IsSyncPoint() override;
  STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
  STDMETHODIMP IsPreroll() override;
  STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
  STDMETHODIMP_(LONG) GetActualDataLength() override;
  // VFW_E_BUFFER_OVERFLOW beyond the buffer, E_INVALIDARG for a negative length.
  STDMETHODIMP SetActualDataLength(LONG lLen) override;
  // S_OK with a task-allocated copy (DeleteMediaType), or S_FALSE and null without a type.
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
  // A copy of pMediaType is attached; null detaches the type.
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
  STDMETHODIMP IsDiscontinuity() override;
  STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
  STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
  // Two null pointers clear the media time.
  STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

  // The first cbProperties bytes of the sample's AM_SAMPLE2_PROPERTIES; pMediaType in it is
  // the sample's own type, valid while the sample is.
  STDMETHODIMP GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
  // Sets the properties the first cbProperties bytes cover; the buffer cannot be changed
  // (pbBuffer and cbBuffer must be 0).
  STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

 protected:
  friend class CBaseAllocator;
  friend class CMemAllocator;

  // Back to the state of a fresh buffer: no times, flags or type, full-length data.
  void ResetProperties();

  DWORD m_dwFlags = 0;  // AM_SAMPLE_* flags
  DWORD m_dwTypeSpecificFlags = 0;
  LPBYTE m_pBuffer;
  LONG m_lActual;
  LONG m_cbBuffer;
  CBaseAllocator* m_pAllocator;
  CMediaSample* m_pNext = nullptr;  // the allocator's free list
  REFERENCE_TIME m_Start = 0;
  REFERENCE_TIME m_End = 0;
  LONGLONG m_MediaStart = 0;
  LONGLONG m_MediaEnd = 0;
  AM_MEDIA_TYPE* m_pMediaType = nullptr;
  DWORD m_dwStreamId = AM_STREAM_MEDIA;
  std::atomic<LONG> m_cRef{0};

 private:
  BOOL m_bMediaTimeValid = FALSE;
};

LVP_END_COM_CLASSES
