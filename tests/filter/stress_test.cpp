// The filter under concurrent pressure: a live source streams as fast as it can while a second
// thread reconnects the filter's input again and again, alternating formats and sizes, and a
// third stops and runs the graph. Nothing may race, nothing may deadlock, and every frame that
// comes out is whole: exactly what the converter makes of one of the input images.
#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/filter/filter_fixture.h"

namespace lvp_test {
namespace {

// {5C1E0E52-7A0B-4C4B-9E0E-6D8C2B1F4A11}, {5C1E0E52-7A0B-4C4B-9E0E-6D8C2B1F4A12}
const CLSID CLSID_StressSource = {0x5C1E0E52, 0x7A0B, 0x4C4B, {0x9E, 0x0E, 0x6D, 0x8C, 0x2B, 0x1F, 0x4A, 0x11}};
const CLSID CLSID_CheckingSink = {0x5C1E0E52, 0x7A0B, 0x4C4B, {0x9E, 0x0E, 0x6D, 0x8C, 0x2B, 0x1F, 0x4A, 0x12}};

// One input format of the run: its type and the one image the source sends in it.
struct InputFormat {
  CMediaType type;
  std::vector<BYTE> image;
};

LVP_BEGIN_COM_CLASSES

// A live source that streams from Run until it is stopped. The format it sends in is changed from outside
// (ChangeFormat) under the same lock that it holds from taking a buffer until the filter has
// the sample, as a source reconnecting between two of its own samples would.
class CStressSource : public CBaseFilter {
 public:
  CStressSource(const std::vector<InputFormat>* pFormats, REFERENCE_TIME outputDuration)
      : CBaseFilter(NAME("Stress source"), nullptr, &m_csFilter, CLSID_StressSource),
        m_Output(this, &m_csFilter, pFormats, outputDuration) {}
  ~CStressSource() override = default;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Output : nullptr; }
  IPin* OutputPin() { return &m_Output; }

  // Reconnects the peer with format index; the source sends that format from then on.
  HRESULT ChangeFormat(size_t index, bool bHoldSource) { return m_Output.ChangeFormat(index, bHoldSource); }
  LONGLONG Sent() const { return m_Output.m_nSent.load(); }

 private:
  class COutput : public CPushSourcePin {
   public:
    COutput(CStressSource* pFilter, CCritSec* pLock, const std::vector<InputFormat>* pFormats, REFERENCE_TIME d)
        : CPushSourcePin(NAME("Stress source output"), pFilter, pLock, &m_hrInit, OLESTR("Output"),
                         (*pFormats)[0].type, 4, LargestImage(*pFormats)),
          m_pFormats(pFormats),
          m_rtOutputDuration(d) {}
    ~COutput() override { Join(); }

    HRESULT CheckMediaType(const CMediaType* pmt) override {
      for (const InputFormat& f : *m_pFormats) {
        if (*pmt == f.type) return S_OK;
      }
      return S_FALSE;
    }

    HRESULT ChangeFormat(size_t index, bool bHoldSource) {
      std::unique_lock<std::mutex> lock(m_mutexFormat, std::defer_lock);
      if (bHoldSource) lock.lock();
      IPin* pPeer = GetConnected();
      if (pPeer == nullptr) return VFW_E_NOT_CONNECTED;
      HRESULT hr = pPeer->ReceiveConnection(this, &(*m_pFormats)[index].type);
      if (hr == S_OK && bHoldSource) m_nFormat = index;
      return hr;
    }

    std::atomic<LONGLONG> m_nSent{0};

