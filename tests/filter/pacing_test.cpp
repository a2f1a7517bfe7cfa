// Constant-rate pacing through the test graph: which frame goes out on which grid point, the
// flags, end of stream, flushes, new segments, the error path and types attached to samples.
#include <windows.h>
#include <evcode.h>
#include <strmif.h>
#include <amvideo.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/filter/filter_fixture.h"

namespace lvp_test {
namespace {

constexpr REFERENCE_TIME kMax = INT64_MAX;
constexpr REFERENCE_TIME kMin = INT64_MIN;

// A frame with a start time only (any start, without computing a stop).
SourceStep At(REFERENCE_TIME start) {
  SourceStep step;
  step.start = start;
  step.hasStop = false;
  return step;
}

// A frame at the very end of the time range, which has no room for a stop after it.
SourceStep AtTheEnd() {
  SourceStep step;
  step.start = step.stop = INT64_MAX;
  return step;
}

class PacingTest : public ::testing::Test {
 protected:
  const CMediaType m_in = MakeVideoType(FMT_YUY2, 64, 48);
  const ImageSpec m_image = {FMT_YUY2, 64, 48};
  const CMediaType m_out = WithFrameDuration(MakeVideoType(FMT_I420, 96, 72), kD);

  // Runs the script through the filter; waits for count outputs (or for end of stream when the
  // script sends one).
  bool Run(const std::vector<SourceStep>& script, size_t count) {
    SourceConfig config;
    config.type = m_in;
    config.image = m_image;
    config.script = script;
    if (!m_chain.Build(config, m_out)) return false;
    return m_chain.RunScript(count);
  }
  std::vector<SourceResult> Results() { return m_chain.source->Results(); }
  size_t SinkEvents(SinkEvent::Kind kind) {
    size_t n = 0;
    for (const SinkEvent& e : m_chain.sink->Events()) n += e.kind == kind;
    return n;
  }

