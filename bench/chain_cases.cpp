// Chain cases: one frame through CMediaTypeConverter, as the filter converts a sample, and the
// same output made by libyuv (the cheapest sequence of its calls, point sampling), by one
// libswscale context (SWS_POINT), and a memcpy of (input + output bytes) / 2.
//
// Every peer writes the same output bytes: the picture at the rectangle where our chain puts
// it, and black around it where the aspect ratios differ. RGB frames are top-down, as the
// peers write them; a bottom-up frame costs our chain the same.
#include "bench/chain_cases.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "convert/color_space_converter.h"
#include "convert/media_type_converter.h"
#include "convert/video_format.h"

// Heap allocations of the process, counted where glibc lets a program replace malloc (operator
// new goes through it); the sanitizers bring their own allocator.
namespace {
std::atomic<long> g_heapAllocations{0};
}  // namespace

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kCountsAllocations = true;
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t bytes) {
  g_heapAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(bytes);
}
void* calloc(size_t count, size_t bytes) {
  g_heapAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, bytes);
}
void* realloc(void* block, size_t bytes) {
  g_heapAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, bytes);
}
}
#else
constexpr bool kCountsAllocations = false;
#endif

namespace lvp_bench {
namespace {

struct ChainSpec {
  VideoFormatId in;
  LONG inWidth, inHeight;
  VideoFormatId out;
  LONG outWidth, outHeight;
};

// The conversions of a live graph that scale: a camera's YUY2 or I420 to a smaller encoder
// input, a 4:3 source pillarboxed into 16:9, NV12 decoder output to a renderer's RGB32.
constexpr ChainSpec kChains[] = {
    {FMT_YUY2, 1920, 1080, FMT_I420, 1280, 720},
    // A 4K camera halved for an encoder, and the same halving at 1080p: their cost per pixel
    // shows whether the intermediate image stays in the caches at 4K.
    {FMT_YUY2, 3840, 2160, FMT_I420, 1920, 1080},
    {FMT_YUY2, 1920, 1080, FMT_I420, 960, 540},
    {FMT_I420, 1920, 1080, FMT_I420, 1280, 720},
    {FMT_RGB24, 640, 480, FMT_I420, 1280, 720},
    {FMT_NV12, 1920, 1080, FMT_RGB32, 1280, 720},
};

// A picture as the peers address it: planes 1 and 2 are U and V (NV12: the pair plane in 1).
struct Picture {
  LONG width = 0, height = 0;
  uint8_t* plane[4] = {};  // swscale reads four plane pointers whatever the format
  int stride[4] = {};
};

// The picture in a buffer laid out as the converter's geometry of that side says.
Picture PictureOf(BYTE* pData, VideoFormatId id, LONG width, LONG height, LONG stride, LONG rows) {
  Picture p;
  p.width = width;
  p.height = height;
  p.plane[0] = pData;
  p.stride[0] = stride;
  if (id == FMT_NV12) {
    p.plane[1] = pData + stride * rows;
    p.stride[1] = stride;
  } else if (id == FMT_I420) {
    p.plane[1] = pData + stride * rows;
    p.plane[2] = p.plane[1] + (stride / 2) * (rows / 2);
    p.stride[1] = p.stride[2] = stride / 2;
  }
  return p;
}

Picture PictureOf(BYTE* pData, VideoFormatId id, const VideoFrameGeometry& g) {
  return PictureOf(pData, id, g.width, g.height, g.stride, g.rows);
}

// The width x height part of an I420 picture at (left, top), both even.
Picture SubPicture(const Picture& p, LONG left, LONG top, LONG width, LONG height) {
  Picture r = p;
  r.width = width;
  r.height = height;
  r.plane[0] += top * p.stride[0] + left;
  for (int i = 1; i < 3; ++i) r.plane[i] += (top / 2) * p.stride[i] + left / 2;
  return r;
}

// Black around the rectangle of an I420 frame, as the peers' third step.
void FillI420Outside(const Picture& frame, LONG left, LONG top, LONG width, LONG height) {
  static constexpr BYTE kBlack[3] = {16, 128, 128};
  for (int i = 0; i < 3; ++i) {
    const int shift = i == 0 ? 0 : 1;
    const LONG fw = frame.width >> shift, fh = frame.height >> shift;
    const LONG l = left >> shift, t = top >> shift, w = width >> shift, h = height >> shift;
    for (LONG y = 0; y < fh; ++y) {
      BYTE* row = frame.plane[i] + y * frame.stride[i];
      if (y < t || y >= t + h) {
        memset(row, kBlack[i], fw);
      } else {
        memset(row, kBlack[i], l);
        memset(row + l + w, kBlack[i], fw - l - w);
      }
    }
  }
}

void FillRandom(std::vector<BYTE>* pBytes) {
  uint32_t x = 2463534242u;  // any picture will do: no stage here depends on the values
  for (BYTE& b : *pBytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<BYTE>(x);
  }
}

// The media type of one side, RGB top-down.
HRESULT MakeType(VideoFormatId id, LONG width, LONG height, CMediaType* pType) {
  pType->SetFormatType(&FORMAT_VideoInfo);
  HRESULT hr = BuildVideoMediaType(pType, GetSubtypeFromFormatId(id), width, height, kDefaultAvgTimePerFrame, id);
  if (FAILED(hr)) return hr;
  if (id == FMT_RGB24 || id == FMT_RGB32) GetBitmapHeader(pType)->biHeight = -height;
  return S_OK;
}


}  // namespace

struct CChainCase::Impl {
  std::string name;
  ChainSpec spec = {};
  std::unique_ptr<CMediaTypeConverter> converter;
  std::vector<BYTE> src, dst;  // dst is shared by every peer
  Picture in, out;
  // Where the picture goes in the output frame: the whole frame unless our chain letterboxes.
  LONG placeLeft = 0, placeTop = 0, placeWidth = 0, placeHeight = 0;
  bool letterbox = false;
  bool converted = false;  // our first frame is behind us
  long allocations = 0;
  long firstFrameAllocations = 0;  // shows that the counter counts: the chain sizes its buffers
#if LVP_HAVE_LIBYUV
  std::vector<BYTE> libyuvWork;  // the picture between libyuv's calls
  Picture libyuvMid;
#endif
#if LVP_HAVE_SWSCALE
  SwsPointer sws;
#endif
  size_t copyBytes = 0;
  uint8_t* pCopyFrom = nullptr;
  uint8_t* pCopyTo = nullptr;