   protected:
    // Sends one frame of the current format, or finds out why it cannot; streams until stopped.
    HRESULT DoStep() override {
      std::unique_lock<std::mutex> lock(m_mutexFormat, std::try_to_lock);
      if (!lock.owns_lock()) {
        std::this_thread::yield();
        return S_OK;
      }
      const HRESULT hr = SendSample();
      if (hr == S_OK) {
        ++m_nSent;
      } else if (hr == S_FALSE) {
        // A reconnection while stopped leaves the buffers as they were: make them fit.
        ALLOCATOR_PROPERTIES request = {4, LargestImage(*m_pFormats), 1, 0}, actual = {};
        m_pAllocator->Decommit();
        m_pAllocator->SetProperties(&request, &actual);
        m_pAllocator->Commit();
      } else {
        // Decommitted: by a reconnection's resize (a moment) or a stop.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      return S_OK;
    }

    // S_FALSE: the buffer is too small for the current format.
    HRESULT FillSample(IMediaSample* pSample) override {
      const InputFormat& format = (*m_pFormats)[m_nFormat];
      const LONG bytes = static_cast<LONG>(format.image.size());
      if (pSample->GetSize() < bytes) return S_FALSE;
      BYTE* pData = nullptr;
      pSample->GetPointer(&pData);
      std::memcpy(pData, format.image.data(), format.image.size());
      pSample->SetActualDataLength(bytes);
      // An irregular source, mostly faster than the output.
      m_rtNext += m_rtOutputDuration / 4 + (m_nSent.load() % 7) * m_rtOutputDuration / 5;
      REFERENCE_TIME tStart = m_rtNext, tStop = m_rtNext + 1;
      pSample->SetTime(&tStart, &tStop);
      pSample->SetSyncPoint(TRUE);
      return S_OK;
    }

    // A stream that ends only by a stop has no end of stream to send.
    void OnStreamEnd(HRESULT) override {}

   private:
    static LONG LargestImage(const std::vector<InputFormat>& formats) {
      size_t largest = 0;
      for (const InputFormat& f : formats) largest = std::max(largest, f.image.size());
      return static_cast<LONG>(largest);
    }

    HRESULT m_hrInit = S_OK;
    const std::vector<InputFormat>* m_pFormats;
    const REFERENCE_TIME m_rtOutputDuration;
    std::mutex m_mutexFormat;
    size_t m_nFormat = 0;
    REFERENCE_TIME m_rtNext = 0;
  };

  CCritSec m_csFilter;
  COutput m_Output;
};

// A sink that checks every frame against the outputs it may be, and keeps only counts.
class CCheckingSink : public CBaseFilter {
 public:
  CCheckingSink(const CMediaType& type, const std::vector<std::vector<BYTE>>* pExpected)
      : CBaseFilter(NAME("Checking sink"), nullptr, &m_csFilter, CLSID_CheckingSink), m_Input(this, type, pExpected) {}
  ~CCheckingSink() override = default;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Input : nullptr; }
  IPin* InputPin() { return &m_Input; }
  LONGLONG Good() const { return m_Input.m_nGood.load(); }
  LONGLONG Bad() const { return m_Input.m_nBad.load(); }

 private:
  class CInput : public CSinkInputPin {
   public:
    CInput(CCheckingSink* pSink, const CMediaType& type, const std::vector<std::vector<BYTE>>* pExpected)
        : CSinkInputPin(NAME("Checking sink input"), pSink, &pSink->m_csFilter, &m_hrInit, OLESTR("Input"), type),
          m_pExpected(pExpected) {}

    HRESULT OnSample(IMediaSample* pSample) override {
      BYTE* pData = nullptr;
      pSample->GetPointer(&pData);
      const size_t length = static_cast<size_t>(pSample->GetActualDataLength());
      const bool bWhole = std::any_of(m_pExpected->begin(), m_pExpected->end(), [&](const std::vector<BYTE>& e) {
        return e.size() == length && std::memcmp(e.data(), pData, length) == 0;
      });
      ++(bWhole ? m_nGood : m_nBad);
      return S_OK;
    }

    std::atomic<LONGLONG> m_nGood{0};
    std::atomic<LONGLONG> m_nBad{0};

   private:
    HRESULT m_hrInit = S_OK;
    const std::vector<std::vector<BYTE>>* m_pExpected;
  };

