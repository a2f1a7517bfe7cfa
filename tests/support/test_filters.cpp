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

namespace {

// Bytes of the largest payload of the script, at least one.
LONG LargestPayload(const SourceConfig& config) {
  if (config.bufferSize > 0) return config.bufferSize;
  size_t largest = config.image.Bytes();
  for (const SourceStep& step : config.script) {
    largest = std::max(largest, step.image.Bytes());
    if (step.shortBytes > 0) largest = std::max(largest, static_cast<size_t>(step.shortBytes));
  }
  return static_cast<LONG>(std::max<size_t>(largest, 1));
}

}  // namespace

class CTestPushSource::COutput : public CPushSourcePin {
 public:
  COutput(CTestPushSource* pFilter, CCritSec* pLock, HRESULT* phr, const SourceConfig& config)
      : CPushSourcePin(NAME("Test source output"), pFilter, pLock, phr, OLESTR("Output"), config.type,
                       config.buffers, LargestPayload(config)),
        m_Config(config) {}

  ~COutput() override { Join(); }

  bool WaitForScript(DWORD timeoutMs) { return WaitForStreamEnd(timeoutMs); }

  std::vector<SourceResult> Results() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Results;
  }

 protected:
  HRESULT OnActive() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Results.clear();
    m_Image = m_Config.image;
    m_nStep = 0;
    return S_OK;
  }

  // One step of the script.
  HRESULT DoStep() override {
    if (m_nStep >= m_Config.script.size()) return S_FALSE;
    const size_t i = m_nStep++;
    if (i > 0 && m_Config.intervalMs > 0 && !WaitFor(m_Config.intervalMs)) return S_FALSE;
    const SourceStep& step = m_Config.script[i];
    HRESULT hr = S_OK;
    m_nBytes = 0;
    switch (step.kind) {
      case SourceStep::Kind::kSample: {
        HRESULT hrReceive = S_OK;
        hr = SendSample(&hrReceive);
        if (hr == S_OK) hr = hrReceive;
        break;
      }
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
    Record(i, hr, m_nBytes);
    // No buffer means the allocator was decommitted: we are being stopped.
    return hr == VFW_E_NOT_COMMITTED ? hr : S_OK;
  }

  HRESULT FillSample(IMediaSample* pSample) override {
    const size_t index = m_nStep - 1;
    const SourceStep& step = m_Config.script[index];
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
    m_nBytes = static_cast<LONG>(size);
    return S_OK;
  }

  // The script ends without an end of stream unless it sends one.
  void OnStreamEnd(HRESULT) override {}

 private:
  void Record(size_t step, HRESULT hr, LONG bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Results.push_back(SourceResult{step, hr, bytes});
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

  const SourceConfig m_Config;
  // The streaming thread's: the image samples carry, the next step, the payload just filled.
  ImageSpec m_Image;
  size_t m_nStep = 0;
  LONG m_nBytes = 0;
  std::mutex m_mutex;  // guards the results
  std::vector<SourceResult> m_Results;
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

class CTestSink::CInput : public CSinkInputPin {
 public:
  CInput(CTestSink* pSink, HRESULT* phr, const CMediaType& proposed, SinkAccept accept)
      : CSinkInputPin(NAME("Test sink input"), pSink, &pSink->m_csFilter, phr, OLESTR("Input"), proposed),
        m_pSink(pSink),
        m_Accept(accept) {}

  ~CInput() override {
    if (m_pCustomAllocator != nullptr) m_pCustomAllocator->Release();
  }

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    CheckPointer(pmt, E_POINTER);
    if (m_Accept == SinkAccept::kProposedOnly) return CSinkInputPin::CheckMediaType(pmt);
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Video)) return S_FALSE;
    if (IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo) && pmt->FormatLength() >= sizeof(VIDEOINFOHEADER)) {
      return S_OK;
    }
    if (IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo2) && pmt->FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
      return S_OK;
    }
    return S_FALSE;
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

  HRESULT OnSample(IMediaSample* pSample) override { return m_pSink->TakeSample(pSample); }
  void OnRefused(HRESULT hr) override {
    m_pSink->Record(SinkEvent{SinkEvent::Kind::kRefused, 0, hr, 0, 0, 0.0}, nullptr);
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
