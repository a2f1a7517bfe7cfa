// The push source pin: its thread, the start and stop handshake and the delivery loop.
#include "framework/push_source.h"

#include <vfwmsgs.h>

#include <algorithm>

CPushSourcePin::CPushSourcePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                               LPCWSTR pName, const CMediaType& type, LONG buffers, LONG bufferBytes)
    : CBaseOutputPin(pObjectName, pFilter, pLock, phr, pName),
      m_mtOffered(type),
      m_cBuffers(buffers),
      m_cbBuffer(bufferBytes) {}

CPushSourcePin::~CPushSourcePin() { Join(); }

HRESULT CPushSourcePin::CheckMediaType(const CMediaType* pmt) {
  CheckPointer(pmt, E_POINTER);
  return *pmt == m_mtOffered ? S_OK : S_FALSE;
}

HRESULT CPushSourcePin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return pMediaType->Set(m_mtOffered);
}

HRESULT CPushSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  ALLOCATOR_PROPERTIES request = *pProp, actual = {};
  request.cBuffers = std::max(request.cBuffers, m_cBuffers);
  request.cbBuffer = std::max(request.cbBuffer, m_cbBuffer);
  request.cbAlign = std::max(request.cbAlign, LONG{1});
  HRESULT hr = pAlloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // An allocator that grants less than asked is not used.
  return actual.cBuffers >= request.cBuffers && actual.cbBuffer >= request.cbBuffer ? S_OK : E_FAIL;
}

HRESULT CPushSourcePin::Active() {
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  hr = OnActive();
  if (FAILED(hr)) return hr;
  Join();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bGo = m_bStop = m_bEnded = false;
  m_Thread = std::thread(&CPushSourcePin::ThreadProc, this);
  return S_OK;
}

HRESULT CPushSourcePin::Run(REFERENCE_TIME) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bGo = true;
  m_cv.notify_all();
  return S_OK;
}

HRESULT CPushSourcePin::Inactive() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
    m_cv.notify_all();
  }
  // Decommitting wakes a thread waiting for a buffer.
  HRESULT hr = CBaseOutputPin::Inactive();
  Join();
  return hr;
}

bool CPushSourcePin::WaitForStreamEnd(DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_bEnded; });
}

HRESULT CPushSourcePin::DoStep() { return SendSample(); }

void CPushSourcePin::OnStreamEnd(HRESULT) { DeliverEndOfStream(); }

HRESULT CPushSourcePin::SendSample(HRESULT* phrReceive) {
  IMediaSample* pSample = nullptr;
  HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  hr = FillSample(pSample);
  if (hr != S_OK) {
    pSample->Release();
    return hr;
  }
  const HRESULT hrReceive = Deliver(pSample);
  pSample->Release();
  if (phrReceive != nullptr) *phrReceive = hrReceive;
  return S_OK;
}

bool CPushSourcePin::Stopping() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bStop;
}

bool CPushSourcePin::WaitUntil(Clock::time_point when) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait_until(lock, when, [this] { return m_bStop; });
  return !m_bStop;
}

void CPushSourcePin::ThreadProc() {
  bool bReleased;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_bGo || m_bStop; });
    bReleased = !m_bStop;
    m_tStreamStart = Clock::now();
  }
  if (bReleased) {
    HRESULT hr = S_OK;
    while (hr == S_OK && !Stopping()) hr = DoStep();
    OnStreamEnd(hr);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bEnded = true;
  m_cv.notify_all();
}

void CPushSourcePin::Join() {
  if (m_Thread.joinable()) m_Thread.join();
}
