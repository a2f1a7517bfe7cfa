#include "tests/support/test_filters.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "tests/support/format_layout.h"
#include "tests/support/guarded_buffer.h"

namespace lvp_test {

// {5C1E0E52-7A0B-4C4B-9E0E-6D8C2B1F4A01}, {5C1E0E52-7A0B-4C4B-9E0E-6D8C2B1F4A02}
const CLSID CLSID_LvpTestSource = {0x5C1E0E52, 0x7A0B, 0x4C4B, {0x9E, 0x0E, 0x6D, 0x8C, 0x2B, 0x1F, 0x4A, 0x01}};
const CLSID CLSID_LvpTestSink = {0x5C1E0E52, 0x7A0B, 0x4C4B, {0x9E, 0x0E, 0x6D, 0x8C, 0x2B, 0x1F, 0x4A, 0x02}};

size_t ImageSpec::Bytes() const {
  if (id == FMT_None || width <= 0 || height == 0) return 0;
  return FrameBytes(id, MinimumStride(id, width), height < 0 ? -height : height);
}

SourceStep Frame(REFERENCE_TIME start, REFERENCE_TIME duration) {
  SourceStep step;
  step.start = start;
  step.stop = start + duration;
  return step;
}

SourceStep UntimedFrame() {
  SourceStep step;
  step.timed = false;
  return step;
}

SourceStep StartOnlyFrame(REFERENCE_TIME start) {
  SourceStep step = Frame(start);
  step.hasStop = false;
  return step;
}

SourceStep ShortFrame(REFERENCE_TIME start, LONG bytes) {
  SourceStep step = Frame(start);
  step.shortBytes = bytes;
  return step;
}

SourceStep FrameWithType(REFERENCE_TIME start, const CMediaType& type, ImageSpec image) {
  SourceStep step = Frame(start);
  step.attach = true;
  step.type = type;
  step.image = image;
  return step;
}

SourceStep Reconnect(const CMediaType& type, ImageSpec image) {
  SourceStep step;
  step.kind = SourceStep::Kind::kReconnect;
  step.type = type;
  step.image = image;
  return step;
}

SourceStep Flush() {
  SourceStep step;
  step.kind = SourceStep::Kind::kFlush;
  return step;
}

SourceStep NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  SourceStep step;
  step.kind = SourceStep::Kind::kNewSegment;
  step.start = start;
  step.stop = stop;
  step.rate = rate;
  return step;
}

SourceStep EndOfStream() {
  SourceStep step;
  step.kind = SourceStep::Kind::kEndOfStream;
  return step;
}

std::vector<BYTE> PayloadFor(size_t step, size_t size) {
  std::vector<BYTE> bytes(size);
  if (size != 0) FillRandom(bytes.data(), size, static_cast<uint32_t>(step + 1));
  return bytes;
}

// ---- push source -------------------------------------------------------------------------------

class CTestPushSource::COutput : public CBaseOutputPin {
 public:
  COutput(CTestPushSource* pFilter, CCritSec* pLock, HRESULT* phr, const SourceConfig& config)
      : CBaseOutputPin(NAME("Test source output"), pFilter, pLock, phr, OLESTR("Output")), m_Config(config) {}