  FilterChain m_chain;
};

TEST_F(PacingTest, AtHalfTheOutputRateEveryFrameGoesOutTwiceWithoutGaps) {
  ASSERT_TRUE(Run({Frame(0), Frame(2 * kD), Frame(4 * kD), Frame(6 * kD)}, 6));
  m_chain.ExpectOutputs({{0, kD, 0},
                         {kD, 2 * kD, 0},
                         {2 * kD, 3 * kD, 1},
                         {3 * kD, 4 * kD, 1},
                         {4 * kD, 5 * kD, 2},
                         {5 * kD, 6 * kD, 2}});
  const LiveVideoProcessorStats stats = m_chain.filter->GetStats();
  EXPECT_EQ(4, stats.framesIn);
  EXPECT_EQ(6, stats.framesOut);
  EXPECT_EQ(3, stats.repeated);
  EXPECT_EQ(0, stats.replaced);
  EXPECT_EQ(kD, m_chain.filter->FrameDuration());
}

TEST_F(PacingTest, AtTwiceTheOutputRateAboutHalfTheFramesGoOut) {
  ASSERT_TRUE(Run({Frame(0), Frame(kH), Frame(kD), Frame(3 * kH), Frame(2 * kD), Frame(5 * kH), Frame(3 * kD)}, 3));
  // d/2 and 3d/2 lie exactly half a frame after their grid points: they are stored.
  m_chain.ExpectOutputs({{0, kD, 1}, {kD, 2 * kD, 3}, {2 * kD, 3 * kD, 5}});
  const LiveVideoProcessorStats stats = m_chain.filter->GetStats();
  EXPECT_EQ(7, stats.framesIn);
  EXPECT_EQ(3, stats.framesOut);
  EXPECT_EQ(3, stats.replaced);
  EXPECT_EQ(0, stats.repeated);
}

TEST_F(PacingTest, ASampleExactlyHalfAFrameAfterTheGridPointIsStored) {
  ASSERT_TRUE(Run({Frame(0), Frame(kH), Frame(2 * kD)}, 2));
  m_chain.ExpectOutputs({{0, kD, 1}, {kD, 2 * kD, 1}});
}

TEST_F(PacingTest, TheFirstSampleOnlyFixesTheGrid) {
  ASSERT_TRUE(Run({Frame(5 * kD), EndOfStream()}, 0));
  ASSERT_TRUE(m_chain.sink->WaitForEndOfStream(5000));
  EXPECT_EQ(0u, m_chain.sink->SampleCount());
  EXPECT_EQ(static_cast<LONG>(m_image.Bytes()), m_chain.filter->HeldFrameLength());
}

TEST_F(PacingTest, AStartTimeWithoutStopTimeIsEnough) {
  ASSERT_TRUE(Run({At(0), At(2 * kD)}, 2));
  m_chain.ExpectOutputs({{0, kD, 0}, {kD, 2 * kD, 0}});
}

TEST_F(PacingTest, EndOfStreamGoesOnceAndLaterSamplesAreIgnoredUntilStop) {
  const std::vector<SourceStep> script = {Frame(0),      Frame(2 * kD), EndOfStream(),
                                          Frame(4 * kD), NewSegment(0, kMax), Frame(6 * kD),
                                          Frame(8 * kD), EndOfStream()};
  ASSERT_TRUE(Run(script, 2));
  ASSERT_TRUE(m_chain.source->WaitForScript(5000));
  // The new segment passes the queue behind the end of stream: wait for it, not only for that.
  ASSERT_TRUE(m_chain.sink->WaitFor(
      [](const std::vector<SinkSample>&, const std::vector<SinkEvent>& events) {
        for (const SinkEvent& e : events)
          if (e.kind == SinkEvent::Kind::kNewSegment) return true;
        return false;
      },
      5000));
  // The frame held at the end (from 2d) never goes out, nor anything after.
  m_chain.ExpectOutputs({{0, kD, 0}, {kD, 2 * kD, 0}});
  for (const SourceResult& r : Results()) EXPECT_EQ(S_OK, r.hr) << "step " << r.step;
  EXPECT_EQ(1u, SinkEvents(SinkEvent::Kind::kEndOfStream));
  EXPECT_EQ(1u, SinkEvents(SinkEvent::Kind::kNewSegment));
  EXPECT_EQ(2, m_chain.filter->GetStats().framesIn);

  // A stop clears it: the script plays again.
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Stop()));
  ASSERT_TRUE(m_chain.RunScript(4));
  EXPECT_TRUE(m_chain.sink->WaitFor(
      [](const std::vector<SinkSample>&, const std::vector<SinkEvent>& events) {
        size_t n = 0;
        for (const SinkEvent& e : events) n += e.kind == SinkEvent::Kind::kEndOfStream;
        return n == 2;
      },
      5000));
  EXPECT_EQ(4u, m_chain.sink->SampleCount());
  EXPECT_EQ(4, m_chain.filter->GetStats().framesIn);
}

TEST_F(PacingTest, AfterEndOfStreamSamplesAreIgnoredAlsoAcrossAFlush) {
  ASSERT_TRUE(Run({Frame(0), Frame(2 * kD), EndOfStream(), Flush(), NewSegment(0, kMax), Frame(4 * kD),
                   Frame(6 * kD), Frame(8 * kD)},
                  0));
  for (const SourceResult& r : Results()) EXPECT_EQ(S_OK, r.hr) << "step " << r.step;
  // The flush may discard what was still queued; nothing after the end goes out.
  const LiveVideoProcessorStats stats = m_chain.filter->GetStats();
  EXPECT_EQ(2, stats.framesIn);
  EXPECT_EQ(2, stats.framesOut);
  for (const SinkSample& s : m_chain.sink->Samples()) EXPECT_LT(s.start, 2 * kD);
}

