#include "framework/allocator.h"

#include <vfwmsgs.h>

#include <cstdint>
#include <new>

CBaseAllocator::CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(pName, pUnk, phr) {}

CBaseAllocator::~CBaseAllocator() = default;

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IMemAllocator)) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  CheckPointer(pRequest, E_POINTER);
  CheckPointer(pActual, E_POINTER);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  if (m_lAllocated != m_lFree) return VFW_E_BUFFERS_OUTSTANDING;
  m_lCount = pRequest->cBuffers;
  m_lSize = pRequest->cbBuffer;
  m_lAlignment = pRequest->cbAlign;
  m_lPrefix = pRequest->cbPrefix;
  m_bChanged = TRUE;
  *pActual = *pRequest;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  CheckPointer(pProps, E_POINTER);
  std::lock_guard<std::mutex> lock(m_mutex);
  pProps->cBuffers = m_lCount;
  pProps->cbBuffer = m_lSize;
  pProps->cbAlign = m_lAlignment;
  pProps->cbPrefix = m_lPrefix;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Commit() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bCommitted) return S_OK;
  if (m_bDecommitInProgress) {
    // The buffers were never freed: take them up again.
    m_bDecommitInProgress = FALSE;
    m_bCommitted = TRUE;
    return S_OK;
  }
  HRESULT hr = Alloc();
  if (FAILED(hr)) return hr;
  m_bCommitted = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Decommit() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bCommitted) return S_OK;
  m_bCommitted = FALSE;
  if (m_lFree == m_lAllocated) {
    Free();
  } else {
    m_bDecommitInProgress = TRUE;
  }
  m_cvFree.notify_all();
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags) {
  CheckPointer(ppBuffer, E_POINTER);
  *ppBuffer = nullptr;
  CMediaSample* pSample = nullptr;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
      pSample = TakeFree();
      if (pSample != nullptr) break;
      if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      m_cvFree.wait(lock);
    }
    pSample->m_cRef = 1;
  }
  // Released again when the sample comes back, so an outstanding sample never outlives us.
  NonDelegatingAddRef();
  *ppBuffer = pSample;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
  CheckPointer(pBuffer, E_POINTER);
  HRESULT hr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only our own samples come back here; anything else is refused, not freed.
    auto* pSample = dynamic_cast<CMediaSample*>(pBuffer);
    hr = pSample != nullptr ? ReleaseBufferLocked(pSample) : E_INVALIDARG;
  }
  if (SUCCEEDED(hr)) NonDelegatingRelease();  // may destroy us: nothing may follow
  return hr;
}

HRESULT CBaseAllocator::ReleaseBufferLocked(CMediaSample* pSample) {
  if (pSample->m_pAllocator != this || m_lFree >= m_lAllocated) return E_INVALIDARG;
  PutFree(pSample);
  if (m_bDecommitInProgress && m_lFree == m_lAllocated) {
    m_bDecommitInProgress = FALSE;
    Free();
  }
  m_cvFree.notify_one();
  return S_OK;
}

LONG CBaseAllocator::OutstandingSamples() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lAllocated - m_lFree;
}

HRESULT CBaseAllocator::Alloc() {
  if (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0) return VFW_E_SIZENOTSET;
  // Buffers of unchanged properties are still there (a commit after a completed decommit of an
  // allocator whose Free keeps them).
  if (m_lAllocated != 0 && !m_bChanged) return S_FALSE;
  return S_OK;
}

void CBaseAllocator::PutFree(CMediaSample* pSample) {
  pSample->m_pNext = m_pFreeList;
  m_pFreeList = pSample;
  ++m_lFree;
}

CMediaSample* CBaseAllocator::TakeFree() {
  CMediaSample* pSample = m_pFreeList;
  if (pSample != nullptr) {
    m_pFreeList = pSample->m_pNext;
    pSample->m_pNext = nullptr;
    --m_lFree;
  }
  return pSample;
}

// ---- CMemAllocator -----------------------------------------------------------------------------

CMemAllocator::CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr) : CBaseAllocator(pName, pUnk, phr) {}

CMemAllocator::~CMemAllocator() {
  std::lock_guard<std::mutex> lock(m_mutex);
  Free();
}

CUnknown* CALLBACK CMemAllocator::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  auto* pAllocator = new (std::nothrow) CMemAllocator(NAME("CMemAllocator"), pUnk, phr);
  if (pAllocator == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
  return pAllocator;
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  CheckPointer(pRequest, E_POINTER);
  CheckPointer(pActual, E_POINTER);
  LONG align = pRequest->cbAlign;
  if (align <= 0 || (align & (align - 1)) != 0) return VFW_E_BADALIGN;
  if (pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0) return E_INVALIDARG;
  int64_t total = static_cast<int64_t>(pRequest->cbBuffer) + pRequest->cbPrefix;
  total = (total + align - 1) / align * align;
  if (total > INT32_MAX) return E_OUTOFMEMORY;
  ALLOCATOR_PROPERTIES granted = *pRequest;
  granted.cbBuffer = static_cast<LONG>(total - pRequest->cbPrefix);
  HRESULT hr = CBaseAllocator::SetProperties(&granted, pActual);
  return hr;
}

HRESULT CMemAllocator::Alloc() {
  HRESULT hr = CBaseAllocator::Alloc();
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return S_OK;
  Free();
  int64_t stride = static_cast<int64_t>(m_lSize) + m_lPrefix;
  int64_t bytes = stride * m_lCount + m_lAlignment;
  if (bytes > INT32_MAX) return E_OUTOFMEMORY;
  m_pBuffer = new (std::nothrow) BYTE[static_cast<size_t>(bytes)];
  if (m_pBuffer == nullptr) return E_OUTOFMEMORY;
  // The first buffer starts on the alignment after its prefix; the stride keeps the rest there.
  uintptr_t base = reinterpret_cast<uintptr_t>(m_pBuffer) + static_cast<uintptr_t>(m_lPrefix);
  uintptr_t aligned = (base + static_cast<uintptr_t>(m_lAlignment) - 1) & ~(static_cast<uintptr_t>(m_lAlignment) - 1);
  BYTE* p = m_pBuffer + (aligned - base);
  for (LONG i = 0; i < m_lCount; ++i, p += stride) {
    HRESULT hrSample = S_OK;
    auto* pSample = new (std::nothrow) CMediaSample(NAME("Default memory media sample"), this, &hrSample,
                                                    p + m_lPrefix, m_lSize);
    if (pSample == nullptr) {
      Free();
      return E_OUTOFMEMORY;
    }
    PutFree(pSample);
    ++m_lAllocated;
  }
  m_bChanged = FALSE;
  return S_OK;
}

void CMemAllocator::Free() {
  while (CMediaSample* pSample = TakeFree()) {
    delete pSample;
    --m_lAllocated;
  }
  delete[] m_pBuffer;
  m_pBuffer = nullptr;
}
