// livevp_bench: the hot conversions of a live graph, ours next to libyuv, libswscale and a
// memcpy of the same traffic, single-threaded, in interleaved rounds.
//
//   livevp_bench [--csv] [--rounds=N] [--benchmark_filter=REGEX] [other Google Benchmark flags]
//
// Every (case, peer) pair is one Google Benchmark run of a few frames; the runs are registered
// round by round (every case and peer, then all of them again), so machine noise hits every
// peer alike. The summary takes the median over the rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_peers.h"
#include "bench/chain_cases.h"
#include "convert/conversion_table.h"
#include "convert/cpu_features.h"
#include "convert/format_list.h"
#include "convert/video_format.h"
#include "convert/kernel.h"

namespace {


struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{1920, 1080}, {1280, 720}};

// One picture of a bench format, top-down, rows without padding. Planes 1 and 2 are U and V
// (NV12: the interleaved plane in 1), whatever order the format stores them in.
struct Frame {
  VideoFormatId format = FMT_None;
  int width = 0, height = 0;
  LONG stride = 0;
  std::vector<uint8_t> bytes;
  uint8_t* plane[4] = {};  // swscale reads four plane pointers whatever the format
  int planeStride[4] = {};

  Frame(VideoFormatId id, int w, int h) : format(id), width(w), height(h) {
    const size_t lumaBytes = static_cast<size_t>(w) * h;
    switch (id) {
      case FMT_I420:
      case FMT_YV12:
      case FMT_NV12:
        stride = w;
        bytes.resize(lumaBytes * 3 / 2);
        break;
      case FMT_RGB32:
        stride = 4 * w;
        break;
      case FMT_RGB24:
        stride = (3 * w + 3) & ~3;
        break;
      default:  // YUY2, UYVY, RGB565
        stride = 2 * w;
        break;
    }
    if (bytes.empty()) bytes.resize(static_cast<size_t>(stride) * h);
    uint8_t* base = bytes.data();
    plane[0] = base;
    planeStride[0] = stride;
    if (id == FMT_I420 || id == FMT_YV12) {
      uint8_t* first = base + lumaBytes;
      uint8_t* second = first + lumaBytes / 4;
      plane[1] = id == FMT_I420 ? first : second;
      plane[2] = id == FMT_I420 ? second : first;
      planeStride[1] = planeStride[2] = w / 2;
    } else if (id == FMT_NV12) {
      plane[1] = base + lumaBytes;
      planeStride[1] = w;
    }
    uint32_t x = 2463534242u;  // any picture will do: every kernel here is data-independent
    for (uint8_t& b : bytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<uint8_t>(x);
    }
  }
};

using lvp_bench::kLibyuv;
using lvp_bench::kMemcpy;
using lvp_bench::kOurs;
using lvp_bench::kPeerCount;
using lvp_bench::kSwscale;
using lvp_bench::Peer;
const char* const kPeerNames[kPeerCount] = {"ours", "libyuv", "swscale", "memcpy"};

#if LVP_HAVE_LIBYUV
using LibyuvFn = void (*)(const Frame& s, Frame& d);

