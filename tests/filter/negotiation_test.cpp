// Media type negotiation: accepted input types, offered output types, output buffers, and the
// allocator's resize on a live reconnection.
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/color_space_converter.h"
#include "convert/video_format.h"
#include "tests/filter/filter_fixture.h"

namespace lvp_test {
namespace {

CMediaType WithAspect(CMediaType type, DWORD x, DWORD y) {
  auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(type.Format());
  vih2->dwPictAspectRatioX = x;
  vih2->dwPictAspectRatioY = y;
  return type;
}

const BITMAPINFOHEADER& Bitmap(const CMediaType& type) { return *GetBitmapHeader(&type); }

std::vector<VideoFormatId> Candidates(VideoFormatId source) {
  VideoFormatId list[kVideoFormatCount];
  LONG count = kVideoFormatCount;
  EXPECT_EQ(S_OK, CColorSpaceConverter::ListOutputFormats(source, list, &count));
  return std::vector<VideoFormatId>(list, list + count);
}

// The candidates offered for a 640-pixel wide input: V210's six-pixel groups cut 640 to 636,
// which would take a letterbox V210 cannot paint, so it is the one reachable format left out.
std::vector<VideoFormatId> OfferedAt640(VideoFormatId source) {
  std::vector<VideoFormatId> candidates = Candidates(source);
  const auto v210 = std::find(candidates.begin(), candidates.end(), FMT_V210);
  EXPECT_NE(candidates.end(), v210);
  if (v210 != candidates.end()) candidates.erase(v210);
  return candidates;
}

SourceConfig SourceOf(const CMediaType& type, ImageSpec image) {
  SourceConfig config;
  config.type = type;
  config.image = image;
  return config;
}

struct InputCase {
  const char* name;
  CMediaType type;
  HRESULT expected;
};

CMediaType Retyped(CMediaType type, const GUID& major, const GUID& subtype) {
  type.SetType(&major);
  type.SetSubtype(&subtype);
  return type;
}

CMediaType Truncated(CMediaType type, ULONG length) {
  type.ReallocFormatBuffer(length);
  return type;
}

CMediaType BitfieldsWithoutMasks(CMediaType type) {
  GetBitmapHeader(&type)->biCompression = BI_BITFIELDS;
  return type;
}

TEST(CheckInputTypeTest, AcceptsTheLiveFormatsAtSizesTheyCanHave) {
  ComApartment apartment;
  CLiveVideoProcessor* pFilter = NewProcessor();
  ASSERT_NE(nullptr, pFilter);
  const InputCase kCases[] = {
      {"I420 640x481", MakeVideoType(FMT_I420, 640, 481), VFW_E_TYPE_NOT_ACCEPTED},
      {"NV12 641x480", MakeVideoType(FMT_NV12, 641, 480), VFW_E_TYPE_NOT_ACCEPTED},
      {"YUY2 641x480", MakeVideoType(FMT_YUY2, 641, 480), VFW_E_TYPE_NOT_ACCEPTED},
      {"UYVY 640x481", MakeVideoType(FMT_UYVY, 640, 481), S_OK},
      {"RGB24 641x481", MakeVideoType(FMT_RGB24, 641, 481), S_OK},
      {"RGB32 bottom-up", MakeVideoType(FMT_RGB32, 320, 240), S_OK},
      {"YV12 top-down VIH2", MakeVideoType(FMT_YV12, 320, -240, FORMAT_VideoInfo2), S_OK},
      {"IYUV", MakeVideoType(FMT_IYUV, 64, 48), S_OK},
      {"RGB565 not live", MakeVideoType(FMT_RGB565, 64, 48), VFW_E_TYPE_NOT_ACCEPTED},
      {"RGB32 bit fields without their masks", BitfieldsWithoutMasks(MakeVideoType(FMT_RGB32, 64, 48)),
       VFW_E_TYPE_NOT_ACCEPTED},
      {"audio major type", Retyped(MakeVideoType(FMT_YUY2, 64, 48), MEDIATYPE_Audio, MEDIASUBTYPE_YUY2),
       VFW_E_TYPE_NOT_ACCEPTED},
      {"MPEG2 format", MakeVideoType(FMT_YUY2, 64, 48, FORMAT_MPEG2Video), VFW_E_TYPE_NOT_ACCEPTED},
      {"short VIH", Truncated(MakeVideoType(FMT_YUY2, 64, 48), 87), VFW_E_TYPE_NOT_ACCEPTED},
      {"short VIH2", Truncated(MakeVideoType(FMT_YUY2, 64, 48, FORMAT_VideoInfo2), 111), VFW_E_TYPE_NOT_ACCEPTED},
      // Hostile sizes: nothing of these may ever be allocated.
      {"width 0", MakeVideoType(FMT_RGB24, 0, 48), VFW_E_TYPE_NOT_ACCEPTED},
      {"negative width", MakeVideoType(FMT_RGB32, -64, 48), VFW_E_TYPE_NOT_ACCEPTED},
      {"height 0", MakeVideoType(FMT_RGB32, 64, 0), VFW_E_TYPE_NOT_ACCEPTED},
      {"frame beyond 32 bits", MakeVideoType(FMT_RGB32, 40000, 40000), VFW_E_TYPE_NOT_ACCEPTED},
      {"most negative height", MakeVideoType(FMT_RGB24, 64, INT32_MIN), VFW_E_TYPE_NOT_ACCEPTED},
  };
  for (const InputCase& c : kCases) {
    EXPECT_EQ(c.expected, pFilter->CheckInputType(&c.type)) << c.name;
  }
  pFilter->Release();
}

TEST(CompleteConnectTest, NeedsAGraph) {
  ComApartment apartment;
  CLiveVideoProcessor* pFilter = NewProcessor();
  ASSERT_NE(nullptr, pFilter);
  EXPECT_EQ(VFW_E_NOT_IN_GRAPH, pFilter->CompleteConnect(PINDIR_INPUT, nullptr));
  EXPECT_EQ(VFW_E_NOT_IN_GRAPH, pFilter->CompleteConnect(PINDIR_OUTPUT, nullptr));
  auto* pGraph = new FakeGraph;
  EXPECT_EQ(S_OK, pFilter->JoinFilterGraph(pGraph, OLESTR("Live")));
  EXPECT_EQ(S_OK, pFilter->CompleteConnect(PINDIR_INPUT, nullptr));
  EXPECT_EQ(S_OK, pFilter->JoinFilterGraph(nullptr, nullptr));
  pFilter->Release();
  pGraph->Release();
}

TEST(OfferedTypesTest, NothingWhileTheInputIsUnconnected) {
  FilterChain chain;
  ASSERT_TRUE(chain.AddFilters(CMediaType()));
  CMediaType type;
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, chain.filter->GetMediaType(0, &type));
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, chain.filter->GetMediaType(-1, &type));
  // And the output cannot connect.
  EXPECT_TRUE(FAILED(chain.ConnectOutput()));
}

