// filter_bench: the whole live video processor in the native filter graph against the work it
// cannot avoid, the converter alone plus one memcpy of each input frame (the filter's copy into
// its held frame), in CPU time per output frame of the process; and the latency from an input
// Receive to the downstream Receive of the sample it caused.
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <control.h>
#include <dvdmedia.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "convert/media_type_converter.h"
#include "convert/video_format.h"
#include "filter/live_video_processor.h"
#include "framework/streams.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

CMediaType VideoType(VideoFormatId id, LONG width, LONG height, REFERENCE_TIME duration) {
  CMediaType type;
  type.InitMediaType();
  type.SetFormatType(&FORMAT_VideoInfo);
  BuildVideoMediaType(&type, GetSubtypeFromFormatId(id), width, height, duration, id);
  // Top-down rows, as capture sources and encoders exchange them.
  BITMAPINFOHEADER* bih = GetBitmapHeader(&type);
  if (id == FMT_RGB32 || id == FMT_RGB24) bih->biHeight = -bih->biHeight;
  return type;
}

// A frame's bytes that are not all alike.
std::vector<BYTE> Pattern(size_t bytes) {
  std::vector<BYTE> data(bytes);
  uint32_t x = 2463534242u;
  for (BYTE& b : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<BYTE>(x);
  }
  return data;
}

LVP_BEGIN_COM_CLASSES

// Sends count frames, each at i x duration; the payload is written into the buffers once, so the
// source itself costs next to nothing. Optionally paced at the frames' own rate.
class CBenchSource : public CBaseFilter {
 public:
  CBenchSource(const CMediaType& type, const std::vector<BYTE>* pImage)
      : CBaseFilter(NAME("Bench source"), nullptr, &m_csFilter, GUID_NULL), m_Output(this, &m_csFilter, type, pImage) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Output : nullptr; }
  IPin* OutputPin() { return &m_Output; }
  void Plan(int count, REFERENCE_TIME duration, bool paced) { m_Output.Plan(count, duration, paced); }
  // Wall time just before each frame's Receive.
  const std::vector<Clock::time_point>& SendTimes() const { return m_Output.m_times; }

 private:
  class COutput : public CPushSourcePin {
   public:
    COutput(CBenchSource* pFilter, CCritSec* pLock, const CMediaType& type, const std::vector<BYTE>* pImage)
        : CPushSourcePin(NAME("Bench source output"), pFilter, pLock, &m_hr, OLESTR("Output"), type, kBuffers,
                         static_cast<LONG>(pImage->size())),
          m_pImage(pImage) {}
    ~COutput() override { Join(); }
    void Plan(int count, REFERENCE_TIME duration, bool paced) {
      m_nCount = count;
      m_rtDuration = duration;
      m_bPaced = paced;
    }
    std::vector<Clock::time_point> m_times;

   protected:
    HRESULT OnActive() override {
      // Every buffer holds the image from now on.
      IMediaSample* samples[kBuffers] = {};
      for (IMediaSample*& s : samples) {
        if (FAILED(m_pAllocator->GetBuffer(&s, nullptr, nullptr, 0))) return E_FAIL;
        BYTE* p = nullptr;
        s->GetPointer(&p);
        std::memcpy(p, m_pImage->data(), m_pImage->size());
      }
      for (IMediaSample* s : samples) s->Release();
      m_nSent = 0;
      m_times.assign(static_cast<size_t>(m_nCount), Clock::time_point());
      return S_OK;
    }
    HRESULT DoStep() override {
      if (m_nSent >= m_nCount) return S_FALSE;
      if (m_bPaced && !WaitUntil(StreamStart() + std::chrono::microseconds(m_nSent * m_rtDuration / 10))) {
        return S_FALSE;
      }
      // Whatever the filter answers, the next frame follows; only a missing buffer ends the run.
      HRESULT hr = SendSample();
      if (hr != S_OK) return hr;
      ++m_nSent;
      return S_OK;
    }
    HRESULT FillSample(IMediaSample* pSample) override {
      pSample->SetActualDataLength(static_cast<LONG>(m_pImage->size()));
      REFERENCE_TIME t = m_nSent * m_rtDuration, tStop = t + m_rtDuration;
      pSample->SetTime(&t, &tStop);
      pSample->SetSyncPoint(TRUE);
      m_times[static_cast<size_t>(m_nSent)] = Clock::now();
      return S_OK;
    }

   private:
    static constexpr LONG kBuffers = 4;

    HRESULT m_hr = S_OK;
    const std::vector<BYTE>* m_pImage;
    int m_nCount = 0;
    int m_nSent = 0;
    REFERENCE_TIME m_rtDuration = 0;
    bool m_bPaced = false;
  };

  CCritSec m_csFilter;
  COutput m_Output;
};