TEST_F(PacingTest, ANewSegmentResetsTheGridAndTheHeldFrame) {
  ASSERT_TRUE(Run({Frame(0), Frame(2 * kD), NewSegment(0, kMax), Frame(10 * kD), Frame(12 * kD)}, 4));
  m_chain.ExpectOutputs({{0, kD, 0}, {kD, 2 * kD, 0}, {10 * kD, 11 * kD, 3}, {11 * kD, 12 * kD, 3}}, {0, 2});
  // The frame from 2d was dropped with the segment.
  EXPECT_EQ(1, m_chain.filter->GetStats().replaced);
}

TEST_F(PacingTest, AFlushLeavesTheGridAndTheHeldFrame) {
  ASSERT_TRUE(Run({Frame(0), Flush(), Frame(2 * kD)}, 2));
  m_chain.ExpectOutputs({{0, kD, 0}, {kD, 2 * kD, 0}});
  const std::vector<SinkEvent> events = m_chain.sink->Events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(SinkEvent::Kind::kBeginFlush, events[0].kind);
  EXPECT_EQ(SinkEvent::Kind::kEndFlush, events[1].kind);
}

TEST_F(PacingTest, TimeGoingBackBelowTheGridOnlyReplacesTheHeldFrame) {
  ASSERT_TRUE(Run({Frame(10 * kD), Frame(5 * kD), Frame(3 * kD), Frame(12 * kD)}, 2));
  m_chain.ExpectOutputs({{10 * kD, 11 * kD, 2}, {11 * kD, 12 * kD, 2}});
}

TEST_F(PacingTest, AForwardJumpRepeatsTheHeldFrameOnEveryGridPointWithoutCap) {
  constexpr int kJump = 100;
  ASSERT_TRUE(Run({Frame(0), Frame(kJump * kD)}, kJump));
  std::vector<ExpectedOutput> expected;
  for (int i = 0; i < kJump; ++i) expected.push_back({i * kD, (i + 1) * kD, 0});
  m_chain.ExpectOutputs(expected);
}

TEST_F(PacingTest, SamplesBeforeTimeZeroArePrerollUpToTheirStop) {
  ASSERT_TRUE(Run({Frame(-4 * kD), Frame(-2 * kD), Frame(0)}, 4));
  m_chain.ExpectOutputs({{-4 * kD, -3 * kD, 0}, {-3 * kD, -2 * kD, 0}, {-2 * kD, -kD, 1}, {-kD, 0, 1}});
  EXPECT_FALSE(m_chain.sink->Samples()[3].preroll);
}

TEST_F(PacingTest, AnEmptySampleLeavesNothingHeldAndTheGridInPlace) {
  ASSERT_TRUE(Run({Frame(0), ShortFrame(kD, 0), Frame(5 * kD), Frame(6 * kD)}, 6));
  // The empty sample passes the grid point 0 with the first frame, then holds nothing: the frame
  // from 5d is only stored, and the one from 6d brings a burst of it up to 6d.
  m_chain.ExpectOutputs({{0, kD, 0},
                         {kD, 2 * kD, 2},
                         {2 * kD, 3 * kD, 2},
                         {3 * kD, 4 * kD, 2},
                         {4 * kD, 5 * kD, 2},
                         {5 * kD, 6 * kD, 2}});
}

TEST_F(PacingTest, AFrameTooShortForItsTypeIsNeverDeliveredButTheGridMovesOn) {
  ASSERT_TRUE(Run({ShortFrame(0, 100), Frame(2 * kD), Frame(4 * kD)}, 2));
  // The grid points [0, d] and [d, 2d] stay empty; the first frame that goes out is flagged.
  m_chain.ExpectOutputs({{2 * kD, 3 * kD, 1}, {3 * kD, 4 * kD, 1}});
  EXPECT_EQ(2, m_chain.filter->GetStats().skipped);
  EXPECT_EQ(2, m_chain.filter->GetStats().framesOut);
}

TEST_F(PacingTest, TheGridStopsAtTheEndOfTheTimeRange) {
  ASSERT_TRUE(Run({At(kMax - 3 * kD), AtTheEnd(), AtTheEnd(), EndOfStream()}, 3));
  ASSERT_TRUE(m_chain.sink->WaitForEndOfStream(5000));
  m_chain.ExpectOutputs({{kMax - 3 * kD, kMax - 2 * kD, 0}, {kMax - 2 * kD, kMax - kD, 0}, {kMax - kD, kMax, 0}});
}