TEST(OfferedTypesTest, EveryReachableFormatAtTheInputsSizeAndRate) {
  FilterChain chain;
  const CMediaType in = WithFrameDuration(MakeVideoType(FMT_YUY2, 640, 480), 400000);
  ASSERT_TRUE(chain.AddFilters(CMediaType()));
  ASSERT_TRUE(chain.AddSource(SourceOf(in, {FMT_YUY2, 640, 480})));
  ASSERT_EQ(S_OK, chain.ConnectInput());

  const std::vector<VideoFormatId> candidates = OfferedAt640(FMT_YUY2);
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(FMT_YUY2, candidates.front());
  CMediaType type;
  EXPECT_EQ(E_INVALIDARG, chain.filter->GetMediaType(-1, &type));
  for (size_t i = 0; i < candidates.size(); ++i) {
    SCOPED_TRACE(GetFormatName(candidates[i]));
    ASSERT_EQ(S_OK, chain.filter->GetMediaType(static_cast<int>(i), &type));
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Video, type.majortype));
    EXPECT_TRUE(IsEqualGUID(GetSubtypeFromFormatId(candidates[i]), type.subtype));
    ASSERT_TRUE(IsEqualGUID(FORMAT_VideoInfo, type.formattype));
    EXPECT_EQ(400000, reinterpret_cast<VIDEOINFOHEADER*>(type.Format())->AvgTimePerFrame);
    // The input's size, aligned down for the candidate.
    VideoImageGeometry g;
    ASSERT_EQ(S_OK, GetImageGeometry(candidates[i], 640, 480, false, &g));
    EXPECT_EQ(g.width, Bitmap(type).biWidth);
    EXPECT_EQ(g.height, std::abs(Bitmap(type).biHeight));
    EXPECT_LE(640 - g.width, 8);
    if (i == 0) {
      EXPECT_EQ(S_OK, chain.filter->CheckTransform(&in, &type));
    }
  }
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, chain.filter->GetMediaType(static_cast<int>(candidates.size()), &type));

  // Without a proposal of its own the sink gets the first candidate.
  ASSERT_EQ(S_OK, chain.ConnectOutput());
  const CMediaType out = chain.sink->ConnectionType();
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_YUY2, out.subtype));
  EXPECT_EQ(640, Bitmap(out).biWidth);
}