// Takes every sample and notes when it came and for which grid point.
class CBenchSink : public CBaseFilter {
 public:
  explicit CBenchSink(const CMediaType& type)
      : CBaseFilter(NAME("Bench sink"), nullptr, &m_csFilter, GUID_NULL), m_Input(this, type) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Input : nullptr; }
  IPin* InputPin() { return &m_Input; }
  // warmup: the arrival after which the steady state is timed.
  void Reset(size_t capacity, size_t warmup) { m_Input.Reset(capacity, warmup); }
  // Process CPU seconds between the warm-up arrival and the end of the stream.
  double SteadyCpu() { return m_Input.SteadyCpu(); }
  bool WaitForEnd(int timeoutMs) { return m_Input.WaitForEnd(timeoutMs); }
  struct Arrival {
    REFERENCE_TIME start;
    Clock::time_point when;
  };
  std::vector<Arrival> Arrivals() { return m_Input.Arrivals(); }

 private:
  class CInput : public CSinkInputPin {
   public:
    CInput(CBenchSink* pSink, const CMediaType& type)
        : CSinkInputPin(NAME("Bench sink input"), pSink, &pSink->m_csFilter, &m_hr, OLESTR("Input"), type) {}
    HRESULT OnSample(IMediaSample* pSample) override {
      const Clock::time_point now = Clock::now();
      REFERENCE_TIME t = 0, tStop = 0;
      pSample->GetTime(&t, &tStop);
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_arrivals.size() < m_arrivals.capacity()) m_arrivals.push_back({t, now});
      if (m_arrivals.size() == m_nWarmup) m_cpuWarm = ProcessCpuSeconds();
      return S_OK;
    }
    STDMETHODIMP EndOfStream() override {
      const double cpu = ProcessCpuSeconds();
      std::lock_guard<std::mutex> lock(m_mutex);
      m_cpuEnd = cpu;
      m_bEnd = true;
      m_cv.notify_all();
      return S_OK;
    }
    void Reset(size_t capacity, size_t warmup) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_arrivals.clear();
      m_arrivals.reserve(capacity);
      m_nWarmup = warmup;
      m_cpuWarm = m_cpuEnd = 0;
      m_bEnd = false;
    }
    double SteadyCpu() {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_cpuEnd - m_cpuWarm;
    }
    bool WaitForEnd(int timeoutMs) {
      std::unique_lock<std::mutex> lock(m_mutex);
      return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_bEnd; });
    }
    std::vector<Arrival> Arrivals() {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_arrivals;
    }

   private:
    HRESULT m_hr = S_OK;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Arrival> m_arrivals;
    size_t m_nWarmup = 0;
    double m_cpuWarm = 0, m_cpuEnd = 0;
    bool m_bEnd = false;
  };

  CCritSec m_csFilter;
  CInput m_Input;
};

LVP_END_COM_CLASSES

struct BenchCase {
  std::string name;
  VideoFormatId inFormat;
  LONG inWidth, inHeight;
  LONG inRate;
  VideoFormatId outFormat;
  LONG outWidth, outHeight;
  LONG outRate;
  int inputs;  // per run
};

const BenchCase kCases[] = {
    {"YUY2_1920x1080@60ToI420_1280x720@30", FMT_YUY2, 1920, 1080, 60, FMT_I420, 1280, 720, 30, 400},
    {"RGB32_1920x1080@30ToNV12_1920x1080@30", FMT_RGB32, 1920, 1080, 30, FMT_NV12, 1920, 1080, 30, 200},
};

// Outputs before the timed part of a run: all 32 output buffers and the queue have been used.
constexpr size_t kWarmupOutputs = 40;

// One case's graph, built once, run many times.
class CCaseGraph {
 public:
  explicit CCaseGraph(const BenchCase& c)
      : m_Case(c),
        m_in(VideoType(c.inFormat, c.inWidth, c.inHeight, 10000000 / c.inRate)),
        m_out(VideoType(c.outFormat, c.outWidth, c.outHeight, 10000000 / c.outRate)),
        m_image(Pattern(GetMediaTypeSize(&m_in))) {}
  ~CCaseGraph() {
    if (m_pControl != nullptr) {
      m_pControl->Stop();
      m_pControl->Release();
    }
    if (m_pGraph != nullptr) m_pGraph->Release();
    if (m_pSource != nullptr) m_pSource->Release();
    if (m_pSink != nullptr) m_pSink->Release();
    if (m_pFilter != nullptr) m_pFilter->Release();
  }

