#include "tests/filter/filter_fixture.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "convert/video_format.h"

namespace lvp_test {

CMediaType WithFrameDuration(CMediaType type, REFERENCE_TIME duration) {
  if (type.Format() != nullptr && type.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
    reinterpret_cast<VIDEOINFOHEADER*>(type.Format())->AvgTimePerFrame = duration;
  }
  return type;
}

CLiveVideoProcessor* NewProcessor() {
  HRESULT hr = S_OK;
  CUnknown* pUnknown = CLiveVideoProcessor::CreateInstance(nullptr, &hr);
  if (pUnknown == nullptr) return nullptr;
  pUnknown->NonDelegatingAddRef();
  return static_cast<CLiveVideoProcessor*>(pUnknown);
}

std::vector<BYTE> ConvertDirect(const CMediaType& in, const CMediaType& out, const std::vector<BYTE>& src) {
  HRESULT hr = S_OK;
  CMediaTypeConverter converter(&in, &out, &hr);
  std::vector<BYTE> dst(GetMediaTypeSize(&out));
  if (FAILED(hr)) return {};
  hr = converter.Convert(src.data(), static_cast<LONG>(src.size()), dst.data(), static_cast<LONG>(dst.size()));
  if (FAILED(hr)) return {};
  return dst;
}

FilterChain::FilterChain() = default;

FilterChain::~FilterChain() {
  graph.Release();
  if (source != nullptr) source->Release();
  if (filter != nullptr) filter->Release();
  if (sink != nullptr) sink->Release();
}

bool FilterChain::AddFilters(const CMediaType& sinkType, SinkAccept accept) {
  EXPECT_EQ(S_OK, apartment.Result());
  EXPECT_EQ(S_OK, graph.Created());
  if (FAILED(graph.Created())) return false;
  filter = NewProcessor();
  sink = CTestSink::Create(sinkType, accept);
  EXPECT_NE(nullptr, filter);
  if (filter == nullptr) return false;
  EXPECT_EQ(S_OK, graph.Add(filter, OLESTR("Live processor")));
  EXPECT_EQ(S_OK, graph.Add(sink, OLESTR("Sink")));
  return !::testing::Test::HasFailure();
}

bool FilterChain::AddSource(const SourceConfig& config) {
  sourceConfig = config;
  source = CTestPushSource::Create(config);
  EXPECT_EQ(S_OK, graph.Add(source, OLESTR("Source")));
  return !::testing::Test::HasFailure();
}

HRESULT FilterChain::ConnectInput() { return graph.ConnectDirect(source->OutputPin(), FilterInput()); }

HRESULT FilterChain::ConnectOutput() { return graph.ConnectDirect(FilterOutput(), sink->InputPin()); }

bool FilterChain::Build(const SourceConfig& config, const CMediaType& sinkType, SinkAccept accept) {
  if (!AddFilters(sinkType, accept) || !AddSource(config)) return false;
  EXPECT_EQ(S_OK, ConnectInput());
  EXPECT_EQ(S_OK, ConnectOutput());
  return !::testing::Test::HasFailure();
}

bool FilterChain::RunScript(size_t count, DWORD timeoutMs) {
  EXPECT_TRUE(SUCCEEDED(graph.Run()));
  const bool bScript = source->WaitForScript(timeoutMs);
  EXPECT_TRUE(bScript) << "the source's script did not end";
  const bool bSamples = sink->WaitForSamples(count, timeoutMs);
  EXPECT_TRUE(bSamples) << "only " << sink->SampleCount() << " of " << count << " samples arrived";
  return bScript && bSamples;
}

std::vector<BYTE> FilterChain::Expected(const ExpectedOutput& output) {
  const CMediaType& in = output.inType != nullptr ? *output.inType : sourceConfig.type;
  const ImageSpec& image = output.inType != nullptr ? output.image : sourceConfig.image;
  return ConvertDirect(in, sink->ConnectionType(), PayloadFor(output.step, image.Bytes()));
}

void FilterChain::ExpectOutputs(const std::vector<ExpectedOutput>& expected, const std::vector<size_t>& discontinuities) {
  const std::vector<SinkSample> samples = sink->Samples();
  ASSERT_EQ(expected.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "output " << i);
    const SinkSample& s = samples[i];
    EXPECT_EQ(S_OK, s.timeResult);
    EXPECT_EQ(expected[i].start, s.start);
    EXPECT_EQ(expected[i].stop, s.stop);
    EXPECT_TRUE(s.sync);
    EXPECT_EQ(std::find(discontinuities.begin(), discontinuities.end(), i) != discontinuities.end(), s.discontinuity);
    EXPECT_EQ(s.stop < 0, s.preroll);
    const std::vector<BYTE> bytes = Expected(expected[i]);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == s.bytes) << "the bytes are not those of step " << expected[i].step;
  }
}

}  // namespace lvp_test