TEST_F(PacingTest, TheGridStartsAtTheBeginningOfTheTimeRange) {
  ASSERT_TRUE(Run({At(kMin), At(kMin + 2 * kD)}, 2));
  m_chain.ExpectOutputs({{kMin, kMin + kD, 0}, {kMin + kD, kMin + 2 * kD, 0}});
}

TEST_F(PacingTest, ABurstFromABogusJumpEndsWithTheStop) {
  SourceConfig config;
  config.type = m_in;
  config.image = m_image;
  config.script = {At(0), AtTheEnd()};
  ASSERT_TRUE(m_chain.Build(config, m_out));
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Run()));
  ASSERT_TRUE(m_chain.sink->WaitForSamples(50, 5000));
  EXPECT_TRUE(SUCCEEDED(m_chain.graph.Stop()));
  ASSERT_TRUE(m_chain.source->WaitForScript(5000));
  for (const SourceResult& r : Results()) EXPECT_EQ(S_OK, r.hr) << "step " << r.step;
  const std::vector<SinkSample> samples = m_chain.sink->Samples();
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * kD, samples[i].start);
}

TEST_F(PacingTest, ASampleWithoutTimeAbortsTheStream) {
  ASSERT_TRUE(Run({Frame(0), UntimedFrame(), Frame(2 * kD), Frame(4 * kD)}, 0));
  ASSERT_TRUE(m_chain.sink->WaitForEndOfStream(5000));
  const std::vector<SourceResult> results = Results();
  ASSERT_EQ(4u, results.size());
  EXPECT_EQ(S_OK, results[0].hr);
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, results[1].hr);
  // The input pin refuses everything after it until it is made inactive.
  EXPECT_EQ(VFW_E_RUNTIME_ERROR, results[2].hr);
  EXPECT_EQ(VFW_E_RUNTIME_ERROR, results[3].hr);
  GraphEvent event = {};
  ASSERT_TRUE(m_chain.graph.WaitForEvent(EC_ERRORABORT, &event, 5000));
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, static_cast<HRESULT>(event.param1));
  EXPECT_EQ(0u, m_chain.sink->SampleCount());
  EXPECT_EQ(1u, SinkEvents(SinkEvent::Kind::kEndOfStream));
}