  HRESULT Initialize(const ChainSpec& s) {
    spec = s;
    name = std::string(GetFormatName(s.in)) + "_" + std::to_string(s.inWidth) + "x" + std::to_string(s.inHeight) +
           "To" + GetFormatName(s.out) + "_" + std::to_string(s.outWidth) + "x" + std::to_string(s.outHeight);
    CMediaType inType, outType;
    HRESULT hr = MakeType(s.in, s.inWidth, s.inHeight, &inType);
    if (SUCCEEDED(hr)) hr = MakeType(s.out, s.outWidth, s.outHeight, &outType);
    if (FAILED(hr)) return hr;
    converter.reset(new CMediaTypeConverter(&inType, &outType, &hr));
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    src.resize(converter->InputImageSize());
    dst.resize(converter->OutputImageSize());
    FillRandom(&src);
    in = PictureOf(src.data(), s.in, converter->InputGeometry());
    out = PictureOf(dst.data(), s.out, converter->OutputGeometry());

    placeWidth = s.outWidth;
    placeHeight = s.outHeight;
    for (LONG i = 0; i < converter->GetTransformCount(); ++i) {
      TransformInfo info;
      if (FAILED(converter->GetTransformInfo(i, &info)) || info.placeWidth == 0) continue;
      letterbox = true;
      placeWidth = info.placeWidth;
      placeHeight = info.placeHeight;
      GetCenteredOrigin(s.out, placeWidth, placeHeight, s.outWidth, s.outHeight, &placeLeft, &placeTop);
    }
    // The peers fill borders of I420 frames only, which is all the letterboxed cases need.
    if (letterbox && s.out != FMT_I420) return E_NOTIMPL;
    InitializeLibyuv();
    InitializeSwscale();
    return S_OK;
  }

