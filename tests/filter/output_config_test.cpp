// The output configuration: its rules, the offers and refusals it makes, reconnection of the
// output when it is taken while stopped and refusal while running, a live input change under
// it, and IAMStreamConfig on the output pin.
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "convert/color_space_converter.h"
#include "convert/video_format.h"
#include "tests/filter/filter_fixture.h"

namespace lvp_test {
namespace {

// 10,000,000 * 1001 / 30000 is 333666.67, rounded up to 333667 units of 100 ns.
constexpr REFERENCE_TIME kNtsc = 333667;

const LiveVideoOutputConfig kHd = OutputConfig(FMT_I420, 1280, 720, 30000, 1001);

const BITMAPINFOHEADER& Bitmap(const CMediaType& type) { return *GetBitmapHeader(&type); }

// Starting from -1, a duration no test here expects, keeps a read that writes nothing from passing
// as a rate of 0.
REFERENCE_TIME Duration(const CMediaType& type) {
  REFERENCE_TIME t = -1;
  ReadAvgTimePerFrame(&type, &t);
  return t;
}

SourceConfig SourceOf(const CMediaType& type, ImageSpec image) {
  SourceConfig config;
  config.type = type;
  config.image = image;
  return config;
}

// Waits (the native graph reconnects on a thread of its own) until the sink's connection type
// satisfies pred.
bool WaitForSinkType(CTestSink* sink, const std::function<bool(const CMediaType&)>& pred) {
  // Tries up to 500 times with 10 ms between, about 5 seconds in all. The type is looked at before
  // the first sleep, so a reconnection that is already done costs no wait.
  for (int i = 0; i < 500; ++i) {
    if (pred(sink->ConnectionType())) return true;
    Sleep(10);
  }
  return false;
}

// Checks the subtype and the block length before anything is read from the header, because the
// sink's type may have no format block at that moment. The height must be +720, so the sign-free
// twin with -720 does not count.
bool IsHd(const CMediaType& t) {
  return IsEqualGUID(t.subtype, MEDIASUBTYPE_I420) && t.FormatLength() >= sizeof(VIDEOINFOHEADER) &&
         Bitmap(t).biWidth == 1280 && Bitmap(t).biHeight == 720 && Duration(t) == kNtsc;
}

// ---- The rules of a configuration ----------------------------------------------------------------

struct ValidationCase {
  // Used unchanged as the name of the generated test, so it must be unique and free of spaces and
  // punctuation.
  const char* name;
  LiveVideoOutputConfig config;
  HRESULT expected;
};

// Zero means open for a size, and for a rate only when both terms are zero: 0/1 and 25/0 are
// refused. Rates run from 1/100 to 1000/1, so 1/101 and 1001/1 fall just outside. The terms count
// as well as their quotient: 2000000000/2000000000 is one frame per second and -25/-1 is 25, yet
// both are refused. V210 takes 636 = 6 * 106 columns but not 640, which leaves four over.
const ValidationCase kValidation[] = {
    {"Open", LiveVideoOutputConfig{}, S_OK},
    {"HdAtNtsc", kHd, S_OK},
    {"FormatOnly", OutputConfig(FMT_RGB565, 0, 0), S_OK},
    {"SizeOnly", OutputConfig(FMT_None, 320, 240), S_OK},
    {"RateOnly", OutputConfig(FMT_None, 0, 0, 25, 1), S_OK},
    {"TopDownRgb", OutputConfig(FMT_RGB32, 640, -480), S_OK},
    {"SignFreeI420", OutputConfig(FMT_I420, 640, -480), S_OK},
    {"LargestSize", OutputConfig(FMT_RGB24, 16384, 16384), S_OK},
    {"FastestRate", OutputConfig(FMT_None, 0, 0, 1000, 1), S_OK},
    {"SlowestRate", OutputConfig(FMT_None, 0, 0, 1, 100), S_OK},
    {"FormatPastTheList", OutputConfig(static_cast<VideoFormatId>(30), 0, 0), E_INVALIDARG},
    {"NegativeFormat", OutputConfig(static_cast<VideoFormatId>(-1), 0, 0), E_INVALIDARG},
    {"NegativeWidth", OutputConfig(FMT_RGB24, -640, 480), E_INVALIDARG},
    {"OddWidthOfI420", OutputConfig(FMT_I420, 1281, 720), E_INVALIDARG},
    {"OddHeightOfI420", OutputConfig(FMT_I420, 1280, 721), E_INVALIDARG},
    {"V210OffItsGroups", OutputConfig(FMT_V210, 640, 480), E_INVALIDARG},
    {"V210OnItsGroups", OutputConfig(FMT_V210, 636, 480), S_OK},
    {"TooWide", OutputConfig(FMT_RGB24, 16385, 480), E_INVALIDARG},
    {"MostNegativeHeight", OutputConfig(FMT_RGB24, 640, INT32_MIN), E_INVALIDARG},
    {"NegativeHeightOfATopDownFormat", OutputConfig(FMT_YVYU, 640, -480), E_INVALIDARG},
    {"NegativeHeightWithoutFormat", OutputConfig(FMT_None, 640, -480), E_INVALIDARG},
    {"ZeroNumerator", OutputConfig(FMT_None, 0, 0, 0, 1), E_INVALIDARG},
    {"ZeroDenominator", OutputConfig(FMT_None, 0, 0, 25, 0), E_INVALIDARG},
    {"NegativeRate", OutputConfig(FMT_None, 0, 0, -25, -1), E_INVALIDARG},
    {"TooFast", OutputConfig(FMT_None, 0, 0, 1001, 1), E_INVALIDARG},
    {"TooSlow", OutputConfig(FMT_None, 0, 0, 1, 101), E_INVALIDARG},
    {"HugeTerms", OutputConfig(FMT_None, 0, 0, 2000000000, 2000000000), E_INVALIDARG},
};

class ValidationTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ValidationTest, TakesExactlyTheUsableValues) {
  // The rules need neither a filter nor an input. Whether a connected input can really be turned
  // into the configured output is a separate question, answered by SetOutputConfig.
  EXPECT_EQ(GetParam().expected, ValidateOutputConfig(&GetParam().config));
}

INSTANTIATE_TEST_SUITE_P(Configs, ValidationTest, ::testing::ValuesIn(kValidation),
                         [](const ::testing::TestParamInfo<ValidationCase>& info) { return info.param.name; });

TEST(OutputConfigRateTest, DurationsOfRationalRates) {
  // The duration is 10,000,000 * den / num, rounded to the nearest unit: 24000/1001 gives
  // 417083.33 and becomes 417083, while 30000/1001 gives 333666.67 and becomes 333667, where
  // cutting off the fraction would give 333666. The open rate 0/0 gives 0.
  const struct {
    LONG num, den;
    REFERENCE_TIME duration;
  } kRates[] = {{30000, 1001, 333667}, {24000, 1001, 417083}, {60000, 1001, 166833}, {25, 1, 400000},
                {30, 1, 333333},       {50, 1, 200000},       {1, 100, 1000000000}, {0, 0, 0}};
  for (const auto& r : kRates) {
    EXPECT_EQ(r.duration, OutputConfigFrameDuration(OutputConfig(FMT_None, 0, 0, r.num, r.den))) << r.num << "/" << r.den;
  }
}

TEST(OutputConfigRateTest, ADurationComesBackAsTheSimplestExactRate) {
  // The simplest rate whose rounded duration is the given one wins: 10,000,000 / 81 is 123456.79,
  // which rounds to 123457, so 81/1 will do. For 1000003 no small terms fit, since 10/1 gives
  // 1000000, and the answer is the exact 10000000/1000003. Durations of zero, below zero or beyond
  // 1,000,000,000 give the open rate 0/0.
  const struct {
    REFERENCE_TIME duration;
    LONG num, den;
  } kDurations[] = {{333667, 30000, 1001}, {417083, 24000, 1001}, {400000, 25, 1}, {333333, 30, 1},
                    {123457, 81, 1}, {1000003, 10000000, 1000003}, {0, 0, 0}, {-400000, 0, 0}, {1000000001, 0, 0}};
  for (const auto& d : kDurations) {
    // Starts both terms at -1, so the rows that expect 0/0 pass only if the function really writes
    // its zeros.
    LONG num = -1, den = -1;
    FrameRateFromDuration(d.duration, &num, &den);
    EXPECT_EQ(d.num, num) << d.duration;
    EXPECT_EQ(d.den, den) << d.duration;
  }
  // Every duration a configuration allows survives the trip, at awkward values too.
  for (REFERENCE_TIME t : {10000LL, 10001LL, 99999LL, 166833LL, 333666LL, 999999937LL, 1000000000LL}) {
    // Only the duration has to come back, not a certain pair of terms. 333666 is one unit away
    // from the duration of 30000/1001 and must not be pulled onto it; 10000 and 1000000000 are the
    // two ends of the allowed range.
    LONG num = 0, den = 0;
    FrameRateFromDuration(t, &num, &den);
    EXPECT_EQ(t, OutputConfigFrameDuration(OutputConfig(FMT_None, 0, 0, num, den))) << t;
  }
}

// ---- On the filter, unconnected ------------------------------------------------------------------

TEST(OutputConfigTest, AnUnconnectedFilterTakesAConfigurationAndBuildsItsType) {
  ComApartment apartment;
  CLiveVideoProcessor* pFilter = NewProcessor();
  ASSERT_NE(nullptr, pFilter);
  EXPECT_TRUE(pFilter->GetOutputConfig().IsOpen());
  CMediaType type;
  // An open configuration has no type of its own, which is E_INVALIDARG. A configuration with some
  // parts set but no input to fill in the rest gives VFW_E_NOT_CONNECTED further down.
  EXPECT_EQ(E_INVALIDARG, pFilter->GetConfiguredMediaType(&type));

  ASSERT_EQ(S_OK, pFilter->SetOutputConfig(&kHd));
  EXPECT_TRUE(pFilter->GetOutputConfig() == kHd);
  ASSERT_EQ(S_OK, pFilter->GetConfiguredMediaType(&type));
  EXPECT_TRUE(IsHd(type));
  EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo, type.formattype));
  // I420 stores 12 bits per pixel, a full luma plane and two quarter-size chroma planes: 1280 *
  // 720 * 3 / 2 = 1,382,400 bytes.
  EXPECT_EQ(1280u * 720 * 3 / 2, type.GetSampleSize());

  // A refused configuration changes nothing.
  const LiveVideoOutputConfig odd = OutputConfig(FMT_I420, 1281, 720);
  // Both refusals must leave the earlier configuration in force, so the new value has to be judged
  // before it is stored.
  EXPECT_EQ(E_INVALIDARG, pFilter->SetOutputConfig(&odd));
  EXPECT_EQ(E_POINTER, pFilter->SetOutputConfig(nullptr));
  EXPECT_TRUE(pFilter->GetOutputConfig() == kHd);

  // Without an input, a configuration with open parts has no type.
  const LiveVideoOutputConfig sizeOnly = OutputConfig(FMT_None, 320, 240);
  ASSERT_EQ(S_OK, pFilter->SetOutputConfig(&sizeOnly));
  EXPECT_EQ(VFW_E_NOT_CONNECTED, pFilter->GetConfiguredMediaType(&type));

  ASSERT_EQ(S_OK, pFilter->ClearOutputConfig());
  EXPECT_TRUE(pFilter->GetOutputConfig().IsOpen());

  VideoFormatId ids[kVideoFormatCount];
  // The count is the capacity going in and the number of ids coming out. With no input connected
  // every format is reachable, in the order of the ids, and a capacity one too small fails with
  // E_INVALIDARG.
  LONG count = kVideoFormatCount;
  ASSERT_EQ(S_OK, pFilter->GetReachableFormats(ids, &count));
  ASSERT_EQ(kVideoFormatCount, count);
  for (int i = 0; i < count; ++i) EXPECT_EQ(i, ids[i]);
  count = kVideoFormatCount - 1;
  EXPECT_EQ(E_INVALIDARG, pFilter->GetReachableFormats(ids, &count));
  pFilter->Release();
}