  ~COutput() override { StopThread(); }

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    CheckPointer(pmt, E_POINTER);
    return *pmt == m_Config.type ? S_OK : S_FALSE;
  }

  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override {
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    return pMediaType->Set(m_Config.type);
  }

  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override {
    ALLOCATOR_PROPERTIES request = *pProp;
    request.cBuffers = std::max(request.cBuffers, m_Config.buffers);
    request.cbBuffer = std::max(request.cbBuffer, BufferSize());
    if (request.cbAlign < 1) request.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator that grants less than asked is not used.
    if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer) return E_FAIL;
    return S_OK;
  }

  HRESULT Active() override {
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = false;
    m_bGo = false;
    m_bDone = false;
    m_Results.clear();
    m_Image = m_Config.image;
    m_Thread = std::thread(&COutput::ThreadProc, this);
    return S_OK;
  }

  HRESULT Run(REFERENCE_TIME) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bGo = true;
    m_cv.notify_all();
    return S_OK;
  }

  HRESULT Inactive() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bStop = true;
      m_cv.notify_all();
    }
    // Decommitting wakes a thread waiting for a buffer.
    HRESULT hr = CBaseOutputPin::Inactive();
    StopThread();
    return hr;
  }

  bool WaitForScript(DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_bDone; });
  }

  std::vector<SourceResult> Results() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Results;
  }

 private:
  LONG BufferSize() const {
    if (m_Config.bufferSize > 0) return m_Config.bufferSize;
    size_t largest = m_Config.image.Bytes();
    for (const SourceStep& step : m_Config.script) {
      largest = std::max(largest, step.image.Bytes());
      if (step.shortBytes > 0) largest = std::max(largest, static_cast<size_t>(step.shortBytes));
    }
    return static_cast<LONG>(std::max<size_t>(largest, 1));
  }

  void StopThread() {
    if (m_Thread.joinable()) m_Thread.join();
  }

  bool Stopping() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bStop;
  }

  void Record(size_t step, HRESULT hr, LONG bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Results.push_back(SourceResult{step, hr, bytes});
  }

  HRESULT SendSample(size_t index, const SourceStep& step, LONG* pBytes) {
    *pBytes = 0;
    IMediaSample* pSample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    if (step.attach) m_Image = step.image;
    size_t size = step.shortBytes >= 0 ? static_cast<size_t>(step.shortBytes) : m_Image.Bytes();
    size = std::min(size, static_cast<size_t>(pSample->GetSize()));
    std::vector<BYTE> payload = PayloadFor(index, size);
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    if (size != 0) std::memcpy(pData, payload.data(), size);
    pSample->SetActualDataLength(static_cast<LONG>(size));
    REFERENCE_TIME tStart = step.start, tStop = step.stop;
    if (step.timed) {
      pSample->SetTime(&tStart, step.hasStop ? &tStop : nullptr);
    } else {
      pSample->SetTime(nullptr, nullptr);
    }
    pSample->SetSyncPoint(TRUE);
    if (step.attach) pSample->SetMediaType(const_cast<CMediaType*>(&step.type));
    *pBytes = static_cast<LONG>(size);
    hr = Deliver(pSample);
    pSample->Release();
    return hr;
  }

  HRESULT ReconnectPeer(const SourceStep& step) {
    IPin* pPeer = GetConnected();
    if (pPeer == nullptr) return VFW_E_NOT_CONNECTED;
    HRESULT hr = pPeer->ReceiveConnection(this, &step.type);
    if (FAILED(hr)) return hr;
    // The filter lock is held by a state change that waits for us: never block on it.
    while (!m_pLock->TryLock()) {
      if (Stopping()) return hr;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_mt = step.type;
    m_Image = step.image;
    m_pLock->Unlock();
    return hr;
  }

  void ThreadProc() {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_cv.wait(lock, [this] { return m_bGo || m_bStop; });
    }
    for (size_t i = 0; i < m_Config.script.size(); ++i) {
      if (i > 0 && m_Config.intervalMs > 0) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::milliseconds(m_Config.intervalMs), [this] { return m_bStop; });
      }
      if (Stopping()) break;
      const SourceStep& step = m_Config.script[i];
      HRESULT hr = S_OK;
      LONG bytes = 0;
      switch (step.kind) {
        case SourceStep::Kind::kSample:
          hr = SendSample(i, step, &bytes);
          break;
        case SourceStep::Kind::kReconnect:
          hr = ReconnectPeer(step);
          break;
        case SourceStep::Kind::kFlush:
          hr = DeliverBeginFlush();
          if (SUCCEEDED(hr)) hr = DeliverEndFlush();
          break;
        case SourceStep::Kind::kNewSegment:
          hr = DeliverNewSegment(step.start, step.stop, step.rate);
          break;
        case SourceStep::Kind::kEndOfStream:
          hr = DeliverEndOfStream();
          break;
      }
      Record(i, hr, bytes);
      // No buffer means the allocator was decommitted: we are being stopped.
      if (hr == VFW_E_NOT_COMMITTED) break;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDone = true;
    m_cv.notify_all();
  }

  const SourceConfig m_Config;
  ImageSpec m_Image;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_bGo = false;
  bool m_bStop = false;
  bool m_bDone = false;
  std::vector<SourceResult> m_Results;
  std::thread m_Thread;
};