  Picture Placed() const {
    return letterbox ? SubPicture(out, placeLeft, placeTop, placeWidth, placeHeight) : out;
  }

  // libyuv's sequences, chosen per input: YUY2 and RGB24 convert to I420 at the input size,
  // then scale (cheaper than scaling the packed picture: I420 is 12 bits a pixel); I420 only
  // scales; NV12 scales in NV12, then converts the smaller picture to ARGB once.
  void InitializeLibyuv() {
#if LVP_HAVE_LIBYUV
    if (spec.in == FMT_YUY2 || spec.in == FMT_RGB24) {
      libyuvWork.resize(static_cast<size_t>(spec.inWidth) * spec.inHeight * 3 / 2);
      libyuvMid = PictureOf(libyuvWork.data(), FMT_I420, spec.inWidth, spec.inHeight, spec.inWidth, spec.inHeight);
    } else if (spec.in == FMT_NV12) {
      libyuvWork.resize(static_cast<size_t>(spec.outWidth) * spec.outHeight * 3 / 2);
      libyuvMid =
          PictureOf(libyuvWork.data(), FMT_NV12, spec.outWidth, spec.outHeight, spec.outWidth, spec.outHeight);
    }
#endif
  }

  void InitializeSwscale() {
#if LVP_HAVE_SWSCALE
    // One context converts and scales into the rectangle; borders are filled apart.
    sws.reset(sws_getContext(spec.inWidth, spec.inHeight, SwsFormat(spec.in), placeWidth, placeHeight,
                             SwsFormat(spec.out), SWS_POINT, nullptr, nullptr, nullptr));
#endif
  }

  bool Has(Peer peer) const {
    switch (peer) {
      case kOurs:
      case kMemcpy:
        return true;
#if LVP_HAVE_LIBYUV
      case kLibyuv:
        return spec.out == FMT_I420 || (spec.in == FMT_NV12 && spec.out == FMT_RGB32);
#endif
#if LVP_HAVE_SWSCALE
      case kSwscale:
        return sws != nullptr;
#endif
      default:
        return false;
    }
  }

