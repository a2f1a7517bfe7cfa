#include "tools/livevp/run_graph.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <chrono>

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

class CRunSource::COutput : public CPushSourcePin {
 public:
  COutput(CRunSource* pFilter, CCritSec* pLock, HRESULT* phr, const RunSourcePlan& plan)
      : CPushSourcePin(NAME("livevp source output"), pFilter, pLock, phr, OLESTR("Output"), plan.type, 4,
                       plan.bufferBytes),
        m_Plan(plan) {}
  ~COutput() override { Join(); }

  std::atomic<LONGLONG> m_nSent{0}, m_nDropped{0}, m_nRefused{0}, m_nChanges{0};

  bool Done() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bDone;
  }
  std::string Error() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
  }

 protected:
  HRESULT OnActive() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDone = false;
    m_nFrame = 0;
    m_bAttach = false;
    return S_OK;
  }

  // One frame of the plan: sent, dropped, or the end of the stream.
  HRESULT DoStep() override {
    const LONGLONG i = m_nFrame++;
    if (!m_Plan.times.empty() && i >= static_cast<LONGLONG>(m_Plan.times.size())) return S_FALSE;
    if (m_Plan.maxFrames >= 0 && i >= m_Plan.maxFrames) return S_FALSE;
    if (i == m_Plan.changeAt) {
      if (!ChangeType()) return E_FAIL;
      m_bAttach = m_Plan.changeByAttaching;
    }
    if (m_Plan.dropEvery > 0 && i % m_Plan.dropEvery == m_Plan.dropEvery - 1) {
      // Read and timed like any other frame (the jitter goes on), into a buffer of our own.
      m_frame.resize(static_cast<size_t>(m_Plan.pFrames->FrameBytes()));
      const HRESULT hr = TakeFrame(i, m_frame.data());
      if (hr == S_OK) ++m_nDropped;
      return hr;
    }
    m_nPlaying = i;
    HRESULT hrReceive = S_OK;
    // No buffer (decommitted: we are being stopped), a frame too large, or the end of the input.
    const HRESULT hr = SendSample(&hrReceive);
    if (hr != S_OK) return hr;
    ++(hrReceive == S_OK ? m_nSent : m_nRefused);
    return S_OK;
  }

  // The frame is read straight into the sample's buffer.
  HRESULT FillSample(IMediaSample* pSample) override {
    const LONG bytes = m_Plan.pFrames->FrameBytes();
    BYTE* pData = nullptr;
    if (pSample->GetSize() < bytes || FAILED(pSample->GetPointer(&pData)) || pData == nullptr) {
      Fail("a frame does not fit the source's buffers");
      return E_FAIL;
    }
    HRESULT hr = TakeFrame(m_nPlaying, pData);
    if (hr != S_OK) return hr;
    if (m_Plan.realtime) {
      const REFERENCE_TIME first = m_Plan.times.empty() ? 0 : m_Plan.times[0];
      if (!WaitUntil(WallTimeAt(m_rtFrame - first))) return S_FALSE;
    } else if (m_Plan.pClock != nullptr) {
      m_Plan.pClock->Follow(m_rtFrame);
    }
    pSample->SetActualDataLength(bytes);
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

  // However the stream ended, the processor hears of its end.
  void OnStreamEnd(HRESULT) override {
    DeliverEndOfStream();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDone = true;
  }

 private:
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
  // Frame i from the input into pTo, and its time: S_FALSE at the end of the input or after a
  // read error (kept), E_FAIL for a time beyond the stream's range.
  HRESULT TakeFrame(LONGLONG i, BYTE* pTo) {
    std::string error;
    if (!m_Plan.pFrames->Next(pTo, &error)) {
      if (!error.empty()) Fail(error);
      return S_FALSE;
    }
    return TimeOf(i, &m_rtFrame) ? S_OK : E_FAIL;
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
  std::mutex m_mutex;  // guards the error and the end
  bool m_bDone = false;
  std::string m_error;
  // The streaming thread's: the next frame's index, the one being sent, a dropped frame's bytes,
  // the time of the frame, a type to attach.
  LONGLONG m_nFrame = 0;
  LONGLONG m_nPlaying = 0;
  std::vector<BYTE> m_frame;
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