  bool Build() {
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph))) ||
        FAILED(m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl)))) {
      return false;
    }
    m_pSource = new CBenchSource(m_in, &m_image);
    m_pSource->AddRef();
    m_pSink = new CBenchSink(m_out);
    m_pSink->AddRef();
    HRESULT hr = S_OK;
    CUnknown* pUnknown = CLiveVideoProcessor::CreateInstance(nullptr, &hr);
    if (pUnknown == nullptr) return false;
    pUnknown->NonDelegatingAddRef();
    m_pFilter = static_cast<CLiveVideoProcessor*>(pUnknown);
    return SUCCEEDED(m_pGraph->AddFilter(m_pSource, OLESTR("Source"))) &&
           SUCCEEDED(m_pGraph->AddFilter(m_pFilter, OLESTR("Live processor"))) &&
           SUCCEEDED(m_pGraph->AddFilter(m_pSink, OLESTR("Sink"))) &&
           SUCCEEDED(m_pGraph->ConnectDirect(m_pSource->OutputPin(), m_pFilter->InputPin(), &m_in)) &&
           SUCCEEDED(m_pGraph->ConnectDirect(m_pFilter->OutputPin(), m_pSink->InputPin(), &m_out)) &&
           WarmUp();
  }

  // Timed outputs of a run (after WarmUp).
  size_t Outputs() const { return m_nOutputs; }

  // One run of the case's inputs. The process CPU time is taken in the steady state: from the
  // arrival of the output after every output buffer has been used once (the first use of a
  // buffer pays for its pages) to the end of the stream; *pOutputs is the outputs in between.
  bool Run(bool paced, double* pCpu, size_t* pOutputs) {
    // A paced run lasts two seconds of input.
    const int inputs = paced ? 2 * m_Case.inRate : m_Case.inputs;
    m_pSource->Plan(inputs, 10000000 / m_Case.inRate, paced);
    m_pSink->Reset(static_cast<size_t>(inputs), kWarmupOutputs);
    if (FAILED(m_pControl->Pause()) || FAILED(m_pControl->Run())) return false;
    const bool ended = m_pSink->WaitForEnd(60000);
    m_pControl->Stop();
    const size_t arrived = m_pSink->Arrivals().size();
    if (!ended || arrived <= kWarmupOutputs) return false;
    *pCpu = m_pSink->SteadyCpu();
    *pOutputs = arrived - kWarmupOutputs;
    return true;
  }

  // Latency of each output: from the Receive of the input that made it to its downstream Receive.
  std::vector<double> Latencies() {
    std::vector<double> us;
    const REFERENCE_TIME dIn = 10000000 / m_Case.inRate, dOut = 10000000 / m_Case.outRate;
    const std::vector<Clock::time_point>& sent = m_pSource->SendTimes();
    for (const CBenchSink::Arrival& a : m_pSink->Arrivals()) {
      // The output for grid point T goes out in the Receive of the first input past T + dOut/2.
      const size_t k = static_cast<size_t>((a.start + dOut / 2) / dIn + 1);
      if (k >= sent.size()) continue;
      us.push_back(std::chrono::duration<double, std::micro>(a.when - sent[k]).count());
    }
    return us;
  }

  // One untimed run of each kind: buffers, converters and caches as they are from then on.
  bool WarmUp() {
    double cpu = 0;
    if (!Run(false, &cpu, &m_nOutputs)) return false;
    Reference(m_nOutputs);
    return true;
  }

  // The same frames the reference way: a memcpy of each input, a conversion for each output.
  double Reference(size_t outputs) {
    if (m_pConverter == nullptr) {
      HRESULT hr = S_OK;
      m_pConverter.reset(new CMediaTypeConverter(&m_in, &m_out, &hr));
      m_held.resize(m_image.size());
      m_dst.resize(GetMediaTypeSize(&m_out));
    }
    const double before = ProcessCpuSeconds();
    const size_t perOutput = static_cast<size_t>(m_Case.inputs) / outputs;
    for (size_t o = 0; o < outputs; ++o) {
      for (size_t i = 0; i < std::max<size_t>(1, perOutput); ++i) std::memcpy(m_held.data(), m_image.data(), m_image.size());
      m_pConverter->Convert(m_held.data(), static_cast<LONG>(m_held.size()), m_dst.data(), static_cast<LONG>(m_dst.size()));
      benchmark::DoNotOptimize(m_dst.data());
    }
    return ProcessCpuSeconds() - before;
  }

 private:
  const BenchCase m_Case;
  const CMediaType m_in, m_out;
  const std::vector<BYTE> m_image;
  IGraphBuilder* m_pGraph = nullptr;
  IMediaControl* m_pControl = nullptr;
  CBenchSource* m_pSource = nullptr;
  CBenchSink* m_pSink = nullptr;
  CLiveVideoProcessor* m_pFilter = nullptr;
  std::unique_ptr<CMediaTypeConverter> m_pConverter;
  std::vector<BYTE> m_held, m_dst;
  size_t m_nOutputs = 0;
};