// ---- Offers and refusals -------------------------------------------------------------------------

class ConfiguredChainTest : public ::testing::Test {
 protected:
  // A YUY2 640 x 480 input at 25 frames per second, the sink unconnected.
  void ConnectInput(const CMediaType& in = WithFrameDuration(MakeVideoType(FMT_YUY2, 640, 480), 400000)) {
    m_in = in;
    ASSERT_TRUE(m_chain.AddFilters(CMediaType()));
    // The image is fixed at 640 x 480, so a test that passes its own input type has to keep that
    // size.
    ASSERT_TRUE(m_chain.AddSource(SourceOf(in, {GetFormatIdFromMediaType(&in), 640, 480})));
    ASSERT_EQ(S_OK, m_chain.ConnectInput());
  }
  // Ends at the first result that is not S_OK and does not look at which one it was, so the tests
  // check the number of offers before they index into them.
  std::vector<CMediaType> Offers() {
    std::vector<CMediaType> offers;
    CMediaType type;
    for (int i = 0; m_chain.filter->GetMediaType(i, &type) == S_OK; ++i) offers.push_back(type);
    return offers;
  }

  FilterChain m_chain;
  // The type the input was connected with, kept because CheckTransform needs it beside each output
  // type.
  CMediaType m_in;
};

TEST_F(ConfiguredChainTest, AConfiguredFormatIsTheOnlyOfferAtTheConfiguredSizeAndRate) {
  ConnectInput();
  ASSERT_EQ(S_OK, m_chain.filter->SetOutputConfig(&kHd));
  const std::vector<CMediaType> offers = Offers();
  ASSERT_EQ(1u, offers.size());
  EXPECT_TRUE(IsHd(offers[0]));
  EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo, offers[0].formattype));
  EXPECT_EQ(S_OK, m_chain.filter->CheckTransform(&m_in, &offers[0]));
  CMediaType configured;
  ASSERT_EQ(S_OK, m_chain.filter->GetConfiguredMediaType(&configured));
  // The type reported for the configuration and the single offer must be equal down to the format
  // block, so an application can show the one and expect the other to be connected.
  EXPECT_TRUE(configured == offers[0]);

  // Plain connection takes it.
  ASSERT_EQ(S_OK, m_chain.ConnectOutput());
  EXPECT_TRUE(IsHd(m_chain.sink->ConnectionType()));
}

