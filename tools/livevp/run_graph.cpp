#include "tools/livevp/run_graph.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>

#include "convert/video_format.h"

// ---- clock -------------------------------------------------------------------------------------

STDMETHODIMP CFollowingClock::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IReferenceClock)) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CFollowingClock::GetTime(REFERENCE_TIME* pTime) {
  if (pTime == nullptr) return E_POINTER;
  *pTime = m_rtNow.load();
  return S_OK;
}

void CFollowingClock::Follow(REFERENCE_TIME time) {
  REFERENCE_TIME now = m_rtNow.load();
  while (time > now && !m_rtNow.compare_exchange_weak(now, time)) {
  }
}

// ---- source ------------------------------------------------------------------------------------

// The source reads ahead: a reader thread of its own takes buffers from the allocator and reads
// frames into them while the pin's thread times and delivers the ones before, so that reading
// the input overlaps the processor's work on the previous frame. The allocator's buffers bound
// how far it gets. A format change is a barrier: the reader waits before the frame it starts
// at, holding no buffer, until the pin's thread has changed the type (a live reconnection
// resizes the buffers, which it cannot do while any is out).
class CRunSource::COutput : public CPushSourcePin {
 public:
  COutput(CRunSource* pFilter, CCritSec* pLock, HRESULT* phr, const RunSourcePlan& plan)
      : CPushSourcePin(NAME("livevp source output"), pFilter, pLock, phr, OLESTR("Output"), plan.type, 4,
                       plan.bufferBytes),
        m_Plan(plan) {}
  ~COutput() override {
    Join();
    StopReader();
  }

  std::atomic<LONGLONG> m_nSent{0}, m_nDropped{0}, m_nRefused{0}, m_nChanges{0};

