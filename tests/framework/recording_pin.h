// A downstream input pin that records, in order, every call a deliverer makes on it, and can
// be made to fail, to block a Receive until released, or to say it cannot block.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lvp_test {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class RecordingPin final : public IPin, public IMemInputPin {
 public:
  struct Call {
    std::string what;  // "Receive", "ReceiveMultiple", "EndOfStream", "NewSegment", "BeginFlush", "EndFlush"
    LONGLONG value;    // Receive: the sample's start time; ReceiveMultiple: the batch size; NewSegment: start
    std::thread::id thread;
  };

  // IUnknown: counted, never deleted (the test owns the object).
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPin)) {
      *ppv = static_cast<IPin*>(this);
    } else if (IsEqualIID(riid, IID_IMemInputPin) && m_bMemInput) {
      *ppv = static_cast<IMemInputPin*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_cRef); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_cRef); }

  // IPin: only the stream calls do anything.
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
  STDMETHODIMP ConnectedTo(IPin**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override {
    *pPinDir = PINDIR_INPUT;
    return S_OK;
  }
  STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override {
    Record("EndOfStream", 0);
    return S_OK;
  }
  STDMETHODIMP BeginFlush() override {
    Record("BeginFlush", 0);
    // A flush frees a blocked Receive, as a real input pin's does.
    Open();
    return S_OK;
  }
  STDMETHODIMP EndFlush() override {
    Record("EndFlush", 0);
    return S_OK;
  }
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME, double) override {
    Record("NewSegment", tStart);
    return S_OK;
  }

  // IMemInputPin
  STDMETHODIMP GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
  STDMETHODIMP NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  STDMETHODIMP Receive(IMediaSample* pSample) override {
    REFERENCE_TIME start = -1, stop = -1;
    pSample->GetTime(&start, &stop);
    size_t index = Record("Receive", start);
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_cv.wait(lock, [this] { return !m_bGateClosed; });
    }
    m_nReturned++;
    return index >= m_nFailFrom.load() ? m_hrFail.load() : S_OK;
  }
  STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) override {
    Record("ReceiveMultiple", nSamples);
    *nSamplesProcessed = nSamples;
    (void)pSamples;
    return S_OK;
  }
  STDMETHODIMP ReceiveCanBlock() override { return m_hrCanBlock; }

  // Receive blocks until Open (or a BeginFlush).
  void CloseGate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bGateClosed = true;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bGateClosed = false;
    m_cv.notify_all();
  }
  // Receive calls from the failFrom-th (counting all Receive calls) on return hr.
  void Fail(HRESULT hr, size_t failFrom) {
    m_hrFail = hr;
    m_nFailFrom = failFrom;
  }

  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Calls;
  }
  std::string Log() {
    std::string text;
    for (const Call& call : Calls()) {
      if (!text.empty()) text += ' ';
      text += call.what;
      if (call.what == "Receive" || call.what == "ReceiveMultiple" || call.what == "NewSegment") {
        text += std::to_string(call.value);
      }
    }
    return text;
  }
  // Waits until at least n calls were made.
  bool WaitForCalls(size_t n, DWORD timeoutMs = 10000) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_Calls.size() >= n; });
  }

  std::atomic<LONG> m_cRef{1};
  std::atomic<int> m_nReturned{0};
  HRESULT m_hrCanBlock = S_OK;
  bool m_bMemInput = true;

 private:
  size_t Record(const char* what, LONGLONG value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t index = 0;
    if (std::string(what) == "Receive") index = m_nReceives++;
    m_Calls.push_back(Call{what, value, std::this_thread::get_id()});
    m_cv.notify_all();
    return index;
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Call> m_Calls;
  bool m_bGateClosed = false;
  size_t m_nReceives = 0;
  std::atomic<HRESULT> m_hrFail{S_OK};
  std::atomic<size_t> m_nFailFrom{0};
};
#pragma GCC diagnostic pop

}  // namespace lvp_test