  CCritSec m_csFilter;
  CInput m_Input;
};

LVP_END_COM_CLASSES

InputFormat MakeFormat(VideoFormatId id, LONG width, LONG height, uint32_t seed) {
  InputFormat format;
  format.type = MakeVideoType(id, width, height);
  format.image = PayloadFor(seed, ImageSpec{id, width, height}.Bytes());
  return format;
}

TEST(FilterStressTest, ReconnectionsWhileStreamingWhileStoppingAndRunning) {
  ComApartment apartment;
  const std::vector<InputFormat> formats = {
      MakeFormat(FMT_YUY2, 64, 48, 1),  MakeFormat(FMT_RGB32, 80, 60, 2), MakeFormat(FMT_I420, 96, 72, 3),
      MakeFormat(FMT_NV12, 48, 36, 4),  MakeFormat(FMT_UYVY, 72, 54, 5), MakeFormat(FMT_RGB24, 50, 40, 6)};
  const CMediaType out = WithFrameDuration(MakeVideoType(FMT_I420, 64, 48), kD);
  std::vector<std::vector<BYTE>> expected;
  for (const InputFormat& f : formats) {
    expected.push_back(ConvertDirect(f.type, out, f.image));
    ASSERT_FALSE(expected.back().empty());
  }

  TestGraph graph;
  ASSERT_EQ(S_OK, graph.Created());
  auto* pSource = new CStressSource(&formats, kD);
  pSource->AddRef();
  auto* pSink = new CCheckingSink(out, &expected);
  pSink->AddRef();
  CLiveVideoProcessor* pFilter = NewProcessor();
  ASSERT_NE(nullptr, pFilter);
  ASSERT_EQ(S_OK, graph.Add(pSource, OLESTR("Source")));
  ASSERT_EQ(S_OK, graph.Add(pFilter, OLESTR("Live processor")));
  ASSERT_EQ(S_OK, graph.Add(pSink, OLESTR("Sink")));
  ASSERT_EQ(S_OK, graph.ConnectDirect(pSource->OutputPin(), pFilter->InputPin()));
  ASSERT_EQ(S_OK, graph.ConnectDirect(pFilter->OutputPin(), pSink->InputPin()));
  ASSERT_TRUE(SUCCEEDED(graph.Run()));

  // Thousands of accepted reconnections with frames flowing between them, for at least a while.
  // The count, not the clock, ends the run: a loaded machine takes longer, it does not do less.
  // The deadline only bounds a machine that cannot get there at all.
  constexpr int kReconnections = 2000;
  const auto start = std::chrono::steady_clock::now();
  const auto enough = start + std::chrono::milliseconds(1500);
  const auto deadline = start + std::chrono::seconds(100);
  std::atomic<bool> reconnectsDone{false};
  std::atomic<int> changes{0}, sameType{0}, refused{0};
  std::thread reconnector([&] {
    ComApartment threadApartment;
    size_t current = 0;
    for (int i = 0;; ++i) {
      const auto now = std::chrono::steady_clock::now();
      if ((changes.load() + sameType.load() >= kReconnections && now >= enough) || now >= deadline) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (i % 2 == 0) {
        const size_t next = (current + 1 + static_cast<size_t>(i / 2) % (formats.size() - 1)) % formats.size();
        HRESULT hr = pSource->ChangeFormat(next, true);
        if (hr == S_OK) {
          current = next;
          ++changes;
        } else {
          ++refused;
        }
      } else {
        // The same type again, while the source may be in the middle of a sample.
        HRESULT hr = pSource->ChangeFormat(current, false);
        ++(hr == S_OK ? sameType : refused);
      }
    }
    reconnectsDone = true;
  });
  std::atomic<int> cycles{0};
  std::thread stopper([&] {
    ComApartment threadApartment;
    while (!reconnectsDone.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3 + cycles.load() % 5));
      graph.Stop();
      graph.Run();
      ++cycles;
    }
  });

  // A deadlock would hang the joins below: give up loudly instead.
  std::mutex mutex;
  std::condition_variable cv;
  bool finished = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!cv.wait_for(lock, std::chrono::seconds(120), [&] { return finished; })) {
      std::fprintf(stderr, "FilterStressTest: no progress for 120 s: a deadlock\n");
      std::abort();
    }
  });
  reconnector.join();
  stopper.join();
  graph.Stop();
  {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
  }
  cv.notify_all();
  watchdog.join();

  std::printf("[ stress   ] %d format changes, %d same-type reconnections, %d refused, %d stop/run cycles, "
              "%lld frames sent, %lld delivered\n",
              changes.load(), sameType.load(), refused.load(), cycles.load(), static_cast<long long>(pSource->Sent()),
              static_cast<long long>(pSink->Good()));
  EXPECT_GE(changes.load() + sameType.load(), kReconnections);
  EXPECT_GE(cycles.load(), 20);
  EXPECT_GT(pSink->Good(), 100);
  EXPECT_EQ(0, pSink->Bad());
  EXPECT_GE(pFilter->GetStats().framesOut, pSink->Good());

  graph.Release();
  pFilter->Release();
  pSink->Release();
  pSource->Release();
}

