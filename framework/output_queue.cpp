#include "framework/output_queue.h"

#include <new>
#include <system_error>

COutputQueue::COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto, BOOL bQueue, LONG lBatchSize,
                           BOOL bBatchExact, LONG lListSize, DWORD, bool bFlushingOpt)
    : m_bQueue(bQueue),
      m_lBatchSize(lBatchSize > 0 ? lBatchSize : 1),
      m_bBatchExact(bBatchExact),
      m_bFlushingOpt(bFlushingOpt) {
  HRESULT hr = S_OK;
  if (pInputPin == nullptr) {
    hr = E_POINTER;
  } else {
    m_pPin = pInputPin;
    m_pPin->AddRef();
    hr = pInputPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
    if (FAILED(hr)) m_pInputPin = nullptr;
  }
  if (SUCCEEDED(hr) && bAuto) m_bQueue = m_pInputPin->ReceiveCanBlock() == S_OK;
  if (SUCCEEDED(hr) && m_bQueue) {
    try {
      m_Ring.resize(static_cast<size_t>(lListSize > 0 ? lListSize : DEFAULTCACHE));
      m_Batch.reserve(static_cast<size_t>(m_lBatchSize));
      m_Thread = std::thread(&COutputQueue::ThreadProc, this);
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    } catch (const std::system_error&) {
      hr = E_OUTOFMEMORY;
    }
  }
  if (FAILED(hr)) {
    m_hr = hr;
    if (phr != nullptr) *phr = hr;
  }
}

COutputQueue::~COutputQueue() {
  std::vector<Entry> left;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bTerminate = TRUE;
    TakeAllLocked(&left);
  }
  m_cvWork.notify_all();
  m_cvIdle.notify_all();
  if (m_Thread.joinable()) m_Thread.join();
  ReleaseEntries(&left);
  if (m_pInputPin != nullptr) m_pInputPin->Release();
  if (m_pPin != nullptr) m_pPin->Release();
}

BOOL COutputQueue::Push(const Entry& entry) {
  if (m_nCount == m_Ring.size()) {
    // Full: unroll into a ring twice the size.
    std::vector<Entry> grown;
    try {
      grown.resize(m_Ring.size() * 2 + 1);
    } catch (const std::bad_alloc&) {
      return FALSE;
    }
    for (size_t i = 0; i < m_nCount; ++i) grown[i] = m_Ring[(m_nHead + i) % m_Ring.size()];
    m_Ring.swap(grown);
    m_nHead = 0;
  }
  m_Ring[(m_nHead + m_nCount) % m_Ring.size()] = entry;
  ++m_nCount;
  return TRUE;
}

COutputQueue::Entry COutputQueue::Pop() {
  Entry entry = m_Ring[m_nHead];
  m_nHead = (m_nHead + 1) % m_Ring.size();
  --m_nCount;
  return entry;
}

LONG COutputQueue::QueuedSamplesAtFront() const {
  LONG n = 0;
  while (static_cast<size_t>(n) < m_nCount && n < m_lBatchSize &&
         m_Ring[(m_nHead + static_cast<size_t>(n)) % m_Ring.size()].kind == Kind::kSample) {
    ++n;
  }
  return n;
}

BOOL COutputQueue::ReadyLocked() const {
  if (m_nCount == 0) return FALSE;
  if (Front().kind != Kind::kSample) return TRUE;
  LONG n = QueuedSamplesAtFront();
  // A notification behind a partial batch sends the batch on ahead of it.
  BOOL closed = static_cast<size_t>(n) < m_nCount;
  return !m_bBatchExact || n >= m_lBatchSize || closed || m_bSendAnyway;
}

void COutputQueue::TakeAllLocked(std::vector<Entry>* pOut) {
  while (m_nCount > 0) pOut->push_back(Pop());
}

void COutputQueue::ReleaseEntries(std::vector<Entry>* pEntries) {
  for (Entry& entry : *pEntries) {
    if (entry.pSample != nullptr) entry.pSample->Release();
  }
  pEntries->clear();
}

HRESULT COutputQueue::DeliverSamples(IMediaSample** ppSamples, LONG n) {
  if (n == 1) return m_pInputPin->Receive(ppSamples[0]);
  LONG processed = 0;
  return m_pInputPin->ReceiveMultiple(ppSamples, n, &processed);
}

void COutputQueue::ThreadProc() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_cvWork.wait(lock, [this] { return m_bTerminate || ReadyLocked(); });
    if (m_bTerminate) break;
    Entry first = Front();
    m_bDelivering = TRUE;
    if (first.kind == Kind::kSample) {
      LONG n = QueuedSamplesAtFront();
      m_Batch.clear();
      for (LONG i = 0; i < n; ++i) m_Batch.push_back(Pop().pSample);
      if (m_nCount == 0) m_bSendAnyway = FALSE;
      lock.unlock();
      HRESULT hr = DeliverSamples(m_Batch.data(), n);
      for (IMediaSample* pSample : m_Batch) pSample->Release();
      lock.lock();
      m_bDeliveredSinceFlush = TRUE;
      // Only a failure is kept; a flush in progress has its own answer.
      if (FAILED(hr) && m_hr == S_OK) m_hr = hr;
    } else {
      Pop();
      lock.unlock();
      if (first.kind == Kind::kEndOfStream) {
        m_pPin->EndOfStream();
      } else if (first.kind == Kind::kNewSegment) {
        m_pPin->NewSegment(first.tStart, first.tStop, first.dRate);
      } else {
        m_pPin->EndFlush();
      }
      lock.lock();
      if (first.kind == Kind::kEndFlush) ++m_nEndFlushesDone;
    }
    m_bDelivering = FALSE;
    m_cvIdle.notify_all();
  }
}