// Downstream refuses what the queue hands it. The refusal comes back from a later Deliver in the
// pacing loop: upstream still hears S_OK, the grid moves on, and from then on no frame is stored
// (the held one stays) and nothing reaches downstream, until a stop makes a new queue.
TEST_F(PacingTest, ADeliveryFailureStaysInTheFilterUntilTheNextStop) {
  SourceConfig config;
  config.type = m_in;
  config.image = m_image;
  ASSERT_TRUE(m_chain.Build(config, m_out));
  m_chain.sink->FailReceive(E_FAIL);
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Run()));
  IMemInputPin* pInput = QueryAs<IMemInputPin>(m_chain.FilterInput(), IID_IMemInputPin);
  ASSERT_NE(nullptr, pInput);
  // One frame of the source's type at t, by hand: the test decides when the next one comes.
  auto send = [&](size_t step, REFERENCE_TIME t) {
    IMediaSample* pSample = nullptr;
    HRESULT hr = m_chain.source->Allocator()->GetBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    const std::vector<BYTE> payload = PayloadFor(step, m_image.Bytes());
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    std::copy(payload.begin(), payload.end(), pData);
    pSample->SetActualDataLength(static_cast<LONG>(payload.size()));
    REFERENCE_TIME tStop = t + kD;
    pSample->SetTime(&t, &tStop);
    hr = pInput->Receive(pSample);
    pSample->Release();
    return hr;
  };
  ASSERT_EQ(S_OK, send(0, 0));
  // Each frame passes one grid point. Once the refusal is back, a frame is no longer stored.
  size_t step = 1;
  for (; step < 400 && m_chain.filter->GetStats().framesIn == static_cast<LONGLONG>(step); ++step) {
    if (step > 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(S_OK, send(step, static_cast<REFERENCE_TIME>(step) * kD)) << "step " << step;
  }
  const LiveVideoProcessorStats atFailure = m_chain.filter->GetStats();
  ASSERT_EQ(static_cast<LONGLONG>(step) - 1, atFailure.framesIn) << "downstream's refusal never came back";
  for (size_t more = 0; more < 3; ++more, ++step) {
    EXPECT_EQ(S_OK, send(step, static_cast<REFERENCE_TIME>(step) * kD));
  }
  EXPECT_EQ(atFailure.framesIn, m_chain.filter->GetStats().framesIn);
  EXPECT_EQ(atFailure.framesOut, m_chain.filter->GetStats().framesOut);
  EXPECT_EQ(0u, m_chain.sink->SampleCount());
  GraphEvent event = {};
  EXPECT_FALSE(m_chain.graph.WaitForEvent(EC_ERRORABORT, &event, 0));
  // A new run has a new queue: what downstream takes now arrives.
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Stop()));
  m_chain.sink->FailReceive(S_OK);
  ASSERT_TRUE(SUCCEEDED(m_chain.graph.Run()));
  ASSERT_EQ(S_OK, send(0, 0));
  ASSERT_EQ(S_OK, send(1, 2 * kD));
  EXPECT_TRUE(m_chain.sink->WaitForSamples(2, 5000));
  pInput->Release();
}

class FrameDurationTest : public ::testing::TestWithParam<std::pair<REFERENCE_TIME, REFERENCE_TIME>> {};

TEST_P(FrameDurationTest, ComesFromTheOutputTypeWhenStreamingStarts) {
  FilterChain chain;
  SourceConfig config;
  config.type = MakeVideoType(FMT_YUY2, 64, 48);
  config.image = {FMT_YUY2, 64, 48};
  ASSERT_TRUE(chain.Build(config, WithFrameDuration(MakeVideoType(FMT_I420, 64, 48), GetParam().first)));
  ASSERT_TRUE(SUCCEEDED(chain.graph.Pause()));
  EXPECT_EQ(GetParam().second, chain.filter->FrameDuration());
}

INSTANTIATE_TEST_SUITE_P(Durations, FrameDurationTest,
                         ::testing::Values(std::make_pair(REFERENCE_TIME{400000}, REFERENCE_TIME{400000}),
                                           std::make_pair(REFERENCE_TIME{1}, REFERENCE_TIME{1}),
                                           std::make_pair(REFERENCE_TIME{0}, kDefaultOutputFrameDuration),
                                           std::make_pair(REFERENCE_TIME{-5}, kDefaultOutputFrameDuration)),
                         [](const ::testing::TestParamInfo<std::pair<REFERENCE_TIME, REFERENCE_TIME>>& info) {
                           return info.param.first < 0 ? std::string("Negative")
                                                       : "Given" + std::to_string(info.param.first);
                         });

// The VIDEOINFOHEADER of type in an XGRY video info block (the header, then the zero extension
// up to where its table would start), which the converter takes for any subtype.
CMediaType InXgryBlock(const CMediaType& type) {
  std::vector<BYTE> block(offsetof(XGRYVIDEOINFO, table));
  std::memcpy(block.data(), type.Format(), sizeof(VIDEOINFOHEADER));
  return MakeRawType(type.subtype, FORMAT_XGRYVideoInfo, block);
}

// Every header kind the converter takes as an output paces at its own AvgTimePerFrame.
struct HeaderDurationCase {
  const char* name;
  CMediaType (*make)();
  REFERENCE_TIME expected;
};