  HRESULT RunOurs() {
    const long before = g_heapAllocations.load(std::memory_order_relaxed);
    const HRESULT hr = converter->Convert(src.data(), static_cast<LONG>(src.size()), dst.data(),
                                          static_cast<LONG>(dst.size()));
    const long during = g_heapAllocations.load(std::memory_order_relaxed) - before;
    (converted ? allocations : firstFrameAllocations) += during;
    converted = true;
    return hr;
  }

#if LVP_HAVE_LIBYUV
  void RunLibyuv() {
    using namespace libyuv;
    const Picture& m = libyuvMid;
    const Picture to = Placed();
    const Picture* scaleFrom = &in;
    switch (spec.in) {
      case FMT_YUY2:
        YUY2ToI420(in.plane[0], in.stride[0], m.plane[0], m.stride[0], m.plane[1], m.stride[1], m.plane[2],
                   m.stride[2], in.width, in.height);
        scaleFrom = &m;
        break;
      case FMT_RGB24:
        RGB24ToI420(in.plane[0], in.stride[0], m.plane[0], m.stride[0], m.plane[1], m.stride[1], m.plane[2],
                    m.stride[2], in.width, in.height);
        scaleFrom = &m;
        break;
      case FMT_NV12:
        NV12Scale(in.plane[0], in.stride[0], in.plane[1], in.stride[1], in.width, in.height, m.plane[0], m.stride[0],
                  m.plane[1], m.stride[1], m.width, m.height, kFilterNone);
        NV12ToARGB(m.plane[0], m.stride[0], m.plane[1], m.stride[1], out.plane[0], out.stride[0], out.width,
                   out.height);
        return;
      default:
        break;
    }
    const Picture& f = *scaleFrom;
    I420Scale(f.plane[0], f.stride[0], f.plane[1], f.stride[1], f.plane[2], f.stride[2], f.width, f.height,
              to.plane[0], to.stride[0], to.plane[1], to.stride[1], to.plane[2], to.stride[2], to.width, to.height,
              kFilterNone);
    if (letterbox) FillI420Outside(out, placeLeft, placeTop, placeWidth, placeHeight);
  }
#endif

#if LVP_HAVE_SWSCALE
  void RunSwscale() {
    Picture to = Placed();
    sws_scale(sws.get(), in.plane, in.stride, 0, in.height, to.plane, to.stride);
    if (letterbox) FillI420Outside(out, placeLeft, placeTop, placeWidth, placeHeight);
  }
#endif
};

CChainCase::CChainCase(std::unique_ptr<Impl> pImpl) : m_pImpl(std::move(pImpl)) {}
CChainCase::~CChainCase() = default;

const std::string& CChainCase::Name() const { return m_pImpl->name; }
int CChainCase::Width() const { return m_pImpl->spec.outWidth; }
int CChainCase::Height() const { return m_pImpl->spec.outHeight; }
bool CChainCase::Has(Peer peer) const { return m_pImpl->Has(peer); }

HRESULT CChainCase::RunOnce(Peer peer) {
  Impl& c = *m_pImpl;
  HRESULT hr = S_OK;
  switch (peer) {
    case kOurs:
      hr = c.RunOurs();
      break;
#if LVP_HAVE_LIBYUV
    case kLibyuv:
      c.RunLibyuv();
      break;
#endif
#if LVP_HAVE_SWSCALE
    case kSwscale:
      c.RunSwscale();
      break;
#endif
    case kMemcpy:
      memcpy(c.pCopyTo, c.pCopyFrom, c.copyBytes);
      break;
    default:
      break;
  }
  benchmark::DoNotOptimize(c.dst.data());
  benchmark::DoNotOptimize(c.pCopyTo);
  benchmark::ClobberMemory();
  return hr;
}

long CChainCase::AllocationsAfterFirstFrame() const { return kCountsAllocations ? m_pImpl->allocations : -1; }
long CChainCase::AllocationsInFirstFrame() const { return m_pImpl->firstFrameAllocations; }
bool CChainCase::HasRun() const { return m_pImpl->converted; }

std::vector<std::unique_ptr<CChainCase>> MakeChainCases(uint8_t* pCopyFrom, uint8_t* pCopyTo, size_t copyCapacity) {
  std::vector<std::unique_ptr<CChainCase>> cases;
  for (const ChainSpec& spec : kChains) {
    auto impl = std::make_unique<CChainCase::Impl>();
    const HRESULT hr = impl->Initialize(spec);
    if (FAILED(hr)) {
      fprintf(stderr, "livevp_bench: %s: no converter (0x%08lX), case left out\n", impl->name.c_str(),
              static_cast<unsigned long>(hr));
      continue;
    }
    impl->copyBytes = std::min(copyCapacity, (impl->src.size() + impl->dst.size()) / 2);
    impl->pCopyFrom = pCopyFrom;
    impl->pCopyTo = pCopyTo;
    cases.push_back(std::make_unique<CChainCase>(std::move(impl)));
  }
  return cases;
}

bool ReportChainAllocations(const std::vector<const CChainCase*>& cases, FILE* pOut) {
  bool clean = true;
  for (const CChainCase* c : cases) {
    if (!c->HasRun()) continue;  // filtered out
    const long n = c->AllocationsAfterFirstFrame();
    if (n < 0) {
      fprintf(pOut, "allocations %s: not counted in this build\n", c->Name().c_str());
    } else {
      fprintf(pOut, "allocations %s: %ld in the frames after the first (%ld in the first)\n", c->Name().c_str(), n,
              c->AllocationsInFirstFrame());
      clean = clean && n == 0;
    }
  }
  return clean;
}

}  // namespace lvp_bench