  bool Done() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bDone;
  }
  std::string Error() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
  }

  HRESULT Inactive() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bReaderStop = true;
      m_cv.notify_all();
    }
    // Decommitting wakes a reader waiting for a buffer; the pin's thread ends before the reader.
    const HRESULT hr = CPushSourcePin::Inactive();
    StopReader();
    return hr;
  }

 protected:
  HRESULT OnActive() override {
    StopReader();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDone = false;
    m_nFrame = 0;
    m_bAttach = false;
    m_nHead = m_nCount = 0;
    m_nReleasedTo = 0;
    m_bReaderStop = false;
    m_Reader = std::thread(&COutput::ReaderProc, this);
    return S_OK;
  }

  // One frame of the plan: sent, dropped, or the end of the stream.
  HRESULT DoStep() override {
    const LONGLONG i = m_nFrame++;
    if (i >= FrameLimit()) return S_FALSE;
    if (i == m_Plan.changeAt) {
      if (!ChangeType()) return E_FAIL;
      m_bAttach = m_Plan.changeByAttaching;
    }
    Release(i + 1);
    Filled frame;
    if (!TakeFilled(&frame)) return S_FALSE;
    if (frame.pSample == nullptr) {
      if (!frame.error.empty()) Fail(frame.error);
      return frame.hr;
    }
    HRESULT hr = TimeOf(i, &m_rtFrame) ? S_OK : E_FAIL;
    // Read and timed like any other frame (the jitter goes on), but not sent.
    if (hr == S_OK && m_Plan.dropEvery > 0 && i % m_Plan.dropEvery == m_Plan.dropEvery - 1) {
      frame.pSample->Release();
      ++m_nDropped;
      return S_OK;
    }
    if (hr == S_OK) hr = FinishSample(frame.pSample);
    if (hr != S_OK) {
      frame.pSample->Release();
      return hr;
    }
    const HRESULT hrReceive = Deliver(frame.pSample);
    frame.pSample->Release();
    ++(hrReceive == S_OK ? m_nSent : m_nRefused);
    return S_OK;
  }

  // Delivery goes through DoStep; the reader filled the buffer already.
  HRESULT FillSample(IMediaSample*) override { return E_UNEXPECTED; }

  // However the stream ended, the processor hears of its end.
  void OnStreamEnd(HRESULT) override {
    DeliverEndOfStream();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDone = true;
  }

 private:
  // A buffer the reader filled, or (no sample) how the input ended: S_FALSE at its end or after
  // a read error (said in error), E_FAIL for a frame that does not fit, a failure code when no
  // buffer could be had (the pin is being stopped).
  struct Filled {
    IMediaSample* pSample = nullptr;
    HRESULT hr = S_OK;
    std::string error;
  };
  // Frames read ahead at most: one overlaps the read with the processor's work, a second
  // absorbs an uneven read. More would only touch more buffers' memory.
  static constexpr size_t kRing = 2;

  LONGLONG FrameLimit() const {
    LONGLONG limit = m_Plan.times.empty() ? LLONG_MAX : static_cast<LONGLONG>(m_Plan.times.size());
    if (m_Plan.maxFrames >= 0) limit = std::min(limit, m_Plan.maxFrames);
    return limit;
  }

  // The reader may read frames before `frame` (the pin's thread passed the change before it).
  void Release(LONGLONG frame) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (frame > m_nReleasedTo) {
      m_nReleasedTo = frame;
      m_cv.notify_all();
    }
  }

  void ReaderProc() {
    const LONGLONG limit = FrameLimit();
    for (LONGLONG i = 0; i < limit; ++i) {
      if (i == m_Plan.changeAt) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_bReaderStop || m_nReleasedTo > i; });
        if (m_bReaderStop) return;
      }
      Filled frame;
      frame.hr = GetDeliveryBuffer(&frame.pSample, nullptr, nullptr, 0);
      if (FAILED(frame.hr)) {
        frame.pSample = nullptr;
        Post(std::move(frame));
        return;
      }
      const LONG bytes = m_Plan.pFrames->FrameBytes();
      BYTE* pData = nullptr;
      if (frame.pSample->GetSize() < bytes || FAILED(frame.pSample->GetPointer(&pData)) || pData == nullptr) {
        frame.hr = E_FAIL;
        frame.error = "a frame does not fit the source's buffers";
      } else if (!m_Plan.pFrames->Next(pData, &frame.error)) {
        frame.hr = S_FALSE;
      } else {
        frame.pSample->SetActualDataLength(bytes);
        if (!Post(std::move(frame))) return;
        continue;
      }
      frame.pSample->Release();
      frame.pSample = nullptr;
      Post(std::move(frame));
      return;
    }
  }

  // Queues a filled buffer or the end (false, the buffer released, when the reader is stopped).
  bool Post(Filled&& frame) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_bReaderStop || m_nCount < kRing; });
    if (m_bReaderStop) {
      if (frame.pSample != nullptr) frame.pSample->Release();
      return false;
    }
    m_Ring[(m_nHead + m_nCount) % kRing] = std::move(frame);
    ++m_nCount;
    m_cv.notify_all();
    return true;
  }

  // The next filled buffer or end; false when the pin is being stopped.
  bool TakeFilled(Filled* pFrame) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_bReaderStop || m_nCount > 0; });
    if (m_nCount == 0) return false;
    *pFrame = std::move(m_Ring[m_nHead]);
    m_Ring[m_nHead] = Filled();
    m_nHead = (m_nHead + 1) % kRing;
    --m_nCount;
    m_cv.notify_all();
    return true;
  }

  // Ends the reader and gives back the buffers it filled that were not taken.
  void StopReader() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bReaderStop = true;
      m_cv.notify_all();
    }
    if (m_Reader.joinable()) m_Reader.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (; m_nCount > 0; --m_nCount, m_nHead = (m_nHead + 1) % kRing) {
      if (m_Ring[m_nHead].pSample != nullptr) m_Ring[m_nHead].pSample->Release();
      m_Ring[m_nHead] = Filled();
    }
  }

  // Times, flags and a type to attach on a filled buffer, when its time has come.
  HRESULT FinishSample(IMediaSample* pSample) {
    if (m_Plan.realtime) {
      const REFERENCE_TIME first = m_Plan.times.empty() ? 0 : m_Plan.times[0];
      if (!WaitUntil(WallTimeAt(m_rtFrame - first))) return S_FALSE;
    } else if (m_Plan.pClock != nullptr) {
      m_Plan.pClock->Follow(m_rtFrame);
    }
    REFERENCE_TIME tStart = m_rtFrame, tStop = m_rtFrame + m_Plan.frameDuration;
    pSample->SetTime(&tStart, &tStop);
    pSample->SetSyncPoint(TRUE);
    if (m_bAttach) {
      pSample->SetMediaType(const_cast<CMediaType*>(&m_Plan.changeType));
      m_bAttach = false;
      ++m_nChanges;
    }
    return S_OK;
  }

  // The wall-clock time `offset` (100 ns units) after the stream started. Stream times are
  // bounded (kMaxStreamTime, jitter added), so an offset between two of them fits the clock's
  // nanoseconds with room to spare.
  Clock::time_point WallTimeAt(REFERENCE_TIME offset) const {
    constexpr REFERENCE_TIME kMaxJitter = 60000LL * 10000;  // --jitter's bound
    constexpr REFERENCE_TIME kMaxOffset = 2 * (kMaxStreamTime + kMaxJitter);
    static_assert(kMaxOffset < INT64_MAX / 100 / 4, "the span of stream times, in nanoseconds, leaves the clock room");
    offset = std::max<REFERENCE_TIME>(0, std::min(offset, kMaxOffset));
    return StreamStart() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<LONGLONG, std::ratio<1, 10000000>>(offset));
  }
  void Fail(const std::string& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_error.empty()) m_error = error;
  }

  // The new type from here on: the filter takes it on the running connection, or from the sample.
  bool ChangeType() {
    std::string error;
    if (!m_Plan.pFrames->SetType(m_Plan.changeType, &error)) {
      Fail(error);
      return false;
    }
    if (m_Plan.changeByAttaching) return true;
    IPin* pPeer = GetConnected();
    const HRESULT hr = pPeer != nullptr ? pPeer->ReceiveConnection(this, &m_Plan.changeType) : VFW_E_NOT_CONNECTED;
    if (FAILED(hr)) {
      Fail(std::string("the processor refused the format change: ") + ResultText(hr));
      return false;
    }
    // The filter lock may be held by a state change that waits for this thread: never block on it.
    while (!m_pLock->TryLock()) {
      if (Stopping()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_mt = m_Plan.changeType;
    m_pLock->Unlock();
    ++m_nChanges;
    return true;
  }

  // The time of a frame; false when it would lie beyond the stream's time range (a rate so
  // slow that its frames' times pass it: frame x duration is never computed past it).
  bool TimeOf(LONGLONG frame, REFERENCE_TIME* pTime) {
    if (m_Plan.times.empty() && m_Plan.frameDuration > 0 && frame > kMaxStreamTime / m_Plan.frameDuration) {
      Fail("frame " + std::to_string(frame + 1) + " at the input's rate would be played after " +
           std::to_string(kMaxStreamTimeMs) + " ms, beyond the times a stream may have");
      return false;
    }
    REFERENCE_TIME t = m_Plan.times.empty() ? frame * m_Plan.frameDuration : m_Plan.times[static_cast<size_t>(frame)];
    if (m_Plan.jitterMs > 0) {
      // A fixed sequence, so that a run can be repeated exactly.
      m_nSeed = m_nSeed * 1103515245u + 12345u;
      const LONG span = 2 * m_Plan.jitterMs + 1;
      t += static_cast<REFERENCE_TIME>(static_cast<LONG>((m_nSeed >> 8) % static_cast<DWORD>(span)) - m_Plan.jitterMs) * 10000;
    }
    *pTime = t;
    return true;
  }

  const RunSourcePlan m_Plan;
  std::mutex m_mutex;  // guards the error, the end and the reader's ring
  std::condition_variable m_cv;
  bool m_bDone = false;
  std::string m_error;
  // The reader's: filled buffers in order, the frames it may read (below m_nReleasedTo once it
  // reaches the change), its stop.
  std::thread m_Reader;
  Filled m_Ring[kRing];
  size_t m_nHead = 0, m_nCount = 0;
  LONGLONG m_nReleasedTo = 0;
  bool m_bReaderStop = false;
  // The pin thread's: the next frame's index, the time of the frame, a type to attach.
  LONGLONG m_nFrame = 0;
  REFERENCE_TIME m_rtFrame = 0;
  bool m_bAttach = false;
  DWORD m_nSeed = 20240601;
};

CRunSource::CRunSource(const RunSourcePlan& plan)
    : CBaseFilter(NAME("livevp source"), nullptr, &m_csFilter, GUID_NULL) {
  HRESULT hr = S_OK;
  m_pOutput = new COutput(this, &m_csFilter, &hr, plan);
}

CRunSource::~CRunSource() { delete m_pOutput; }

CBasePin* CRunSource::GetPin(int n) { return n == 0 ? m_pOutput : nullptr; }
IPin* CRunSource::OutputPin() { return m_pOutput; }
LONGLONG CRunSource::Sent() const { return m_pOutput->m_nSent.load(); }
LONGLONG CRunSource::Dropped() const { return m_pOutput->m_nDropped.load(); }
LONGLONG CRunSource::Refused() const { return m_pOutput->m_nRefused.load(); }
LONGLONG CRunSource::Changes() const { return m_pOutput->m_nChanges.load(); }
bool CRunSource::Done() const { return m_pOutput->Done(); }
std::string CRunSource::Error() const { return m_pOutput->Error(); }

// ---- writer ------------------------------------------------------------------------------------

class CRunWriter::CInput : public CSinkInputPin {
 public:
  CInput(CRunWriter* pWriter, HRESULT* phr, const RunWriterPlan& plan)
      : CSinkInputPin(NAME("livevp writer input"), pWriter, &pWriter->m_csFilter, phr, OLESTR("Input"), plan.type),
        m_Plan(plan) {}

  HRESULT CompleteConnect(IPin* pReceivePin) override {
    VideoFrameGeometry geometry;
    HRESULT hr = GetVideoGeometry(&m_Plan.type, &geometry);
    if (FAILED(hr)) return hr;
    m_layout = GetRawFrameLayout(GetFormatIdFromMediaType(&m_Plan.type), geometry);
    // Samples whose rows are the file's are written as they are; the others through one copy.
    m_raw.assign(IsSampleLayout(m_layout) ? 0 : static_cast<size_t>(m_layout.frameBytes), 0);
    return CBaseInputPin::CompleteConnect(pReceivePin);
  }

  HRESULT OnSample(IMediaSample* pSample) override {
    if (m_bFailed) return E_FAIL;
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    const LONG length = pSample->GetActualDataLength();
    REFERENCE_TIME tStart = 0, tStop = 0;
    pSample->GetTime(&tStart, &tStop);
    std::string error;
    if (pData == nullptr || length < static_cast<LONG>(GetMediaTypeSize(&m_Plan.type)) || length < m_layout.frameBytes) {
      error = "a sample shorter than its frame came out of the processor";
    } else if (m_Plan.maxFrames >= 0 && m_nWritten.load() >= m_Plan.maxFrames) {
      error = "the output reached " + std::to_string(m_Plan.maxFrames) +
              " frames, the most a run writes (--max-frames): the run was stopped";
    } else {
      const BYTE* pFrame = pData;
      if (!IsSampleLayout(m_layout)) {
        CopyFrame(m_layout, pData, m_raw.data(), false);
        pFrame = m_raw.data();
      }
      // A frame and its time are written together or not at all: a file that refuses one is
      // cut back to the frames before, so that the video and its times always agree.
      COutputStream* pTimes = m_Plan.pTimes != nullptr && m_Plan.pTimes->IsOpen() ? &m_Plan.pTimes->Stream() : nullptr;
      const LONGLONG videoBytes = m_Plan.pOutput->Bytes(), timeBytes = pTimes != nullptr ? pTimes->Bytes() : 0;
      if ((m_Plan.y4m && !m_Plan.pOutput->Write("FRAME\n", 6, &error)) ||
          !m_Plan.pOutput->Write(pFrame, static_cast<size_t>(m_layout.frameBytes), &error) ||
          (pTimes != nullptr && !m_Plan.pTimes->Write(tStart, &error))) {
        if (error.empty()) error = "cannot write the output";
        m_Plan.pOutput->CutTo(videoBytes);
        if (pTimes != nullptr) pTimes->CutTo(timeBytes);
      }
    }
    if (!error.empty()) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_error = error;
      m_bFailed = true;
      return E_FAIL;
    }
    ++m_nWritten;
    return S_OK;
  }

  STDMETHODIMP EndOfStream() override {
    m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
  }

  std::atomic<LONGLONG> m_nWritten{0};
  std::atomic<bool> m_bFailed{false};
  std::string Error() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
  }

 private:
  const RunWriterPlan m_Plan;
  RawFrameLayout m_layout = {};
  std::vector<BYTE> m_raw;
  std::mutex m_mutex;
  std::string m_error;
};

CRunWriter::CRunWriter(const RunWriterPlan& plan)
    : CBaseFilter(NAME("livevp writer"), nullptr, &m_csFilter, GUID_NULL) {
  HRESULT hr = S_OK;
  m_pInput = new CInput(this, &hr, plan);
}

CRunWriter::~CRunWriter() { delete m_pInput; }

STDMETHODIMP CRunWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CRunWriter::GetPin(int n) { return n == 0 ? m_pInput : nullptr; }
IPin* CRunWriter::InputPin() { return m_pInput; }
LONGLONG CRunWriter::Written() const { return m_pInput->m_nWritten.load(); }
std::string CRunWriter::Error() const { return m_pInput->Error(); }
bool CRunWriter::Failed() const { return m_pInput->m_bFailed.load(); }