TEST_F(ConfiguredChainTest, OpenPartsKeepTheInputsValuesAndEveryReachableFormat) {
  ConnectInput();
  // Taken before anything is configured, as the baseline for the lists below.
  const std::vector<CMediaType> unconfigured = Offers();
  ASSERT_FALSE(unconfigured.empty());

  // Size only: today's formats in today's order, at 320 x 240 and the input's rate.
  const LiveVideoOutputConfig size = OutputConfig(FMT_None, 320, 240);
  ASSERT_EQ(S_OK, m_chain.filter->SetOutputConfig(&size));
  const std::vector<CMediaType> sized = Offers();
  ASSERT_FALSE(sized.empty());
  // The lengths are not compared here, since another size may change which formats can be offered;
  // the leading format has to stay the same.
  EXPECT_TRUE(IsEqualGUID(unconfigured[0].subtype, sized[0].subtype));
  for (const CMediaType& offer : sized) {
    SCOPED_TRACE(GetFormatName(GetFormatIdFromMediaType(&offer)));
    EXPECT_EQ(320, Bitmap(offer).biWidth);
    EXPECT_EQ(240, std::abs(Bitmap(offer).biHeight));
    EXPECT_EQ(400000, Duration(offer));
  }

  // Rate only: the input's size, 30000/1001.
  const LiveVideoOutputConfig rate = OutputConfig(FMT_None, 0, 0, 30000, 1001);
  ASSERT_EQ(S_OK, m_chain.filter->SetOutputConfig(&rate));
  const std::vector<CMediaType> paced = Offers();
  // A rate alone changes no size, so the list has to match the baseline entry by entry, with only
  // the duration going from 400000 to 333667.
  ASSERT_EQ(unconfigured.size(), paced.size());
  for (size_t i = 0; i < paced.size(); ++i) {
    EXPECT_TRUE(IsEqualGUID(unconfigured[i].subtype, paced[i].subtype));
    EXPECT_EQ(Bitmap(unconfigured[i]).biWidth, Bitmap(paced[i]).biWidth);
    EXPECT_EQ(kNtsc, Duration(paced[i]));
  }

  // Cleared: exactly today's offers again.
  ASSERT_EQ(S_OK, m_chain.filter->ClearOutputConfig());
  const std::vector<CMediaType> again = Offers();
  ASSERT_EQ(unconfigured.size(), again.size());
  // Whole types are compared here, format block included, so any leftover of the two earlier
  // configurations would show.
  for (size_t i = 0; i < again.size(); ++i) EXPECT_TRUE(unconfigured[i] == again[i]);
}