const HeaderDurationCase kHeaderDurationCases[] = {
    {"VideoInfo2", [] { return WithFrameDuration(MakeVideoType(FMT_I420, 64, 48, FORMAT_VideoInfo2), 250000); },
     250000},
    {"Mpeg2Video", [] { return WithFrameDuration(MakeVideoType(FMT_I420, 64, 48, FORMAT_MPEG2Video), 200000); },
     200000},
    {"XgryVideoInfo", [] { return WithFrameDuration(InXgryBlock(MakeVideoType(FMT_I420, 64, 48)), 500000); },
     500000},
    {"XgryVideoInfoResized", [] { return WithFrameDuration(InXgryBlock(MakeVideoType(FMT_RGB24, 96, 72)), 300000); },
     300000},
};

class HeaderDurationTest : public ::testing::TestWithParam<HeaderDurationCase> {};

TEST_P(HeaderDurationTest, ComesFromEveryHeaderTheConverterTakes) {
  const CMediaType out = GetParam().make();
  FilterChain chain;
  SourceConfig config;
  config.type = MakeVideoType(FMT_YUY2, 64, 48);
  config.image = {FMT_YUY2, 64, 48};
  ASSERT_TRUE(chain.Build(config, out, SinkAccept::kProposedOnly));
  ASSERT_TRUE(chain.sink->ConnectionType() == out);
  ASSERT_TRUE(SUCCEEDED(chain.graph.Pause()));
  EXPECT_EQ(GetParam().expected, chain.filter->FrameDuration());
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderDurationTest, ::testing::ValuesIn(kHeaderDurationCases),
                         [](const ::testing::TestParamInfo<HeaderDurationCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- types attached to samples -----------------------------------------------------------------

TEST_F(PacingTest, AnAttachedTypeEqualToTheInputTypeChangesNothing) {
  // The same picture, walked from the other end and with another time per frame: the converter
  // treats it as the same type.
  CMediaType same = WithFrameDuration(MakeVideoType(FMT_YUY2, 64, -48), 333334);
  ASSERT_TRUE(Run({Frame(0), Frame(2 * kD), FrameWithType(4 * kD, same, m_image), Frame(6 * kD)}, 6));
  m_chain.ExpectOutputs({{0, kD, 0},
                         {kD, 2 * kD, 0},
                         {2 * kD, 3 * kD, 1},
                         {3 * kD, 4 * kD, 1},
                         {4 * kD, 5 * kD, 2},
                         {5 * kD, 6 * kD, 2}});
  EXPECT_EQ(0, m_chain.filter->GetStats().formatChanges);
  // Nothing was stored: the converter's input type is still the connection's, byte for byte.
  EXPECT_TRUE(m_chain.filter->InputType() == m_in);
  EXPECT_TRUE(m_chain.filter->InputPin()->CurrentMediaType() == m_in);
}

TEST_F(PacingTest, AnAttachedTypeOfAnotherFormatRebuildsTheConverterForLaterFrames) {
  const CMediaType rgb = MakeVideoType(FMT_RGB32, 80, 60);
  const ImageSpec rgbImage = {FMT_RGB32, 80, 60};
  ASSERT_TRUE(Run({Frame(0), Frame(2 * kD), FrameWithType(4 * kD, rgb, rgbImage), Frame(6 * kD)}, 6));
  // The frame held when the new type came still goes out as the old type.
  m_chain.ExpectOutputs({{0, kD, 0},
                         {kD, 2 * kD, 0},
                         {2 * kD, 3 * kD, 1},
                         {3 * kD, 4 * kD, 1},
                         {4 * kD, 5 * kD, 2, &rgb, rgbImage},
                         {5 * kD, 6 * kD, 2, &rgb, rgbImage}});
  EXPECT_EQ(1, m_chain.filter->GetStats().formatChanges);
  EXPECT_TRUE(m_chain.filter->InputPin()->CurrentMediaType() == rgb);
  EXPECT_TRUE(m_chain.filter->OutputPin()->CurrentMediaType() == m_out);
}

TEST_F(PacingTest, AnAttachedTypeThePinRefusesAbortsTheStreamWithoutEndOfStream) {
  const CMediaType refused = MakeVideoType(FMT_RGB565, 64, 48);
  ASSERT_TRUE(Run({Frame(0), FrameWithType(2 * kD, refused, {FMT_RGB565, 64, 48}), Frame(4 * kD)}, 0));
  GraphEvent event = {};
  ASSERT_TRUE(m_chain.graph.WaitForEvent(EC_ERRORABORT, &event, 5000));
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, static_cast<HRESULT>(event.param1));
  const std::vector<SourceResult> results = Results();
  ASSERT_EQ(3u, results.size());
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, results[1].hr);
  EXPECT_EQ(VFW_E_RUNTIME_ERROR, results[2].hr);
  EXPECT_EQ(0u, m_chain.sink->SampleCount());
  EXPECT_EQ(0u, SinkEvents(SinkEvent::Kind::kEndOfStream));
  EXPECT_TRUE(m_chain.filter->InputPin()->CurrentMediaType() == m_in);
}