// Adapters from libyuv's signatures, by the planes of each side (3: Y, U, V; 2: Y, UV; 1: one).
template <auto F>
void Libyuv3To3(const Frame& s, Frame& d) {
  F(s.plane[0], s.planeStride[0], s.plane[1], s.planeStride[1], s.plane[2], s.planeStride[2], d.plane[0],
    d.planeStride[0], d.plane[1], d.planeStride[1], d.plane[2], d.planeStride[2], s.width, s.height);
}
template <auto F>
void Libyuv3To2(const Frame& s, Frame& d) {
  F(s.plane[0], s.planeStride[0], s.plane[1], s.planeStride[1], s.plane[2], s.planeStride[2], d.plane[0],
    d.planeStride[0], d.plane[1], d.planeStride[1], s.width, s.height);
}
template <auto F>
void Libyuv3To1(const Frame& s, Frame& d) {
  F(s.plane[0], s.planeStride[0], s.plane[1], s.planeStride[1], s.plane[2], s.planeStride[2], d.plane[0],
    d.planeStride[0], s.width, s.height);
}
template <auto F>
void Libyuv2To3(const Frame& s, Frame& d) {
  F(s.plane[0], s.planeStride[0], s.plane[1], s.planeStride[1], d.plane[0], d.planeStride[0], d.plane[1],
    d.planeStride[1], d.plane[2], d.planeStride[2], s.width, s.height);
}
template <auto F>
void Libyuv2To2(const Frame& s, Frame& d) {
  F(s.plane[0], s.planeStride[0], s.plane[1], s.planeStride[1], d.plane[0], d.planeStride[0], d.plane[1],
    d.planeStride[1], s.width, s.height);
}
template <auto F>
void Libyuv1To3(const Frame& s, Frame& d) {
  F(s.plane[0], s.planeStride[0], d.plane[0], d.planeStride[0], d.plane[1], d.planeStride[1], d.plane[2],
    d.planeStride[2], s.width, s.height);
}
template <auto F>
void Libyuv1To2(const Frame& s, Frame& d) {
  F(s.plane[0], s.planeStride[0], d.plane[0], d.planeStride[0], d.plane[1], d.planeStride[1], s.width, s.height);
}
template <auto F>
void Libyuv1To1(const Frame& s, Frame& d) {
  F(s.plane[0], s.planeStride[0], d.plane[0], d.planeStride[0], s.width, s.height);
}
// A packed frame copied as one plane of its whole rows.
void LibyuvCopyPacked(const Frame& s, Frame& d) {
  libyuv::CopyPlane(s.plane[0], s.planeStride[0], d.plane[0], d.planeStride[0], s.stride, s.height);
}

// libyuv's ARGB is our RGB32 (bytes B, G, R, A) and its RGB24 ours (B, G, R). YV12 is I420 with
// the chroma planes the other way round, which Frame's plane pointers already take care of.
LibyuvFn LibyuvFor(VideoFormatId src, VideoFormatId dst) {
  using namespace libyuv;
  const bool planar = src == FMT_I420 || src == FMT_YV12;
  const bool toPlanar = dst == FMT_I420 || dst == FMT_YV12;
  if (planar && toPlanar) return &Libyuv3To3<&I420Copy>;
  if (src == dst) return src == FMT_NV12 ? &Libyuv2To2<&NV12Copy> : &LibyuvCopyPacked;
  if (planar) {
    switch (dst) {
      case FMT_NV12: return &Libyuv3To2<&I420ToNV12>;
      case FMT_YUY2: return &Libyuv3To1<&I420ToYUY2>;
      case FMT_UYVY: return &Libyuv3To1<&I420ToUYVY>;
      case FMT_RGB32: return &Libyuv3To1<&I420ToARGB>;
      case FMT_RGB24: return &Libyuv3To1<&I420ToRGB24>;
      case FMT_RGB565: return &Libyuv3To1<&I420ToRGB565>;
      default: return nullptr;
    }
  }
  const int key = src * 64 + dst;
#define LVP_CASE(s, d) (FMT_##s * 64 + FMT_##d)
  switch (key) {
    case LVP_CASE(YUY2, I420): case LVP_CASE(YUY2, YV12): return &Libyuv1To3<&YUY2ToI420>;
    case LVP_CASE(YUY2, NV12): return &Libyuv1To2<&YUY2ToNV12>;
    case LVP_CASE(UYVY, NV12): return &Libyuv1To2<&UYVYToNV12>;
    case LVP_CASE(YUY2, RGB32): return &Libyuv1To1<&YUY2ToARGB>;
    case LVP_CASE(UYVY, RGB32): return &Libyuv1To1<&UYVYToARGB>;
    case LVP_CASE(NV12, I420): case LVP_CASE(NV12, YV12): return &Libyuv2To3<&NV12ToI420>;
    case LVP_CASE(RGB32, I420): case LVP_CASE(RGB32, YV12): return &Libyuv1To3<&ARGBToI420>;
    case LVP_CASE(RGB32, NV12): return &Libyuv1To2<&ARGBToNV12>;
    case LVP_CASE(RGB32, YUY2): return &Libyuv1To1<&ARGBToYUY2>;
    case LVP_CASE(RGB32, UYVY): return &Libyuv1To1<&ARGBToUYVY>;
    case LVP_CASE(RGB32, RGB24): return &Libyuv1To1<&ARGBToRGB24>;
    case LVP_CASE(RGB32, RGB565): return &Libyuv1To1<&ARGBToRGB565>;
    case LVP_CASE(RGB24, I420): case LVP_CASE(RGB24, YV12): return &Libyuv1To3<&RGB24ToI420>;
    case LVP_CASE(RGB24, RGB32): return &Libyuv1To1<&RGB24ToARGB>;
    default: return nullptr;  // libyuv has no such conversion
  }
#undef LVP_CASE
}
#endif