TEST(OfferedTypesTest, NonSquarePixelsAreOfferedAsTheyAreThenSquare) {
  FilterChain chain;
  const CMediaType in = WithAspect(MakeVideoType(FMT_NV12, 720, 576, FORMAT_VideoInfo2), 16, 9);
  ASSERT_TRUE(chain.AddFilters(CMediaType()));
  ASSERT_TRUE(chain.AddSource(SourceOf(in, {FMT_NV12, 720, 576})));
  ASSERT_EQ(S_OK, chain.ConnectInput());
  const std::vector<VideoFormatId> candidates = Candidates(FMT_NV12);
  for (size_t i = 0; i < candidates.size(); ++i) {
    SCOPED_TRACE(GetFormatName(candidates[i]));
    CMediaType first, second;
    ASSERT_EQ(S_OK, chain.filter->GetMediaType(static_cast<int>(2 * i), &first));
    ASSERT_EQ(S_OK, chain.filter->GetMediaType(static_cast<int>(2 * i + 1), &second));
    EXPECT_TRUE(IsEqualGUID(GetSubtypeFromFormatId(candidates[i]), first.subtype));
    EXPECT_TRUE(IsEqualGUID(first.subtype, second.subtype));
    ASSERT_TRUE(IsEqualGUID(FORMAT_VideoInfo2, first.formattype));
    ASSERT_TRUE(IsEqualGUID(FORMAT_VideoInfo, second.formattype));
    const auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(first.Format());
    EXPECT_EQ(16u, vih2->dwPictAspectRatioX);
    EXPECT_EQ(9u, vih2->dwPictAspectRatioY);
    EXPECT_EQ(720, Bitmap(first).biWidth);
    // The square-pixel offer is the picture at its display size, 1024 x 576, aligned down.
    VideoImageGeometry g;
    ASSERT_EQ(S_OK, GetImageGeometry(candidates[i], 1024, 576, false, &g));
    EXPECT_EQ(g.width, Bitmap(second).biWidth);
    EXPECT_EQ(g.height, std::abs(Bitmap(second).biHeight));
  }
  CMediaType type;
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, chain.filter->GetMediaType(static_cast<int>(2 * candidates.size()), &type));
}

TEST(OfferedTypesTest, SquarePixelsOfAVideoInfo2InputAreOfferedOnce) {
  FilterChain chain;
  const CMediaType in = MakeVideoType(FMT_I420, 640, 480, FORMAT_VideoInfo2);
  ASSERT_TRUE(chain.AddFilters(CMediaType()));
  ASSERT_TRUE(chain.AddSource(SourceOf(in, {FMT_I420, 640, 480})));
  ASSERT_EQ(S_OK, chain.ConnectInput());
  const std::vector<VideoFormatId> candidates = OfferedAt640(FMT_I420);
  for (size_t i = 0; i < candidates.size(); ++i) {
    CMediaType type;
    ASSERT_EQ(S_OK, chain.filter->GetMediaType(static_cast<int>(i), &type));
    EXPECT_TRUE(IsEqualGUID(GetSubtypeFromFormatId(candidates[i]), type.subtype));
    EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo, type.formattype));
  }
  CMediaType type;
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, chain.filter->GetMediaType(static_cast<int>(candidates.size()), &type));
}

// Inputs of every live format at sizes that no offered format's alignment divides, at sizes
// that all of them do, and at the smallest sizes the format can have.
struct OfferCase {
  const char* name;
  VideoFormatId id;
  LONG width;
  LONG height;
  bool nonSquare;  // a VIDEOINFOHEADER2 input of 16 : 9, offered twice per format
};

const OfferCase kOfferCases[] = {
    {"Rgb24Odd", FMT_RGB24, 641, 481, false},     {"Rgb24Even", FMT_RGB24, 720, 480, false},
    {"Rgb24Tiny", FMT_RGB24, 1, 1, false},        {"Rgb32Odd", FMT_RGB32, 643, 479, true},
    {"Rgb32Even", FMT_RGB32, 640, 480, false},    {"Yuy2Even", FMT_YUY2, 640, 480, false},
    {"Yuy2Two", FMT_YUY2, 2, 1, false},           {"UyvyOddHeight", FMT_UYVY, 642, 481, true},
    {"Yv12", FMT_YV12, 642, 482, false},          {"I420", FMT_I420, 640, 480, true},
    {"I420Tiny", FMT_I420, 2, 2, false},          {"Iyuv", FMT_IYUV, 646, 362, false},
    {"Nv12", FMT_NV12, 1920, 1080, false},        {"Nv12Narrow", FMT_NV12, 638, 480, false},
};