TEST_F(ConfiguredChainTest, VideoInfo2IsOfferedAloneAndRequired) {
  ConnectInput();
  // The last argument asks for a VIDEOINFOHEADER2. That leaves a single offer, where a
  // square-pixel input would otherwise be given plain VIDEOINFOHEADER types.
  const LiveVideoOutputConfig config = OutputConfig(FMT_RGB32, 800, 600, 25, 1, true);
  ASSERT_EQ(S_OK, m_chain.filter->SetOutputConfig(&config));
  const std::vector<CMediaType> offers = Offers();
  ASSERT_EQ(1u, offers.size());
  ASSERT_TRUE(IsEqualGUID(FORMAT_VideoInfo2, offers[0].formattype));
  const auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(offers[0].Format());
  EXPECT_EQ(800, vih2->bmiHeader.biWidth);
  EXPECT_EQ(600, vih2->bmiHeader.biHeight);
  // The chosen size is the picture, in square pixels.
  EXPECT_EQ(800u, vih2->dwPictAspectRatioX);
  EXPECT_EQ(600u, vih2->dwPictAspectRatioY);
  // Equal to the configuration in format, size and rate, with 400000 being 25/1. Only the header
  // kind is different, so the refusal below can have no other cause.
  const CMediaType plain = WithFrameDuration(MakeVideoType(FMT_RGB32, 800, 600), 400000);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, m_chain.filter->CheckTransform(&m_in, &plain));
  EXPECT_EQ(S_OK, m_chain.filter->CheckTransform(&m_in, &offers[0]));
}

struct RefusalCase {
  const char* name;
  CMediaType out;
  HRESULT expected;
};