// A downstream allocator that attaches a type to the n-th buffer it hands out.
class CTypeAttachingAllocator : public CMemAllocator {
 public:
  CTypeAttachingAllocator(const CMediaType& type, LONG at, HRESULT* phr)
      : CMemAllocator(NAME("Type-attaching allocator"), nullptr, phr), m_Type(type), m_nAt(at) {}
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd, DWORD dwFlags) override {
    HRESULT hr = CMemAllocator::GetBuffer(ppBuffer, pStart, pEnd, dwFlags);
    if (SUCCEEDED(hr) && m_nGiven++ == m_nAt) (*ppBuffer)->SetMediaType(&m_Type);
    return hr;
  }

 private:
  CMediaType m_Type;
  LONG m_nAt;
  LONG m_nGiven = 0;
};

class OutputTypeTest : public PacingTest {
 protected:
  // The sink's allocator attaches type to the second output buffer.
  bool RunWithAttachedType(const CMediaType& type, size_t outputs = 4) {
    return RunWithAttachedType(type, m_in, m_image, m_out, outputs);
  }
  bool RunWithAttachedType(const CMediaType& type, const CMediaType& in, const ImageSpec& image,
                           const CMediaType& out, size_t outputs) {
    SourceConfig config;
    config.type = in;
    config.image = image;
    config.script = {Frame(0), Frame(2 * kD), Frame(4 * kD)};
    if (!m_chain.AddFilters(out) || !m_chain.AddSource(config)) return false;
    HRESULT hr = S_OK;
    m_pAllocator = new CTypeAttachingAllocator(type, 1, &hr);
    m_pAllocator->NonDelegatingAddRef();
    m_chain.sink->SetAllocator(m_pAllocator);
    EXPECT_EQ(S_OK, m_chain.ConnectInput());
    EXPECT_EQ(S_OK, m_chain.ConnectOutput());
    return !HasFailure() && m_chain.RunScript(outputs);
  }
  void TearDown() override {
    m_chain.graph.Release();
    if (m_pAllocator != nullptr) m_pAllocator->NonDelegatingRelease();
  }

  CTypeAttachingAllocator* m_pAllocator = nullptr;
};

TEST_F(OutputTypeTest, ATypeTheConverterTakesIsUsedForTheFrameThatCarriesItAndAfter) {
  const CMediaType small = WithFrameDuration(MakeVideoType(FMT_I420, 32, 24), kD);
  ASSERT_TRUE(RunWithAttachedType(small));
  const std::vector<SinkSample> samples = m_chain.sink->Samples();
  ASSERT_EQ(4u, samples.size());
  const std::vector<BYTE> frame0 = PayloadFor(0, m_image.Bytes()), frame1 = PayloadFor(1, m_image.Bytes());
  EXPECT_TRUE(samples[0].bytes == ConvertDirect(m_in, m_out, frame0));
  EXPECT_TRUE(samples[1].bytes == ConvertDirect(m_in, small, frame0));
  EXPECT_TRUE(samples[2].bytes == ConvertDirect(m_in, small, frame1));
  EXPECT_TRUE(samples[3].bytes == ConvertDirect(m_in, small, frame1));
  EXPECT_EQ(static_cast<size_t>(32 * 24 * 3 / 2), samples[3].bytes.size());
  EXPECT_TRUE(m_chain.filter->OutputPin()->CurrentMediaType() == small);
  EXPECT_TRUE(m_chain.filter->OutputType() == small);
}