#if LVP_HAVE_SWSCALE
using lvp_bench::SwsFormat;
using lvp_bench::SwsPointer;
#endif

struct Case {
  std::string name;  // <Src>To<Dst>
  Size size;
  // A whole conversion (chain_cases.h) in place of a kernel, with its own frames and peers.
  std::unique_ptr<lvp_bench::CChainCase> chain;
  Frame* src;
  Frame* dst;
  PFN_CONVERT kernel;
  CKernelParams params;  // the stage's block: RGB565 output keeps its table here
  HRESULT failure = S_OK;
  ~Case() { ClearKernelParams(&params); }
#if LVP_HAVE_LIBYUV
  LibyuvFn libyuv = nullptr;
#endif
#if LVP_HAVE_SWSCALE
  SwsPointer sws;
#endif
  // memcpy moves as many bytes as the conversion reads and writes together.
  size_t memcpyBytes = 0;
  uint8_t* memcpyFrom = nullptr;
  uint8_t* memcpyTo = nullptr;
  std::vector<double> microseconds[kPeerCount];  // one per round

  bool Has(Peer p) const {
    if (chain) return chain->Has(p);
    switch (p) {
#if LVP_HAVE_LIBYUV
      case kLibyuv:
        return libyuv != nullptr;
#endif
#if LVP_HAVE_SWSCALE
      case kSwscale:
        return sws != nullptr;
#endif
      case kOurs:
      case kMemcpy:
        return true;
      default:
        return false;
    }
  }

  void RunOnce(Peer p) {
    if (chain) {
      const HRESULT hr = chain->RunOnce(p);
      if (FAILED(hr)) failure = hr;
      return;
    }
    switch (p) {
      case kOurs: {
        const HRESULT hr = kernel(src->bytes.data(), dst->bytes.data(), size.width, size.height, src->stride,
                                  size.height, dst->stride, size.height, &params);
        if (FAILED(hr)) failure = hr;
        break;
      }
#if LVP_HAVE_LIBYUV
      case kLibyuv:
        libyuv(*src, *dst);
        break;
#endif
#if LVP_HAVE_SWSCALE
      case kSwscale: {
        sws_scale(sws.get(), src->plane, src->planeStride, 0, size.height, dst->plane, dst->planeStride);
        break;
      }
#endif
      case kMemcpy:
        memcpy(memcpyTo, memcpyFrom, memcpyBytes);
        break;
      default:
        break;
    }
    benchmark::DoNotOptimize(dst->bytes.data());
    benchmark::DoNotOptimize(memcpyTo);
    benchmark::ClobberMemory();
  }
};

// Frames are shared between cases: one source and one destination picture per format and size.
class CFramePool {
 public:
  Frame* Get(VideoFormatId id, Size size, bool destination) {
    auto& slot = m_frames[{id, size.width, destination}];
    if (!slot) slot = std::make_unique<Frame>(id, size.width, size.height);
    return slot.get();
  }

 private:
  struct Key {
    VideoFormatId id;
    int width;
    bool destination;
    bool operator<(const Key& o) const {
      return id != o.id ? id < o.id : width != o.width ? width < o.width : destination < o.destination;
    }
  };
  std::map<Key, std::unique_ptr<Frame>> m_frames;

 public:
  // Two blocks big enough for the memcpy of any case, shared by all of them.
  uint8_t* CopyBlock(int which) {
    auto& block = m_copy[which];
    if (block.empty()) block.assign(kMaxCopyBytes, static_cast<uint8_t>(which + 1));
    return block.data();
  }
  static constexpr size_t kMaxCopyBytes = 2 * 3840 * 2160;  // the 4K chain case's YUY2 frame

 private:
  std::vector<uint8_t> m_copy[2];
};