TEST_F(ConfiguredChainTest, TypesThatContradictTheConfigurationAreRefused) {
  ConnectInput();
  ASSERT_EQ(S_OK, m_chain.filter->SetOutputConfig(&kHd));
  // Each refused row differs from the configuration in one point, so it shows that this point is
  // checked. The height sign means nothing for I420, so -720 is taken, while a duration of 0 is a
  // contradiction and does not pass as unknown. The connection attempt below picks the YV12 row by
  // its index 2, so the order of the rows matters.
  const RefusalCase kCases[] = {
      {"TheConfiguredType", WithFrameDuration(MakeVideoType(FMT_I420, 1280, 720), kNtsc), S_OK},
      {"ItsSignFreeTwin", WithFrameDuration(MakeVideoType(FMT_I420, 1280, -720), kNtsc), S_OK},
      {"AnotherFormat", WithFrameDuration(MakeVideoType(FMT_YV12, 1280, 720), kNtsc), VFW_E_TYPE_NOT_ACCEPTED},
      {"AnotherWidth", WithFrameDuration(MakeVideoType(FMT_I420, 1920, 720), kNtsc), VFW_E_TYPE_NOT_ACCEPTED},
      {"AnotherHeight", WithFrameDuration(MakeVideoType(FMT_I420, 1280, 1080), kNtsc), VFW_E_TYPE_NOT_ACCEPTED},
      {"AnotherRate", WithFrameDuration(MakeVideoType(FMT_I420, 1280, 720), 333333), VFW_E_TYPE_NOT_ACCEPTED},
      {"NoRate", WithFrameDuration(MakeVideoType(FMT_I420, 1280, 720), 0), VFW_E_TYPE_NOT_ACCEPTED},
  };
  for (const RefusalCase& c : kCases) {
    EXPECT_EQ(c.expected, m_chain.filter->CheckTransform(&m_in, &c.out)) << c.name;
    // The match test and the transform check have to agree on every row; a type accepted by one
    // and refused by the other would leave a connection the configuration does not honour.
    EXPECT_EQ(c.expected == S_OK, m_chain.filter->MatchesOutputConfig(&c.out)) << c.name;
  }
  // The sink proposing a contradicting type cannot connect with it.
  EXPECT_TRUE(FAILED(m_chain.graph.ConnectDirect(m_chain.FilterOutput(), m_chain.sink->InputPin(), &kCases[2].out)));

  // Bottom-up RGB is not its top-down form.
  const LiveVideoOutputConfig rgb = OutputConfig(FMT_RGB32, 640, 480);
  ASSERT_EQ(S_OK, m_chain.filter->SetOutputConfig(&rgb));
  // Both types carry 400000, the input's own duration, because this configuration leaves the rate
  // open. The sign of the height is then the only difference between them, and for RGB it decides
  // the row order.
  const CMediaType topDown = WithFrameDuration(MakeVideoType(FMT_RGB32, 640, -480), 400000);
  const CMediaType bottomUp = WithFrameDuration(MakeVideoType(FMT_RGB32, 640, 480), 400000);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, m_chain.filter->CheckTransform(&m_in, &topDown));
  EXPECT_EQ(S_OK, m_chain.filter->CheckTransform(&m_in, &bottomUp));
}

TEST_F(ConfiguredChainTest, AConfigurationTheInputCannotMakeIsRefusedAndChangesNothing) {
  ConnectInput();
  ASSERT_EQ(S_OK, m_chain.filter->SetOutputConfig(&kHd));
  // V210 at the input's 640 would need a letterbox V210 cannot paint.
  const LiveVideoOutputConfig v210 = OutputConfig(FMT_V210, 0, 0);
  // The code is VFW_E_TYPE_NOT_ACCEPTED and not E_INVALIDARG because the values are usable in
  // themselves: an unconnected filter takes the same configuration in the next test. Only the
  // connected input rules it out.
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, m_chain.filter->SetOutputConfig(&v210));
  EXPECT_TRUE(m_chain.filter->GetOutputConfig() == kHd);
}

TEST(ConfiguredInputTest, AnInputTheConfiguredOutputCannotBeMadeFromIsRefused) {
  FilterChain chain;
  ASSERT_TRUE(chain.AddFilters(CMediaType()));
  const LiveVideoOutputConfig v210 = OutputConfig(FMT_V210, 0, 0);
  // With no input there is nothing to contradict, so the configuration is taken and the burden
  // moves to the input. An open size follows the input's width: 636 is 106 groups of six, while
  // 640 leaves four columns over.
  ASSERT_EQ(S_OK, chain.filter->SetOutputConfig(&v210));
  const CMediaType at640 = MakeVideoType(FMT_YUY2, 640, 480);
  const CMediaType at636 = MakeVideoType(FMT_YUY2, 636, 480);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, chain.filter->CheckInputType(&at640));
  EXPECT_EQ(S_OK, chain.filter->CheckInputType(&at636));
  // Unconfigured, both are taken as always.
  ASSERT_EQ(S_OK, chain.filter->ClearOutputConfig());
  EXPECT_EQ(S_OK, chain.filter->CheckInputType(&at640));
}

// ---- Reconnection and state ----------------------------------------------------------------------