CTestPushSource* CTestPushSource::Create(const SourceConfig& config) {
  auto* pSource = new CTestPushSource(config);
  pSource->AddRef();
  return pSource;
}

CTestPushSource::CTestPushSource(const SourceConfig& config)
    : CBaseFilter(NAME("Test push source"), nullptr, &m_csFilter, CLSID_LvpTestSource) {
  HRESULT hr = S_OK;
  m_pOutput = new COutput(this, &m_csFilter, &hr, config);
}

CTestPushSource::~CTestPushSource() { delete m_pOutput; }

int CTestPushSource::GetPinCount() { return 1; }

CBasePin* CTestPushSource::GetPin(int n) { return n == 0 ? m_pOutput : nullptr; }

IPin* CTestPushSource::OutputPin() { return m_pOutput; }

bool CTestPushSource::WaitForScript(DWORD timeoutMs) { return m_pOutput->WaitForScript(timeoutMs); }

std::vector<SourceResult> CTestPushSource::Results() { return m_pOutput->Results(); }

IMemAllocator* CTestPushSource::Allocator() { return m_pOutput->Allocator(); }

// ---- sink --------------------------------------------------------------------------------------

class CTestSink::CInput : public CBaseInputPin {
 public:
  CInput(CTestSink* pSink, HRESULT* phr, const CMediaType& proposed, SinkAccept accept)
      : CBaseInputPin(NAME("Test sink input"), pSink, &pSink->m_csFilter, phr, OLESTR("Input")),
        m_pSink(pSink),
        m_Proposed(proposed),
        m_Accept(accept) {}