struct Results {
  std::vector<double> filterUs, referenceUs, ratios, latencyUs;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 11;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], "--rounds=", 9) == 0) {
      rounds = std::max(1, std::atoi(argv[i] + 9));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);

  std::vector<std::unique_ptr<CCaseGraph>> graphs;
  std::map<std::string, Results> results;
  for (const BenchCase& c : kCases) {
    graphs.emplace_back(new CCaseGraph(c));
    if (!graphs.back()->Build()) {
      std::fprintf(stderr, "filter_bench: cannot build the graph of %s\n", c.name.c_str());
      return 1;
    }
  }
  // Rounds interleave the cases and the two ways, so that machine noise hits all alike.
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < graphs.size(); ++i) {
      CCaseGraph* g = graphs[i].get();
      Results* r = &results[kCases[i].name];
      const std::string base = kCases[i].name + "/round:" + std::to_string(round);
      benchmark::RegisterBenchmark((base + "/filter").c_str(), [g, r](benchmark::State& state) {
        for (auto _ : state) {
          // The reference just before and just after the filter, so that all three see the same
          // machine; a run makes the same number of outputs every time.
          const size_t expected = g->Outputs();
          const double before = g->Reference(expected);
          double cpu = 0;
          size_t outputs = 0;
          if (!g->Run(false, &cpu, &outputs) || outputs != expected) {
            state.SkipWithError("the graph did not run as before");
            return;
          }
          const double after = g->Reference(outputs);
          const double filterUs = cpu * 1e6 / static_cast<double>(outputs);
          const double referenceUs = (before + after) / 2 * 1e6 / static_cast<double>(outputs);
          r->filterUs.push_back(filterUs);
          r->referenceUs.push_back(referenceUs);
          r->ratios.push_back(filterUs / referenceUs);
          state.SetIterationTime(cpu);
        }
      })->Iterations(1)->UseManualTime();
    }
  }
  for (size_t i = 0; i < graphs.size(); ++i) {
    CCaseGraph* g = graphs[i].get();
    Results* r = &results[kCases[i].name];
    benchmark::RegisterBenchmark((kCases[i].name + "/latency_paced").c_str(), [g, r](benchmark::State& state) {
      for (auto _ : state) {
        double cpu = 0;
        size_t outputs = 0;
        if (!g->Run(true, &cpu, &outputs)) {
          state.SkipWithError("the graph did not run");
          return;
        }
        const std::vector<double> l = g->Latencies();
        r->latencyUs.insert(r->latencyUs.end(), l.begin(), l.end());
        state.SetIterationTime(cpu);
      }
    })->Iterations(1)->UseManualTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // overhead: the median over the rounds of the filter's time over the reference's in that round.
  std::printf("\n%-40s %12s %14s %10s %14s %14s\n", "case (CPU per output frame, medians)", "filter_us",
              "conv+memcpy_us", "overhead", "latency_med_us", "latency_p99_us");
  for (const BenchCase& c : kCases) {
    const Results& r = results[c.name];
    if (r.filterUs.empty()) continue;
    const double f = Median(r.filterUs), ref = Median(r.referenceUs);
    std::printf("%-40s %12.1f %14.1f %9.1f%% %14.1f %14.1f\n", c.name.c_str(), f, ref, (Median(r.ratios) - 1) * 100,
                Median(r.latencyUs), Percentile(r.latencyUs, 0.99));
  }
  graphs.clear();
  CoUninitialize();
  return 0;
}