TEST(ConfiguredGraphTest, AConnectedOutputIsReconnectedWhenStoppedAndTheRunHonoursIt) {
  FilterChain chain;
  const CMediaType in = WithFrameDuration(MakeVideoType(FMT_YUY2, 640, 480), 400000);
  SourceConfig config = SourceOf(in, {FMT_YUY2, 640, 480});
  // Four frames 400000 apart, so the input runs at 25 frames per second and its times do not fall
  // on the 333667 grid of the output, except at 0.
  config.script = {Frame(0), Frame(400000), Frame(800000), Frame(1200000)};
  ASSERT_TRUE(chain.Build(config, CMediaType()));
  // Unconfigured, the sink took today's first offer.
  ASSERT_TRUE(IsEqualGUID(MEDIASUBTYPE_YUY2, chain.sink->ConnectionType().subtype));

  ASSERT_EQ(S_OK, chain.filter->SetOutputConfig(&kHd));
  // The call above may return before the output has its new type, so the test has to wait here;
  // running the script at once could still use the old connection.
  ASSERT_TRUE(WaitForSinkType(chain.sink, IsHd)) << "the output was not reconnected";
  EXPECT_TRUE(IsHd(chain.filter->OutputPin()->CurrentMediaType()));

  ASSERT_TRUE(chain.RunScript(4));
  const std::vector<SinkSample> samples = chain.sink->Samples();
  // The input reaches 1200000 and the grid points 0, 333667, 667334 and 1001001 all lie at or
  // before that, so at least four outputs are due. More may follow while the graph keeps running.
  ASSERT_GE(samples.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // Times are whole multiples of the duration, with no gap or overlap: for i = 3 the sample runs
    // from 1001001 to 1334668.
    EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * kNtsc, samples[i].start) << i;
    EXPECT_EQ(static_cast<REFERENCE_TIME>(i + 1) * kNtsc, samples[i].stop) << i;
    EXPECT_EQ(1280u * 720 * 3 / 2, samples[i].bytes.size()) << i;
  }
  EXPECT_EQ(kNtsc, chain.filter->FrameDuration());

  // Running: refused, nothing changes.
  const LiveVideoOutputConfig other = OutputConfig(FMT_RGB32, 320, 240);
  EXPECT_EQ(VFW_E_NOT_STOPPED, chain.filter->SetOutputConfig(&other));
  EXPECT_EQ(VFW_E_NOT_STOPPED, chain.filter->ClearOutputConfig());
  EXPECT_TRUE(chain.filter->GetOutputConfig() == kHd);
  // Paused is not stopped either: buffers are committed and samples may be in flight, so the
  // refusal holds until Stop.
  ASSERT_TRUE(SUCCEEDED(chain.graph.Pause()));
  EXPECT_EQ(VFW_E_NOT_STOPPED, chain.filter->SetOutputConfig(&other));
  ASSERT_TRUE(SUCCEEDED(chain.graph.Stop()));
  EXPECT_TRUE(IsHd(chain.sink->ConnectionType()));

  // A configuration the connection already honours keeps it.
  const LiveVideoOutputConfig sameFormat = OutputConfig(FMT_I420, 0, 0);
  // The size and the rate are open and the connection already carries I420, so its 1280 x 720 type
  // satisfies the new configuration and no reconnection is needed.
  ASSERT_EQ(S_OK, chain.filter->SetOutputConfig(&sameFormat));
  // A change that must not happen cannot be waited for with a condition, so a fixed 50 ms gives a
  // reconnection on another thread time to show itself.
  Sleep(50);
  EXPECT_TRUE(IsHd(chain.sink->ConnectionType()));
}

TEST(ConfiguredGraphTest, ALiveInputChangeKeepsTheConfiguredOutput) {
  FilterChain chain;
  const CMediaType small = MakeVideoType(FMT_YUY2, 64, 48);
  const CMediaType large = MakeVideoType(FMT_RGB32, 160, 120);
  SourceConfig config = SourceOf(small, {FMT_YUY2, 64, 48});
  // Sized for the 64 x 48 YUY2 frame, 6144 bytes, so the 76800 bytes of the large RGB32 frame
  // cannot fit until the buffers have grown in mid-stream.
  config.bufferSize = static_cast<LONG>(config.image.Bytes());
  const ImageSpec largeImage = {FMT_RGB32, 160, 120};
  config.script = {Frame(0), Reconnect(large, largeImage), Frame(2 * kNtsc), Frame(4 * kNtsc)};
  ASSERT_TRUE(chain.AddFilters(CMediaType()));
  // Set before either pin is connected, so the output gets the configured type at its first
  // connection and is never reconnected in this test.
  const LiveVideoOutputConfig out = OutputConfig(FMT_I420, 128, 96, 30000, 1001);
  ASSERT_EQ(S_OK, chain.filter->SetOutputConfig(&out));
  ASSERT_TRUE(chain.AddSource(config));
  ASSERT_EQ(S_OK, chain.ConnectInput());
  ASSERT_EQ(S_OK, chain.ConnectOutput());
  // A copy of the whole type, compared again after the run: the change of input must not alter any
  // part of the output's format.
  const CMediaType connected = chain.sink->ConnectionType();
  ASSERT_TRUE(IsEqualGUID(MEDIASUBTYPE_I420, connected.subtype));
  ASSERT_EQ(128, Bitmap(connected).biWidth);

  ASSERT_TRUE(chain.RunScript(4));
  for (const SourceResult& r : chain.source->Results()) EXPECT_EQ(S_OK, r.hr) << "step " << r.step;
  EXPECT_TRUE(chain.filter->InputPin()->CurrentMediaType() == large);
  EXPECT_TRUE(chain.filter->OutputPin()->CurrentMediaType() == connected);
  EXPECT_TRUE(chain.filter->GetOutputConfig() == out);
  // The small frame from time 0 reaches no output. The large frame stamped 2 * kNtsc fills all
  // four grid points, and the one at 4 * kNtsc only closes the last interval. The change of size
  // and format upstream is absorbed by conversion to the same 128 x 96 I420 output.
  chain.ExpectOutputs({{0, kNtsc, 2, &large, largeImage},
                       {kNtsc, 2 * kNtsc, 2, &large, largeImage},
                       {2 * kNtsc, 3 * kNtsc, 2, &large, largeImage},
                       {3 * kNtsc, 4 * kNtsc, 2, &large, largeImage}});
}

// ---- IAMStreamConfig -----------------------------------------------------------------------------