HRESULT COutputQueue::Receive(IMediaSample* pSample) {
  LONG processed = 0;
  return ReceiveMultiple(&pSample, 1, &processed);
}

HRESULT COutputQueue::ReceiveMultiple(IMediaSample** ppSamples, LONG nSamples, LONG* nSamplesProcessed) {
  CheckPointer(ppSamples, E_POINTER);
  if (nSamplesProcessed != nullptr) *nSamplesProcessed = 0;
  HRESULT hr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    hr = m_hr;
    if (hr == S_OK && m_bQueue) {
      LONG queued = 0;
      while (queued < nSamples && Push(Entry{Kind::kSample, ppSamples[queued], 0, 0, 0.0})) ++queued;
      if (nSamplesProcessed != nullptr) *nSamplesProcessed = queued;
      m_cvWork.notify_one();
      if (queued == nSamples) return S_OK;
      // Out of memory for the list: the rest is refused like any undeliverable sample.
      for (LONG i = queued; i < nSamples; ++i) ppSamples[i]->Release();
      return E_OUTOFMEMORY;
    }
  }
  if (hr == S_OK) {
    // Direct mode: downstream on the caller's thread.
    LONG processed = 0;
    hr = nSamples == 1 ? m_pInputPin->Receive(ppSamples[0])
                       : m_pInputPin->ReceiveMultiple(ppSamples, nSamples, &processed);
    if (nSamplesProcessed != nullptr) *nSamplesProcessed = nSamples == 1 ? (hr == S_OK ? 1 : 0) : processed;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDeliveredSinceFlush = TRUE;
    if (FAILED(hr) && m_hr == S_OK) m_hr = hr;
  }
  for (LONG i = 0; i < nSamples; ++i) ppSamples[i]->Release();
  return hr;
}

void COutputQueue::EndOfStream() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bFlushing) return;
    if (m_pPin == nullptr) return;
    if (m_bQueue) {
      if (Push(Entry{Kind::kEndOfStream, nullptr, 0, 0, 0.0})) {
        m_cvWork.notify_one();
        return;
      }
      // No room to queue it: it goes down now rather than being lost.
    }
  }
  m_pPin->EndOfStream();
}

void COutputQueue::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bFlushing) return;
    if (m_pPin == nullptr) return;
    if (m_bQueue) {
      if (Push(Entry{Kind::kNewSegment, nullptr, tStart, tStop, dRate})) {
        m_cvWork.notify_one();
        return;
      }
    }
  }
  m_pPin->NewSegment(tStart, tStop, dRate);
}

void COutputQueue::BeginFlush() {
  std::vector<Entry> flushed;
  BOOL pass;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bFlushing = TRUE;
    m_hr = S_FALSE;
    m_bSendAnyway = FALSE;
    TakeAllLocked(&flushed);
    pass = !m_bFlushingOpt || m_bDeliveredSinceFlush || m_bDelivering;
  }
  ReleaseEntries(&flushed);
  // Downstream may be blocked in a delivery of ours: its flush frees it.
  if (pass && m_pPin != nullptr) m_pPin->BeginFlush();
}

void COutputQueue::EndFlush() {
  std::unique_lock<std::mutex> lock(m_mutex);
  BOOL pass = (!m_bFlushingOpt || m_bDeliveredSinceFlush) && m_pPin != nullptr;
  if (pass && m_bQueue) {
    // Behind everything still being delivered; we wait until it has gone down.
    size_t target = m_nEndFlushesDone + 1;
    if (Push(Entry{Kind::kEndFlush, nullptr, 0, 0, 0.0})) {
      m_cvWork.notify_one();
      m_cvIdle.wait(lock, [&] { return m_nEndFlushesDone >= target || m_bTerminate; });
      pass = FALSE;
    } else {
      m_cvIdle.wait(lock, [this] { return !m_bDelivering; });
    }
  }
  if (pass) {
    lock.unlock();
    m_pPin->EndFlush();
    lock.lock();
  }
  m_bFlushing = FALSE;
  m_bDeliveredSinceFlush = FALSE;
  m_hr = S_OK;
}

void COutputQueue::SendAnyway() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bSendAnyway = TRUE;
  m_cvWork.notify_one();
}

void COutputQueue::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bFlushing && m_pInputPin != nullptr) m_hr = S_OK;
}

BOOL COutputQueue::IsIdle() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nCount == 0 && !m_bDelivering;
}