// The cases, in the order of the conversion table: every hot conversion (IsHotConversion: the
// direct rows between the formats of a live graph, and the identity rows of its sources).
std::vector<std::unique_ptr<Case>> MakeCases(CFramePool& pool) {
  std::vector<std::unique_ptr<Case>> cases;
  for (const Size size : kSizes) {
    for (const ConversionRow& row : g_conversionTable) {
      // IYUV is left out: it has the bytes and the kernels of I420, so its timings would repeat I420's.
      if (!IsHotConversion(row.src, row.dst) || row.src == FMT_IYUV || row.dst == FMT_IYUV) continue;
      auto c = std::make_unique<Case>();
      c->name = std::string(GetFormatName(row.src)) + "To" + GetFormatName(row.dst);
      c->size = size;
      c->src = pool.Get(row.src, size, false);
      c->dst = pool.Get(row.dst, size, true);
      c->kernel = row.kernel;
#if LVP_HAVE_LIBYUV
      c->libyuv = LibyuvFor(row.src, row.dst);
#endif
#if LVP_HAVE_SWSCALE
      // Point sampling: at equal sizes swscale only converts, as the others do.
      c->sws.reset(sws_getContext(size.width, size.height, SwsFormat(row.src), size.width, size.height,
                                  SwsFormat(row.dst), SWS_POINT, nullptr, nullptr, nullptr));
#endif
      c->memcpyBytes = (c->src->bytes.size() + c->dst->bytes.size()) / 2;
      c->memcpyFrom = pool.CopyBlock(0);
      c->memcpyTo = pool.CopyBlock(1);
      cases.push_back(std::move(c));
    }
  }
  for (auto& chain : lvp_bench::MakeChainCases(pool.CopyBlock(0), pool.CopyBlock(1), CFramePool::kMaxCopyBytes)) {
    auto c = std::make_unique<Case>();
    c->name = chain->Name();
    c->size = {chain->Width(), chain->Height()};
    c->chain = std::move(chain);
    cases.push_back(std::move(c));
  }
  return cases;
}

// Collects the time per frame of every run; prints nothing itself.
class CCollectingReporter : public benchmark::BenchmarkReporter {
 public:
  struct Slot {
    Case* benchCase;
    Peer peer;
  };
  std::map<std::string, Slot> m_slots;

  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = m_slots.find(run.run_name.function_name);
      if (it == m_slots.end() || run.iterations == 0) continue;
      const double us = run.real_accumulated_time * 1e6 / static_cast<double>(run.iterations);
      it->second.benchCase->microseconds[it->second.peer].push_back(us);
    }
  }
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Field(const Case& c, Peer p, const char* format) {
  if (c.microseconds[p].empty()) return "";
  char text[32];
  snprintf(text, sizeof text, format, Median(c.microseconds[p]));
  return text;
}

std::string Ratio(const Case& c, Peer p) {
  if (c.microseconds[p].empty() || c.microseconds[kOurs].empty()) return "-";
  char text[32];
  snprintf(text, sizeof text, "%.2f", Median(c.microseconds[kOurs]) / Median(c.microseconds[p]));
  return text;
}

// A kernel that failed has no time worth showing.
bool ReportFailures(const std::vector<std::unique_ptr<Case>>& cases) {
  bool any = false;
  for (const auto& c : cases) {
    if (SUCCEEDED(c->failure)) continue;
    fprintf(stderr, "livevp_bench: %s %dx%d failed with 0x%08lX\n", c->name.c_str(), c->size.width, c->size.height,
            static_cast<unsigned long>(c->failure));
    c->microseconds[kOurs].clear();
    any = true;
  }
  return any;
}

void PrintCsv(const std::vector<std::unique_ptr<Case>>& cases) {
  printf("case,width,height,ours_us,libyuv_us,swscale_us,memcpy_us\n");
  for (const auto& c : cases) {
    if (c->microseconds[kOurs].empty()) continue;  // filtered out
    printf("%s,%d,%d,%s,%s,%s,%s\n", c->name.c_str(), c->size.width, c->size.height,
           Field(*c, kOurs, "%.1f").c_str(), Field(*c, kLibyuv, "%.1f").c_str(), Field(*c, kSwscale, "%.1f").c_str(),
           Field(*c, kMemcpy, "%.1f").c_str());
  }
}