IAMStreamConfig* StreamConfigOf(CLiveVideoProcessor* pFilter) {
  // The interface belongs to the pin and not to the filter, so it is asked for there. The caller
  // owns the returned reference and has to release it, and must do so before its last use of the
  // filter ends.
  return QueryAs<IAMStreamConfig>(static_cast<IPin*>(pFilter->OutputPin()), IID_IAMStreamConfig);
}

struct CapsCheck {
  VideoFormatId id;
  CMediaType type;
  VIDEO_STREAM_CONFIG_CAPS caps;
};

// Collects every entry and checks the calling rules on the way: the reported structure size, then
// the indexes just past the end and below zero. A test that uses this helper covers those edges
// without code of its own.
std::vector<CapsCheck> AllCaps(IAMStreamConfig* pConfig) {
  std::vector<CapsCheck> all;
  int count = 0, size = 0;
  EXPECT_EQ(S_OK, pConfig->GetNumberOfCapabilities(&count, &size));
  EXPECT_EQ(static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)), size);
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* pmt = nullptr;
    CapsCheck c;
    EXPECT_EQ(S_OK, pConfig->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&c.caps)));
    // A call that failed may have left no type to copy, so the loop ends here; the shorter list
    // then fails the caller's size check.
    if (pmt == nullptr) break;
    // The assignment makes a deep copy, format block included. The block returned by GetStreamCaps
    // belongs to the caller and is freed right after.
    c.type = *pmt;
    DeleteMediaType(pmt);
    c.id = GetFormatIdFromMediaType(&c.type);
    all.push_back(c);
  }
  AM_MEDIA_TYPE* pmt = nullptr;
  BYTE caps[sizeof(VIDEO_STREAM_CONFIG_CAPS)];
  // One past the last entry is S_FALSE, the regular end of the list, and no type is handed out; a
  // negative index is an error.
  EXPECT_EQ(S_FALSE, pConfig->GetStreamCaps(count, &pmt, caps));
  EXPECT_EQ(nullptr, pmt);
  EXPECT_EQ(E_INVALIDARG, pConfig->GetStreamCaps(-1, &pmt, caps));
  return all;
}

void ExpectTrueRanges(const CapsCheck& c) {
  SCOPED_TRACE(GetFormatName(c.id));
  const VideoFormatInfo* info = GetVideoFormatInfo(c.id);
  ASSERT_NE(nullptr, info);
  EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo, c.caps.guid));
  EXPECT_EQ(info->alignH, c.caps.MinOutputSize.cx);
  EXPECT_EQ(info->alignV, c.caps.MinOutputSize.cy);
  EXPECT_EQ(info->alignH, c.caps.OutputGranularityX);
  EXPECT_EQ(info->alignV, c.caps.OutputGranularityY);
  // Together the three checks pin the maximum to the largest multiple of the alignment not above
  // 16384. With groups of six that is 6 * 2730 = 16380: the next multiple is 16386, and the one
  // before, 16374, would fail the lower bound.
  EXPECT_EQ(0, c.caps.MaxOutputSize.cx % info->alignH);
  EXPECT_LE(c.caps.MaxOutputSize.cx, 16384);
  EXPECT_GT(c.caps.MaxOutputSize.cx, 16384 - info->alignH);
  // These are the rate limits of the validation rules given as durations: 10000 units is 1000
  // frames per second and 1000000000 units is one frame in 100 seconds. The shortest interval
  // belongs to the fastest rate.
  EXPECT_EQ(10000, c.caps.MinFrameInterval);
  EXPECT_EQ(1000000000, c.caps.MaxFrameInterval);
  EXPECT_GT(c.caps.MaxBitsPerSecond, c.caps.MinBitsPerSecond);
  EXPECT_GT(c.caps.MinBitsPerSecond, 0);
  // The entry's own type lies inside its ranges.
  const BITMAPINFOHEADER& b = Bitmap(c.type);
  EXPECT_EQ(0, b.biWidth % info->alignH);
  EXPECT_GE(b.biWidth, c.caps.MinOutputSize.cx);
  EXPECT_LE(b.biWidth, c.caps.MaxOutputSize.cx);
}

