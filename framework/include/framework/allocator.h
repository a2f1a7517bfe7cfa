// CBaseAllocator: a pool of media samples with the commit/decommit protocol of IMemAllocator.
// CMemAllocator: the pool over one block of memory of its own.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <condition_variable>
#include <mutex>

#include "framework/com_base.h"
#include "framework/media_sample.h"

LVP_BEGIN_COM_CLASSES

class CBaseAllocator : public CUnknown, public IMemAllocator {
 public:
  CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
  ~CBaseAllocator() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Stores the request and reports it as granted. VFW_E_ALREADY_COMMITTED while committed,
  // VFW_E_BUFFERS_OUTSTANDING while samples are out.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  // Allocates the buffers (VFW_E_SIZENOTSET before any SetProperties). Committing again while
  // a decommit waits for outstanding samples keeps the buffers.
  STDMETHODIMP Commit() override;
  // GetBuffer fails from now on, waiting callers included; the buffers are freed when the last
  // outstanding sample comes back.
  STDMETHODIMP Decommit() override;
  // Waits for a free buffer unless AM_GBF_NOWAIT (VFW_E_TIMEOUT); VFW_E_NOT_COMMITTED when
  // not committed or decommitted while waiting. A sample keeps its allocator alive.
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                         DWORD dwFlags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

  // Samples handed out and not yet returned.
  LONG OutstandingSamples();

 protected:
  // Called under m_mutex: make m_lCount samples of m_lSize bytes (after m_lPrefix) and put them
  // on the free list; and destroy them all (none is outstanding).
  virtual HRESULT Alloc();
  virtual void Free() = 0;

  // Free list, called under m_mutex.
  void PutFree(CMediaSample* pSample);
  CMediaSample* TakeFree();

  std::mutex m_mutex;
  std::condition_variable m_cvFree;
  CMediaSample* m_pFreeList = nullptr;
  LONG m_lFree = 0;       // samples on the free list
  LONG m_lAllocated = 0;  // samples that exist
  LONG m_lCount = 0;      // properties as granted
  LONG m_lSize = 0;
  LONG m_lAlignment = 0;
  LONG m_lPrefix = 0;
  BOOL m_bChanged = FALSE;
  BOOL m_bCommitted = FALSE;
  BOOL m_bDecommitInProgress = FALSE;

 private:
  HRESULT ReleaseBufferLocked(CMediaSample* pSample);
};

class CMemAllocator : public CBaseAllocator {
 public:
  CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
  ~CMemAllocator() override;

  // For a factory template row.
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  // VFW_E_BADALIGN unless the alignment is a power of two; E_INVALIDARG for negative counts or
  // sizes. The buffer size is rounded up so that prefix + buffer is a multiple of the alignment;
  // pActual reports what was granted.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;

 protected:
  HRESULT Alloc() override;
  void Free() override;

 private:
  BYTE* m_pBuffer = nullptr;
};

LVP_END_COM_CLASSES
