// The test graph's filters, built on our base classes: a live push source that plays a script
// on a streaming thread of its own, and a sink that records everything it is given.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "convert/format_list.h"
#include "framework/streams.h"

namespace lvp_test {

// Class identifiers of the test filters (ours, for IPersist only).
extern const CLSID CLSID_LvpTestSource;
extern const CLSID CLSID_LvpTestSink;

// An image of a format and size: its bytes as the source sends them.
struct ImageSpec {
  VideoFormatId id = FMT_None;
  LONG width = 0;
  LONG height = 0;
  size_t Bytes() const;
};

// One step of the source's script.
struct SourceStep {
  enum class Kind { kSample, kReconnect, kFlush, kNewSegment, kEndOfStream };
  Kind kind = Kind::kSample;
  // kSample: times (none when !timed; start only when !hasStop), an attached type, a payload of
  // the current image (or of shortBytes bytes when shortBytes >= 0).
  bool timed = true;
  bool hasStop = true;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  bool attach = false;
  LONG shortBytes = -1;
  // kSample with attach, kReconnect: the new type, and the image it describes.
  CMediaType type;
  ImageSpec image;
  // kNewSegment.
  double rate = 1.0;
};

// Script builders. Frame times are [start, start + duration].
SourceStep Frame(REFERENCE_TIME start, REFERENCE_TIME duration = 333333);
SourceStep UntimedFrame();
SourceStep StartOnlyFrame(REFERENCE_TIME start);
SourceStep ShortFrame(REFERENCE_TIME start, LONG bytes);
SourceStep FrameWithType(REFERENCE_TIME start, const CMediaType& type, ImageSpec image);
SourceStep Reconnect(const CMediaType& type, ImageSpec image);
SourceStep Flush();
SourceStep NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate = 1.0);
SourceStep EndOfStream();

// The payload of the step-th sample of size bytes: seeded by the step, so a receiver can check it.
std::vector<BYTE> PayloadFor(size_t step, size_t size);

struct SourceConfig {
  CMediaType type;  // the only type the pin offers and accepts
  ImageSpec image;  // what the type describes
  LONG buffers = 4;
  LONG bufferSize = 0;  // 0: the largest payload of the script
  DWORD intervalMs = 0;  // pause between steps, as a live source would
  std::vector<SourceStep> script;
};

// What the source did for one step.
struct SourceResult {
  size_t step;
  HRESULT hr;
  LONG bytes;  // payload length sent
};

LVP_BEGIN_COM_CLASSES

class CTestPushSource : public CBaseFilter {
 public:
  // A new source with one reference (Release to destroy).
  static CTestPushSource* Create(const SourceConfig& config);

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  IPin* OutputPin();
  // Waits until the script has run to its end (or the thread ended early).
  bool WaitForScript(DWORD timeoutMs);
  std::vector<SourceResult> Results();
  // The allocator the output agreed on (null while unconnected), without a reference.
  IMemAllocator* Allocator();

 private:
  class COutput;
  explicit CTestPushSource(const SourceConfig& config);
  ~CTestPushSource() override;

  CCritSec m_csFilter;
  COutput* m_pOutput;
};

// How the sink answers types.
enum class SinkAccept { kAnyVideo, kProposedOnly };

struct SinkSample {
  HRESULT timeResult;  // GetTime's result
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  bool sync;
  bool discontinuity;
  bool preroll;
  std::vector<BYTE> bytes;
  bool hasType;
  CMediaType type;
};

struct SinkEvent {
  enum class Kind { kSample, kEndOfStream, kBeginFlush, kEndFlush, kNewSegment, kRefused };
  Kind kind;
  size_t sample;  // kSample: index into Samples()
  HRESULT hr;     // kRefused: what Receive returned
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  double rate;
};

class CTestSink : public CBaseFilter {
 public:
  // A new sink with one reference. proposed: the type offered first (none when invalid).
  static CTestSink* Create(const CMediaType& proposed, SinkAccept accept = SinkAccept::kAnyVideo);

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  IPin* InputPin();

  // Receive returns hr from the failFrom-th sample on (counting from 0), without recording it.
  void FailReceive(HRESULT hr, size_t failFrom = 0);
  // The pin answers IMemInputPin no more (as a peer going away would), or again.
  void RefuseTransport(bool refuse);
  // Each Receive sleeps this long first.
  void SetDelay(DWORD ms);
  // Samples are kept (with a reference) until ReleaseHeld, a flush, a stop or destruction.
  void HoldSamples(bool hold);
  void ReleaseHeld();
  // At end of stream, after recording it, wait this long and then ask the upstream pin's
  // IMediaSeeking for its stop position, as a renderer's seeking pass-through does (0: never).
  void SeekUpstreamAtEndOfStream(DWORD delayMs);
  // What that GetStopPosition returned (S_FALSE until it ran).
  HRESULT UpstreamSeekResult();
  // GetAllocator hands out this allocator instead of the pin's own (null: the default).
  void SetAllocator(IMemAllocator* pAllocator);
  // What GetAllocatorRequirements reports (E_NOTIMPL until set).
  void SetRequirements(const ALLOCATOR_PROPERTIES& props);

  std::vector<SinkSample> Samples();
  std::vector<SinkEvent> Events();
  size_t SampleCount();
  size_t HeldCount();
  // Wait until pred(samples, events) holds.
  bool WaitFor(const std::function<bool(const std::vector<SinkSample>&, const std::vector<SinkEvent>&)>& pred,
               DWORD timeoutMs);
  bool WaitForSamples(size_t count, DWORD timeoutMs);
  bool WaitForEndOfStream(DWORD timeoutMs);
  // The connection type (empty while unconnected).
  CMediaType ConnectionType();

 private:
  class CInput;
  friend class CInput;
  CTestSink(const CMediaType& proposed, SinkAccept accept);
  ~CTestSink() override;
  // Records (or refuses, or holds) a sample the pin has accepted.
  HRESULT TakeSample(IMediaSample* pSample);
  void Record(const SinkEvent& event, SinkSample* pSample);

  CCritSec m_csFilter;
  CInput* m_pInput;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<SinkSample> m_Samples;
  std::vector<SinkEvent> m_Events;
  std::vector<IMediaSample*> m_Held;
  HRESULT m_hrFail = S_OK;
  size_t m_nFailFrom = 0;
  size_t m_nReceived = 0;
  DWORD m_msDelay = 0;
  std::atomic<DWORD> m_msEosSeekDelay{0};
  std::atomic<bool> m_bRefuseTransport{false};
  std::atomic<HRESULT> m_hrUpstreamSeek{S_FALSE};
  bool m_bHold = false;
};

LVP_END_COM_CLASSES

}  // namespace lvp_test