struct RefusedOutputCase {
  const char* name;
  CMediaType (*make)(const CMediaType& out);
};

const RefusedOutputCase kRefusedOutputCases[] = {
    {"TargetNotAtOrigin",
     [](const CMediaType& out) {
       CMediaType bad = out;
       reinterpret_cast<VIDEOINFOHEADER*>(bad.Format())->rcTarget = {4, 4, 68, 52};
       return bad;
     }},
    // A renderer would read colour masks from beyond the block.
    {"BitfieldsWithoutRoomForTheMasks",
     [](const CMediaType& out) {
       const BITMAPINFOHEADER& bmi = reinterpret_cast<const VIDEOINFOHEADER*>(out.Format())->bmiHeader;
       return WithFrameDuration(MakeVideoType(FMT_RGB565, bmi.biWidth, bmi.biHeight), kD);
     }},
};

class RefusedOutputTypeTest : public OutputTypeTest, public ::testing::WithParamInterface<RefusedOutputCase> {};

TEST_P(RefusedOutputTypeTest, ATypeTheConverterRefusesIsIgnoredSilently) {
  ASSERT_TRUE(RunWithAttachedType(GetParam().make(m_out)));
  m_chain.ExpectOutputs({{0, kD, 0}, {kD, 2 * kD, 0}, {2 * kD, 3 * kD, 1}, {3 * kD, 4 * kD, 1}});
  EXPECT_TRUE(m_chain.filter->OutputPin()->CurrentMediaType() == m_out);
  EXPECT_TRUE(m_chain.filter->OutputType() == m_out);
}

INSTANTIATE_TEST_SUITE_P(Types, RefusedOutputTypeTest, ::testing::ValuesIn(kRefusedOutputCases),
                         [](const ::testing::TestParamInfo<RefusedOutputCase>& info) {
                           return std::string(info.param.name);
                         });

// A type the converter stores (both sides valid) but cannot build a chain for: the picture is too
// small for a stage's pixel group. The next grid point's CreateAndInitConverter fails, and that
// failure takes the streaming error path.
TEST_F(OutputTypeTest, ATypeWhoseConverterCannotBeBuiltAbortsTheStream) {
  const CMediaType in = MakeVideoType(FMT_I420, 2, 2);
  const CMediaType out = WithFrameDuration(MakeVideoType(FMT_RGB32, 2, 2), kD);
  const CMediaType tiny = WithFrameDuration(MakeVideoType(FMT_RGB32, 1, 1), kD);
  ASSERT_EQ(S_FALSE, CMediaTypeConverter2::CanConvert(&in, &tiny));
  ASSERT_TRUE(RunWithAttachedType(tiny, in, {FMT_I420, 2, 2}, out, 1));
  ASSERT_TRUE(m_chain.sink->WaitForEndOfStream(5000));
  GraphEvent event = {};
  ASSERT_TRUE(m_chain.graph.WaitForEvent(EC_ERRORABORT, &event, 5000));
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, static_cast<HRESULT>(event.param1));
  const std::vector<SourceResult> results = Results();
  ASSERT_EQ(3u, results.size());
  EXPECT_EQ(S_OK, results[0].hr);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, results[1].hr);
  EXPECT_EQ(VFW_E_RUNTIME_ERROR, results[2].hr);
  // Only the grid point before the type went out, and no converter is left half-built.
  EXPECT_EQ(1u, m_chain.sink->SampleCount());
  EXPECT_EQ(nullptr, m_chain.filter->m_pConverter);
  EXPECT_EQ(1u, SinkEvents(SinkEvent::Kind::kEndOfStream));
}

}  // namespace
}  // namespace lvp_test
