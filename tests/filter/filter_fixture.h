// The live video processor in the test graph: a push source playing a script, the filter, and a
// sink that records what comes out; and helpers that say what should come out.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <vector>

#include "filter/live_video_processor.h"
#include "tests/support/media_type_builders.h"
#include "tests/support/test_filters.h"
#include "tests/support/test_graph.h"

namespace lvp_test {

// The output frame duration of most tests and its half-frame tolerance.
constexpr REFERENCE_TIME kD = 400000;
constexpr REFERENCE_TIME kH = kD / 2;

// An output configuration of these parts (the rest at their defaults).
inline LiveVideoOutputConfig OutputConfig(VideoFormatId format, LONG width, LONG height, LONG num = 0, LONG den = 0,
                                          bool videoInfo2 = false) {
  LiveVideoOutputConfig c;
  c.format = format;
  c.width = width;
  c.height = height;
  c.rateNum = num;
  c.rateDen = den;
  c.videoInfo2 = videoInfo2;
  return c;
}

// type with AvgTimePerFrame set in its video header.
CMediaType WithFrameDuration(CMediaType type, REFERENCE_TIME duration);
// A new filter with one reference (Release when done).
CLiveVideoProcessor* NewProcessor();
// What the filter's converter makes of src: the converter run directly on the pair.
std::vector<BYTE> ConvertDirect(const CMediaType& in, const CMediaType& out, const std::vector<BYTE>& src);

// One expected output sample: its grid interval and the script step whose frame it carries.
// The frame is of the source's configured type unless inType is given.
struct ExpectedOutput {
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  size_t step;
  const CMediaType* inType = nullptr;
  ImageSpec image = {};
};

class FilterChain {
 public:
  FilterChain();
  ~FilterChain();
  FilterChain(const FilterChain&) = delete;
  FilterChain& operator=(const FilterChain&) = delete;

  // Source with this configuration, the filter, and a sink proposing sinkType; all in the graph
  // and connected. Every step is checked with gtest assertions; false when one failed.
  bool Build(const SourceConfig& config, const CMediaType& sinkType, SinkAccept accept = SinkAccept::kAnyVideo);
  // Only the filter and the sink, in the graph (for tests that connect by hand).
  bool AddFilters(const CMediaType& sinkType, SinkAccept accept = SinkAccept::kAnyVideo);
  bool AddSource(const SourceConfig& config);
  HRESULT ConnectInput();
  HRESULT ConnectOutput();

  // Runs the graph and waits for the script to end and count samples to arrive.
  bool RunScript(size_t count, DWORD timeoutMs = 10000);

  // The sink's samples equal expected: times, flags (sync always, discontinuity exactly on the
  // outputs listed, preroll exactly when the stop time is negative), and the bytes of the step's
  // frame converted.
  void ExpectOutputs(const std::vector<ExpectedOutput>& expected, const std::vector<size_t>& discontinuities = {0});

  IPin* FilterInput() { return filter->InputPin(); }
  IPin* FilterOutput() { return filter->OutputPin(); }
  // The output bytes of the step's frame of the given input (the configured one by default).
  std::vector<BYTE> Expected(const ExpectedOutput& output);

  ComApartment apartment;
  TestGraph graph;
  SourceConfig sourceConfig;
  CTestPushSource* source = nullptr;
  CLiveVideoProcessor* filter = nullptr;
  CTestSink* sink = nullptr;
};

}  // namespace lvp_test