  ~CInput() override {
    if (m_pCustomAllocator != nullptr) m_pCustomAllocator->Release();
  }

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    CheckPointer(pmt, E_POINTER);
    if (m_Accept == SinkAccept::kProposedOnly) return *pmt == m_Proposed ? S_OK : S_FALSE;
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Video)) return S_FALSE;
    if (IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo) && pmt->FormatLength() >= sizeof(VIDEOINFOHEADER)) {
      return S_OK;
    }
    if (IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo2) && pmt->FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
      return S_OK;
    }
    return S_FALSE;
  }

  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override {
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0 || !m_Proposed.IsValid()) return VFW_S_NO_MORE_ITEMS;
    return pMediaType->Set(m_Proposed);
  }

  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override {
    CheckPointer(ppAllocator, E_POINTER);
    CAutoLock lock(m_pLock);
    if (m_pCustomAllocator == nullptr) return CBaseInputPin::GetAllocator(ppAllocator);
    *ppAllocator = m_pCustomAllocator;
    m_pCustomAllocator->AddRef();
    return S_OK;
  }

  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override {
    CheckPointer(pProps, E_POINTER);
    if (!m_bRequirements) return E_NOTIMPL;
    *pProps = m_Requirements;
    return S_OK;
  }

  STDMETHODIMP Receive(IMediaSample* pSample) override {
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) {
      m_pSink->Record(SinkEvent{SinkEvent::Kind::kRefused, 0, hr, 0, 0, 0.0}, nullptr);
      return hr;
    }
    return m_pSink->TakeSample(pSample);
  }

  STDMETHODIMP EndOfStream() override {
    m_pSink->Record(SinkEvent{SinkEvent::Kind::kEndOfStream, 0, S_OK, 0, 0, 0.0}, nullptr);
    if (const DWORD delay = m_pSink->m_msEosSeekDelay.load()) {
      Sleep(delay);
      m_pSink->m_hrUpstreamSeek = StopPositionUpstream();
    }
    m_pSink->NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
  }

  // GetStopPosition of the upstream pin's IMediaSeeking, from this (streaming) thread.
  HRESULT StopPositionUpstream() {
    IPin* pUpstream = nullptr;
    HRESULT hr = ConnectedTo(&pUpstream);
    if (FAILED(hr)) return hr;
    IMediaSeeking* pSeeking = nullptr;
    hr = pUpstream->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking));
    pUpstream->Release();
    if (FAILED(hr)) return hr;
    LONGLONG stop = 0;
    hr = pSeeking->GetStopPosition(&stop);
    pSeeking->Release();
    return hr;
  }

  STDMETHODIMP BeginFlush() override {
    HRESULT hr = CBaseInputPin::BeginFlush();
    m_pSink->ReleaseHeld();
    m_pSink->Record(SinkEvent{SinkEvent::Kind::kBeginFlush, 0, hr, 0, 0, 0.0}, nullptr);
    return hr;
  }

  STDMETHODIMP EndFlush() override {
    HRESULT hr = CBaseInputPin::EndFlush();
    m_pSink->Record(SinkEvent{SinkEvent::Kind::kEndFlush, 0, hr, 0, 0, 0.0}, nullptr);
    return hr;
  }

  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override {
    HRESULT hr = CBaseInputPin::NewSegment(tStart, tStop, dRate);
    m_pSink->Record(SinkEvent{SinkEvent::Kind::kNewSegment, 0, hr, tStart, tStop, dRate}, nullptr);
    return hr;
  }

  HRESULT Inactive() override {
    m_pSink->ReleaseHeld();
    return CBaseInputPin::Inactive();
  }

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    CheckPointer(ppv, E_POINTER);
    if (m_pSink->m_bRefuseTransport.load() && IsEqualIID(riid, IID_IMemInputPin)) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
  }

  void SetCustomAllocator(IMemAllocator* pAllocator) {
    CAutoLock lock(m_pLock);
    if (pAllocator != nullptr) pAllocator->AddRef();
    if (m_pCustomAllocator != nullptr) m_pCustomAllocator->Release();
    m_pCustomAllocator = pAllocator;
  }

  void SetRequirements(const ALLOCATOR_PROPERTIES& props) {
    m_Requirements = props;
    m_bRequirements = true;
  }

 private:
  CTestSink* m_pSink;
  const CMediaType m_Proposed;
  const SinkAccept m_Accept;
  IMemAllocator* m_pCustomAllocator = nullptr;
  ALLOCATOR_PROPERTIES m_Requirements = {};
  bool m_bRequirements = false;
};

CTestSink* CTestSink::Create(const CMediaType& proposed, SinkAccept accept) {
  auto* pSink = new CTestSink(proposed, accept);
  pSink->AddRef();
  return pSink;
}

CTestSink::CTestSink(const CMediaType& proposed, SinkAccept accept)
    : CBaseFilter(NAME("Test sink"), nullptr, &m_csFilter, CLSID_LvpTestSink) {
  HRESULT hr = S_OK;
  m_pInput = new CInput(this, &hr, proposed, accept);
}

CTestSink::~CTestSink() {
  ReleaseHeld();
  delete m_pInput;
}

int CTestSink::GetPinCount() { return 1; }

CBasePin* CTestSink::GetPin(int n) { return n == 0 ? m_pInput : nullptr; }

IPin* CTestSink::InputPin() { return m_pInput; }

void CTestSink::FailReceive(HRESULT hr, size_t failFrom) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hrFail = hr;
  m_nFailFrom = failFrom;
}

void CTestSink::RefuseTransport(bool refuse) { m_bRefuseTransport = refuse; }

void CTestSink::SetDelay(DWORD ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_msDelay = ms;
}

void CTestSink::HoldSamples(bool hold) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bHold = hold;
}