void PrintTable(const std::vector<std::unique_ptr<Case>>& cases) {
  printf("%-30s %10s %10s %10s %10s %10s %12s %11s %10s\n", "case", "size", "ours_us", "libyuv_us", "swscale_us",
         "memcpy_us", "ours/libyuv", "ours/swscale", "ours/memcpy");
  for (const auto& c : cases) {
    if (c->microseconds[kOurs].empty()) continue;
    char size[16];
    snprintf(size, sizeof size, "%dx%d", c->size.width, c->size.height);
    auto or_dash = [](std::string s) { return s.empty() ? std::string("-") : s; };
    printf("%-30s %10s %10s %10s %10s %10s %12s %11s %10s\n", c->name.c_str(), size,
           or_dash(Field(*c, kOurs, "%.1f")).c_str(), or_dash(Field(*c, kLibyuv, "%.1f")).c_str(),
           or_dash(Field(*c, kSwscale, "%.1f")).c_str(), or_dash(Field(*c, kMemcpy, "%.1f")).c_str(),
           Ratio(*c, kLibyuv).c_str(), Ratio(*c, kSwscale).c_str(), Ratio(*c, kMemcpy).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool csv = false;
  int rounds = 12;  // two of every order of the peers
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && strcmp(argv[i], "--csv") == 0) {
      csv = true;
    } else if (i > 0 && strncmp(argv[i], "--rounds=", 9) == 0) {
      rounds = std::max(1, atoi(argv[i] + 9));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());

  // Said on stderr, so that --csv output stays one table.
#if !LVP_HAVE_LIBYUV
  fprintf(stderr, "livevp_bench: built without libyuv, its column stays empty\n");
#endif
#if !LVP_HAVE_SWSCALE
  fprintf(stderr, "livevp_bench: built without libswscale, its column stays empty\n");
#endif
  const uint32_t features = GetCpuFeatureMask();
  fprintf(stderr, "livevp_bench: our fast paths: %s%s%s%s%s\n", features & kCpuHasSSE2 ? "SSE2 " : "",
          features & kCpuHasSSSE3 ? "SSSE3 " : "", features & kCpuHasAVX2 ? "AVX2 " : "",
          features & kCpuHasAVX512 ? "AVX-512 (RGB to 4:2:0) " : "", features ? "" : "none (scalar)");

#if LVP_HAVE_SWSCALE
  av_log_set_level(AV_LOG_ERROR);  // not its notes on formats it converts without interpolation
#endif
  CFramePool pool;
  std::vector<std::unique_ptr<Case>> cases = MakeCases(pool);
  CCollectingReporter reporter;
  for (int round = 0; round < rounds; ++round) {
    for (auto& c : cases) {
      // A few frames per run keep the timer's overhead small next to a frame.
      const long long pixels = static_cast<long long>(c->size.width) * c->size.height;
      const benchmark::IterationCount frames = pixels > 1000000 ? 3 : 6;
      // The converting peers go in every order in turn, so whatever a run pays for the peer
      // before it (the caches holding the previous case's buffers when it is first, or whatever
      // swscale's slow frames let go) is shared out alike instead of always falling on the
      // same peer. memcpy goes last: it fills the caches with blocks of its own, which would
      // make whichever peer came next pay again.
      static constexpr Peer kOrders[6][3] = {{kOurs, kLibyuv, kSwscale}, {kLibyuv, kSwscale, kOurs},
                                             {kSwscale, kOurs, kLibyuv}, {kOurs, kSwscale, kLibyuv},
                                             {kSwscale, kLibyuv, kOurs}, {kLibyuv, kOurs, kSwscale}};
      static_assert(kMemcpy == 3 && kPeerCount == 4, "three converting peers, then memcpy");
      for (int k = 0; k < kPeerCount; ++k) {
        const Peer peer = k == kMemcpy ? kMemcpy : kOrders[round % 6][k];
        const int p = peer;
        if (!c->Has(peer)) continue;
        const std::string name = c->name + "/" + std::to_string(c->size.width) + "x" +
                                 std::to_string(c->size.height) + "/" + kPeerNames[p] + "/round:" +
                                 std::to_string(round);
        Case* bc = c.get();
        benchmark::RegisterBenchmark(name.c_str(), [bc, peer](benchmark::State& state) {
          // One untimed frame first: the case before left other buffers in the caches, and
          // without it the first peer of every case would pay for bringing this case's in.
          bc->RunOnce(peer);
          for (auto _ : state) bc->RunOnce(peer);
        })->Iterations(frames)->UseRealTime();
        reporter.m_slots[name] = {bc, peer};
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const bool failed = ReportFailures(cases);
  if (csv)
    PrintCsv(cases);
  else
    PrintTable(cases);
  std::vector<const lvp_bench::CChainCase*> chains;
  for (const auto& c : cases)
    if (c->chain) chains.push_back(c->chain.get());
  const bool allocated = !lvp_bench::ReportChainAllocations(chains, csv ? stderr : stdout);
  return failed || allocated ? 1 : 0;
}