TEST(StreamConfigTest, WhileTheInputIsUnconnectedEveryFormatIsACapability) {
  ComApartment apartment;
  CLiveVideoProcessor* pFilter = NewProcessor();
  ASSERT_NE(nullptr, pFilter);
  IAMStreamConfig* pConfig = StreamConfigOf(pFilter);
  ASSERT_NE(nullptr, pConfig);
  // Not const, because the ids are overwritten below: the id read back from a type is not unique
  // when two formats build the same one.
  std::vector<CapsCheck> all = AllCaps(pConfig);
  ASSERT_EQ(static_cast<size_t>(kVideoFormatCount), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    // By subtype: Gray1 and Palette1 build the same type.
    all[i].id = static_cast<VideoFormatId>(i);
    EXPECT_TRUE(IsEqualGUID(GetSubtypeFromFormatId(all[i].id), all[i].type.subtype)) << i;
    // There is no input to take a size or a rate from, so the input size is reported as 0 and the
    // types carry the default duration.
    EXPECT_EQ(0, all[i].caps.InputSize.cx);
    EXPECT_EQ(kDefaultOutputFrameDuration, Duration(all[i].type));
    ExpectTrueRanges(all[i]);
  }
  // Nothing configured, nothing connected: no format.
  AM_MEDIA_TYPE* pmt = reinterpret_cast<AM_MEDIA_TYPE*>(1);
  // The pointer starts out non-null, so the check after this call proves that a failing GetFormat
  // clears it and leaves the caller nothing to free by mistake.
  EXPECT_EQ(VFW_E_NOT_CONNECTED, pConfig->GetFormat(&pmt));
  EXPECT_EQ(nullptr, pmt);
  EXPECT_EQ(E_POINTER, pConfig->GetFormat(nullptr));
  int count = 0;
  EXPECT_EQ(E_POINTER, pConfig->GetNumberOfCapabilities(&count, nullptr));
  pConfig->Release();
  pFilter->Release();
}

TEST_F(ConfiguredChainTest, CapabilitiesAreTheReachableFormatsAtTheInputsSizeAndRate) {
  ConnectInput();
  IAMStreamConfig* pConfig = StreamConfigOf(m_chain.filter);
  ASSERT_NE(nullptr, pConfig);
  VideoFormatId ids[kVideoFormatCount];
  LONG count = kVideoFormatCount;
  ASSERT_EQ(S_OK, CColorSpaceConverter::ListOutputFormats(FMT_YUY2, ids, &count));
  std::vector<CapsCheck> all = AllCaps(pConfig);
  // The full list is expected, V210 included, although it is not among the offers at 640. A
  // capability tells what can be configured at some size, and its own type is aligned to the
  // format, which ExpectTrueRanges checks.
  ASSERT_EQ(static_cast<size_t>(count), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_TRUE(IsEqualGUID(GetSubtypeFromFormatId(ids[i]), all[i].type.subtype)) << i;
    // Taken from the expected order and not from the type, so the ranges are checked against the
    // right format even where two formats share a type.
    all[i].id = ids[i];
    EXPECT_EQ(640, all[i].caps.InputSize.cx);
    EXPECT_EQ(480, all[i].caps.InputSize.cy);
    EXPECT_EQ(400000, Duration(all[i].type));
    ExpectTrueRanges(all[i]);
  }
  pConfig->Release();
}

TEST_F(ConfiguredChainTest, SetFormatConfiguresGetFormatReportsAndNullClears) {
  ConnectInput();
  IAMStreamConfig* pConfig = StreamConfigOf(m_chain.filter);
  ASSERT_NE(nullptr, pConfig);
  CMediaType hd = WithFrameDuration(MakeVideoType(FMT_I420, 1280, 720), kNtsc);
  // SetFormat turns the type back into a configuration. The duration 333667 has to become
  // 30000/1001 again, or the comparison with kHd on the next line fails.
  ASSERT_EQ(S_OK, pConfig->SetFormat(&hd));
  EXPECT_TRUE(m_chain.filter->GetOutputConfig() == kHd);
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(S_OK, pConfig->GetFormat(&pmt));
  ASSERT_NE(nullptr, pmt);
  EXPECT_TRUE(IsHd(CMediaType(*pmt)));
  DeleteMediaType(pmt);

  // Types that are no choice are refused, and leave the choice as it was.
  CMediaType audio = hd;
  audio.SetType(&MEDIATYPE_Audio);
  CMediaType odd = WithFrameDuration(MakeVideoType(FMT_I420, 1282, 720), kNtsc);
  // The type is first built with the even width 1282 and only then patched, so the odd biWidth is
  // its one flaw and has to be caught from the header itself.
  GetBitmapHeader(&odd)->biWidth = 1281;
  CMediaType noBlock = hd;
  // Drops the format block but keeps the video major type and the I420 subtype, so the refusal
  // must come from the missing block, before any header field is read.
  noBlock.ResetFormatBuffer();
  for (CMediaType* bad : {&audio, &odd, &noBlock}) EXPECT_EQ(E_INVALIDARG, pConfig->SetFormat(bad));
  EXPECT_TRUE(m_chain.filter->GetOutputConfig() == kHd);

  // Connected while the HD configuration is still set, so the sink holds the HD type when the
  // configuration is cleared by the null below.
  ASSERT_EQ(S_OK, m_chain.ConnectOutput());
  ASSERT_EQ(S_OK, pConfig->SetFormat(nullptr));
  EXPECT_TRUE(m_chain.filter->GetOutputConfig().IsOpen());
  // Unconfigured: the connection's type.
  ASSERT_EQ(S_OK, pConfig->GetFormat(&pmt));
  // Clearing removes the choice but not the connection, so GetFormat changes its source: before,
  // it reported the configured type, and now it reports whatever type the output is connected
  // with.
  EXPECT_TRUE(CMediaType(*pmt) == m_chain.sink->ConnectionType());
  DeleteMediaType(pmt);
  pConfig->Release();
}

}  // namespace
}  // namespace lvp_test