void CTestSink::ReleaseHeld() {
  std::vector<IMediaSample*> held;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    held.swap(m_Held);
  }
  for (IMediaSample* pSample : held) pSample->Release();
}

void CTestSink::SetAllocator(IMemAllocator* pAllocator) { m_pInput->SetCustomAllocator(pAllocator); }

void CTestSink::SetRequirements(const ALLOCATOR_PROPERTIES& props) { m_pInput->SetRequirements(props); }

HRESULT CTestSink::TakeSample(IMediaSample* pSample) {
  DWORD delay;
  HRESULT hrFail;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    delay = m_msDelay;
    hrFail = m_nReceived++ >= m_nFailFrom ? m_hrFail : S_OK;
  }
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  if (hrFail != S_OK) {
    Record(SinkEvent{SinkEvent::Kind::kRefused, 0, hrFail, 0, 0, 0.0}, nullptr);
    return hrFail;
  }
  SinkSample sample;
  sample.timeResult = pSample->GetTime(&sample.start, &sample.stop);
  if (FAILED(sample.timeResult)) sample.start = sample.stop = 0;
  sample.sync = pSample->IsSyncPoint() == S_OK;
  sample.discontinuity = pSample->IsDiscontinuity() == S_OK;
  sample.preroll = pSample->IsPreroll() == S_OK;
  BYTE* pData = nullptr;
  pSample->GetPointer(&pData);
  LONG length = std::min(pSample->GetActualDataLength(), pSample->GetSize());
  if (pData != nullptr && length > 0) sample.bytes.assign(pData, pData + length);
  AM_MEDIA_TYPE* pmt = nullptr;
  sample.hasType = pSample->GetMediaType(&pmt) == S_OK && pmt != nullptr;
  if (sample.hasType) {
    sample.type = *pmt;
    DeleteMediaType(pmt);
  }
  bool hold;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    hold = m_bHold;
    if (hold) {
      pSample->AddRef();
      m_Held.push_back(pSample);
    }
  }
  Record(SinkEvent{SinkEvent::Kind::kSample, 0, S_OK, sample.start, sample.stop, 0.0}, &sample);
  return S_OK;
}

void CTestSink::Record(const SinkEvent& event, SinkSample* pSample) {
  std::lock_guard<std::mutex> lock(m_mutex);
  SinkEvent copy = event;
  if (pSample != nullptr) {
    copy.sample = m_Samples.size();
    m_Samples.push_back(std::move(*pSample));
  }
  m_Events.push_back(copy);
  m_cv.notify_all();
}

std::vector<SinkSample> CTestSink::Samples() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_Samples;
}

std::vector<SinkEvent> CTestSink::Events() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_Events;
}

size_t CTestSink::SampleCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_Samples.size();
}

size_t CTestSink::HeldCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_Held.size();
}

bool CTestSink::WaitFor(
    const std::function<bool(const std::vector<SinkSample>&, const std::vector<SinkEvent>&)>& pred,
    DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(m_Samples, m_Events); });
}

bool CTestSink::WaitForSamples(size_t count, DWORD timeoutMs) {
  return WaitFor([count](const std::vector<SinkSample>& s, const std::vector<SinkEvent>&) { return s.size() >= count; },
                 timeoutMs);
}

void CTestSink::SeekUpstreamAtEndOfStream(DWORD delayMs) { m_msEosSeekDelay = delayMs; }

HRESULT CTestSink::UpstreamSeekResult() { return m_hrUpstreamSeek.load(); }

bool CTestSink::WaitForEndOfStream(DWORD timeoutMs) {
  return WaitFor(
      [](const std::vector<SinkSample>&, const std::vector<SinkEvent>& e) {
        return std::any_of(e.begin(), e.end(), [](const SinkEvent& x) { return x.kind == SinkEvent::Kind::kEndOfStream; });
      },
      timeoutMs);
}

CMediaType CTestSink::ConnectionType() {
  CAutoLock lock(&m_csFilter);
  return m_pInput->IsConnected() ? m_pInput->CurrentMediaType() : CMediaType();
}

}  // namespace lvp_test