class OfferTest : public ::testing::TestWithParam<OfferCase> {};

// Every type the filter offers is one its own transform check takes: a downstream pin that
// connects with an offer never meets a refusal.
TEST_P(OfferTest, EveryOfferedTypePassesTheTransformCheck) {
  const OfferCase& c = GetParam();
  FilterChain chain;
  CMediaType in = MakeVideoType(c.id, c.width, c.height, c.nonSquare ? FORMAT_VideoInfo2 : FORMAT_VideoInfo);
  if (c.nonSquare) in = WithAspect(in, 16, 9);
  ASSERT_TRUE(chain.AddFilters(CMediaType()));
  ASSERT_TRUE(chain.AddSource(SourceOf(in, {c.id, c.width, c.height})));
  ASSERT_EQ(S_OK, chain.ConnectInput());

  std::vector<CMediaType> offers;
  CMediaType type;
  HRESULT hr;
  while ((hr = chain.filter->GetMediaType(static_cast<int>(offers.size()), &type)) == S_OK) {
    offers.push_back(type);
    ASSERT_LE(offers.size(), 2u * kVideoFormatCount);
  }
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, hr);
  ASSERT_FALSE(offers.empty());
  // The input's own format at its own size comes first.
  EXPECT_TRUE(IsEqualGUID(in.subtype, offers.front().subtype));
  EXPECT_EQ(c.width, Bitmap(offers.front()).biWidth);
  for (size_t i = 0; i < offers.size(); ++i) {
    SCOPED_TRACE(GetFormatName(GetFormatIdFromMediaType(&offers[i])));
    EXPECT_EQ(S_OK, chain.filter->CheckTransform(&in, &offers[i])) << "offer " << i;
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(offers[i] == offers[j]) << "offers " << j << " and " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, OfferTest, ::testing::ValuesIn(kOfferCases),
                         [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

TEST(OfferedTypesTest, ADownstreamTypeOfAnotherSizeAndRateIsTaken) {
  FilterChain chain;
  const CMediaType in = MakeVideoType(FMT_YUY2, 640, 480);
  const CMediaType out = WithFrameDuration(MakeVideoType(FMT_I420, 1280, 720), 333667);
  ASSERT_TRUE(chain.Build(SourceOf(in, {FMT_YUY2, 640, 480}), out, SinkAccept::kProposedOnly));
  EXPECT_TRUE(chain.sink->ConnectionType() == out);
  CMediaType bad = out;
  reinterpret_cast<VIDEOINFOHEADER*>(bad.Format())->rcTarget = {8, 8, 1288, 728};
  EXPECT_EQ(VFW_E_INVALID_MEDIA_TYPE, chain.filter->CheckTransform(&in, &bad));
}

// A 16-bit type with bit fields must carry its masks: downstream reads its colours from them.
TEST(OfferedTypesTest, BitfieldsAreOfferedWithTheirMasksAndRefusedWithout) {
  FilterChain chain;
  const CMediaType in = MakeVideoType(FMT_YUY2, 64, 48);
  // The sink takes nothing but the RGB565 header without its masks.
  const CMediaType maskless = MakeVideoType(FMT_RGB565, 64, 48);
  ASSERT_TRUE(chain.AddFilters(maskless, SinkAccept::kProposedOnly));
  ASSERT_TRUE(chain.AddSource(SourceOf(in, {FMT_YUY2, 64, 48})));
  ASSERT_EQ(S_OK, chain.ConnectInput());
  EXPECT_EQ(E_INVALIDARG, chain.filter->CheckTransform(&in, &maskless));
  struct Masks {
    VideoFormatId id;
    DWORD r, g, b;
  };
  for (const Masks& m : {Masks{FMT_RGB565, 0xF800, 0x07E0, 0x001F}, Masks{FMT_RGB555, 0x7C00, 0x03E0, 0x001F}}) {
    SCOPED_TRACE(GetFormatName(m.id));
    CMediaType offer;
    for (int i = 0; chain.filter->GetMediaType(i, &offer) == S_OK; ++i) {
      if (GetFormatIdFromMediaType(&offer) == m.id) break;
      offer = CMediaType();
    }
    ASSERT_TRUE(IsEqualGUID(GetSubtypeFromFormatId(m.id), offer.subtype));
    ASSERT_EQ(static_cast<ULONG>(sizeof(VIDEOINFOHEADER) + 3 * sizeof(DWORD)), offer.FormatLength());
    EXPECT_EQ(static_cast<DWORD>(BI_BITFIELDS), Bitmap(offer).biCompression);
    const auto* masks = reinterpret_cast<const DWORD*>(offer.Format() + sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(m.r, masks[0]);
    EXPECT_EQ(m.g, masks[1]);
    EXPECT_EQ(m.b, masks[2]);
    EXPECT_EQ(S_OK, chain.filter->CheckTransform(&in, &offer));
    // The same header with the block cut off after it.
    const CMediaType cut = Truncated(offer, sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(E_INVALIDARG, chain.filter->CheckTransform(&in, &cut));
  }
  EXPECT_TRUE(FAILED(chain.ConnectOutput()));
  EXPECT_FALSE(chain.filter->OutputPin()->IsConnected());
}

// An allocator that grants at most maxBuffers.
class CCappedAllocator : public CMemAllocator {
 public:
  CCappedAllocator(LONG maxBuffers, HRESULT* phr) : CMemAllocator(NAME("Capped"), nullptr, phr), m_max(maxBuffers) {}
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override {
    ALLOCATOR_PROPERTIES capped = *pRequest;
    if (capped.cBuffers > m_max) capped.cBuffers = m_max;
    return CMemAllocator::SetProperties(&capped, pActual);
  }

 private:
  LONG m_max;
};

TEST(OutputBuffersTest, ThirtyTwoBuffersOfTheSampleSizeOrNothing) {
  FilterChain chain;
  const CMediaType in = MakeVideoType(FMT_YUY2, 64, 48);
  const CMediaType out = MakeVideoType(FMT_RGB32, 128, 96);
  ASSERT_TRUE(chain.Build(SourceOf(in, {FMT_YUY2, 64, 48}), out));
  const LONG sampleBytes = static_cast<LONG>(GetMediaTypeSize(&out));
  EXPECT_EQ(128 * 96 * 4, sampleBytes);

  for (LONG cap : {32L, 31L}) {
    SCOPED_TRACE(cap);
    HRESULT hr = S_OK;
    auto* pAllocator = new CCappedAllocator(cap, &hr);
    pAllocator->NonDelegatingAddRef();
    ALLOCATOR_PROPERTIES request = {2, 100, 16, 8};  // what downstream asked for
    hr = chain.filter->DecideBufferSize(pAllocator, &request);
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(S_OK, pAllocator->GetProperties(&actual));
    EXPECT_EQ(cap, actual.cBuffers);
    EXPECT_EQ(sampleBytes, actual.cbBuffer);
    EXPECT_EQ(1, actual.cbAlign);
    EXPECT_EQ(8, actual.cbPrefix);
    EXPECT_EQ(cap == 32 ? S_OK : E_FAIL, hr);
    pAllocator->NonDelegatingRelease();
  }
}

TEST(LiveReconnectionTest, ALargerFrameResizesTheInputAllocatorAndEmptiesTheHeldFrame) {
  FilterChain chain;
  const CMediaType small = MakeVideoType(FMT_YUY2, 64, 48);
  const CMediaType large = MakeVideoType(FMT_RGB32, 160, 120);
  const CMediaType out = WithFrameDuration(MakeVideoType(FMT_I420, 128, 96), kD);
  SourceConfig config = SourceOf(small, {FMT_YUY2, 64, 48});
  config.bufferSize = static_cast<LONG>(config.image.Bytes());
  const ImageSpec largeImage = {FMT_RGB32, 160, 120};
  config.script = {Frame(0), Reconnect(large, largeImage), Frame(2 * kD), Frame(4 * kD)};
  ASSERT_TRUE(chain.Build(config, out));
  ASSERT_TRUE(chain.RunScript(4));
  for (const SourceResult& r : chain.source->Results()) EXPECT_EQ(S_OK, r.hr) << "step " << r.step;

  ALLOCATOR_PROPERTIES props = {};
  ASSERT_EQ(S_OK, chain.source->Allocator()->GetProperties(&props));
  EXPECT_EQ(160 * 120 * 4, props.cbBuffer);
  EXPECT_EQ(4, props.cBuffers);
  // The small frame was dropped with the change; the grid stayed at 0, so the large frame from
  // 2d fills every grid point up to 4d.
  chain.ExpectOutputs({{0, kD, 2, &large, largeImage},
                       {kD, 2 * kD, 2, &large, largeImage},
                       {2 * kD, 3 * kD, 2, &large, largeImage},
                       {3 * kD, 4 * kD, 2, &large, largeImage}});
  EXPECT_TRUE(chain.filter->InputPin()->CurrentMediaType() == large);
  EXPECT_TRUE(chain.filter->OutputPin()->CurrentMediaType() == out);
  EXPECT_EQ(1, chain.filter->GetStats().formatChanges);
}

}  // namespace
}  // namespace lvp_test