// A host asks for the pins' types while samples bring the input new ones: every answer is a whole
// type of one of the formats sent, never one being replaced (the sanitizers watch the reads).
TEST(FilterStressTest, ConnectionTypesAreReadWhileSamplesBringNewOnes) {
  const CMediaType yuy2 = MakeVideoType(FMT_YUY2, 64, 48), rgb = MakeVideoType(FMT_RGB32, 80, 60);
  const ImageSpec yuy2Image = {FMT_YUY2, 64, 48}, rgbImage = {FMT_RGB32, 80, 60};
  SourceConfig config;
  config.type = yuy2;
  config.image = yuy2Image;
  constexpr int kFrames = 400;
  for (int i = 0; i < kFrames; ++i) {
    const bool bRgb = i % 2 == 0;
    config.script.push_back(FrameWithType(i * kD, bRgb ? rgb : yuy2, bRgb ? rgbImage : yuy2Image));
  }
  FilterChain chain;
  ASSERT_TRUE(chain.Build(config, WithFrameDuration(MakeVideoType(FMT_I420, 64, 48), kD)));

  // The width each subtype is sent with.
  auto expectedWidth = [](const GUID& subtype) -> LONG {
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB32)) return 80;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2) || IsEqualGUID(subtype, MEDIASUBTYPE_I420)) return 64;
    return -1;
  };
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, bad{0};
  std::thread reader([&] {
    ComApartment threadApartment;
    IPin* const pins[] = {chain.FilterInput(), chain.FilterOutput()};
    while (!done.load()) {
      for (IPin* pPin : pins) {
        AM_MEDIA_TYPE mt = {};
        if (pPin->ConnectionMediaType(&mt) != S_OK) {
          ++bad;
          continue;
        }
        const bool whole = mt.pbFormat != nullptr && mt.cbFormat >= sizeof(VIDEOINFOHEADER) &&
                           reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biWidth ==
                               expectedWidth(mt.subtype);
        if (!whole) ++bad;
        FreeMediaType(mt);
        ++reads;
      }
      LONG width = 0;
      if (chain.filter->GetInputWidth(0, &width) != S_OK || (width != 64 && width != 80)) ++bad;
    }
  });
  const bool ran = chain.RunScript(kFrames - 1);
  done = true;
  reader.join();
  ASSERT_TRUE(ran);
  std::printf("[ stress   ] %d type reads during %d frames with types\n", reads.load(), kFrames);
  EXPECT_EQ(0, bad.load());
  EXPECT_GT(reads.load(), 0);
  // The first frame already changes the connection's type.
  EXPECT_EQ(kFrames, chain.filter->GetStats().formatChanges);
  EXPECT_TRUE(chain.filter->InputPin()->CurrentMediaType() == yuy2);
}

}  // namespace
}  // namespace lvp_test
