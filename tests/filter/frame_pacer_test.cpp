// The pacing rule on its own: input times in, grid points out, no graph and no threads. Each
// input frame's payload is its index, so every output names the frame it carries.
#include "filter/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lvp_test {
namespace {

constexpr REFERENCE_TIME kD = 1000;  // the grid step of the tables
constexpr REFERENCE_TIME kH = kD / 2;
constexpr REFERENCE_TIME kMax = INT64_MAX;

struct Input {
  REFERENCE_TIME t;
  LONG length = 1;  // 0: an empty sample
};

struct Output {
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  int frame;  // index of the input frame held
  bool discontinuity;
  bool operator==(const Output& o) const {
    return start == o.start && stop == o.stop && frame == o.frame && discontinuity == o.discontinuity;
  }
};

std::ostream& operator<<(std::ostream& os, const Output& o) {
  return os << "{[" << o.start << ", " << o.stop << "] frame " << o.frame << (o.discontinuity ? " disc" : "") << "}";
}

// count consecutive grid points from start, all carrying frame; the first one flagged as given.
std::vector<Output> Points(REFERENCE_TIME start, int count, int frame, bool firstDiscontinuity = false) {
  std::vector<Output> points;
  for (int k = 0; k < count; ++k) {
    points.push_back(Output{start + k * kD, start + (k + 1) * kD, frame, firstDiscontinuity && k == 0});
  }
  return points;
}

std::vector<Output> Join(std::vector<std::vector<Output>> parts) {
  std::vector<Output> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The filter's loop with every grid point delivered: the times of each input, then its frame held.
std::vector<Output> Play(CFramePacer* pPacer, const std::vector<Input>& inputs) {
  std::vector<Output> outputs;
  for (size_t i = 0; i < inputs.size(); ++i) {
    pPacer->TakeInputTime(inputs[i].t);
    CFramePacer::GridPoint point;
    while (pPacer->NextGridPoint(inputs[i].t, &point)) {
      outputs.push_back(Output{point.start, point.stop, pPacer->HeldFrame()[0], point.discontinuity});
      pPacer->GridPointSent(true);
    }
    const std::vector<BYTE> frame(static_cast<size_t>(inputs[i].length), static_cast<BYTE>(i));
    EXPECT_EQ(S_OK, pPacer->HoldFrame(frame.data(), inputs[i].length));
  }
  return outputs;
}

struct PacingCase {
  std::string name;
  std::vector<Input> inputs;
  std::vector<Output> expected;
  // Counters afterwards.
  LONGLONG framesIn, repeated, replaced;
  int held;  // the frame held at the end (-1: none)
};

void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }

class FramePacerTableTest : public ::testing::TestWithParam<PacingCase> {};

TEST_P(FramePacerTableTest, FillsTheGridPointsWithTheFrameHeldThen) {
  const PacingCase& c = GetParam();
  CFramePacer pacer;
  pacer.Start(kD);
  EXPECT_EQ(c.expected, Play(&pacer, c.inputs));
  const LiveVideoProcessorStats stats = pacer.Stats();
  EXPECT_EQ(c.framesIn, stats.framesIn);
  EXPECT_EQ(static_cast<LONGLONG>(c.expected.size()), stats.framesOut);
  EXPECT_EQ(c.repeated, stats.repeated);
  EXPECT_EQ(c.replaced, stats.replaced);
  EXPECT_EQ(0, stats.skipped);
  if (c.held < 0) {
    EXPECT_EQ(0, pacer.HeldFrameLength());
  } else {
    ASSERT_EQ(1, pacer.HeldFrameLength());
    EXPECT_EQ(c.held, pacer.HeldFrame()[0]);
  }
}

const PacingCase kPacingCases[] = {
    {"FirstFrameOnlyFixesTheGrid", {{5 * kD}}, {}, 1, 0, 0, 0},
    // Every input frame goes out twice, with gap-free times.
    {"HalfTheOutputRate",
     {{0}, {2 * kD}, {4 * kD}},
     Join({Points(0, 1, 0, true), Points(kD, 1, 0), Points(2 * kD, 2, 1)}),
     3, 2, 0, 2},
    // A frame at d / 2 replaces the one from 0; the one at d passes grid point 0.
    {"TwiceTheOutputRate",
     {{0}, {kH}, {kD}, {kD + kH}, {2 * kD}},
     {{0, kD, 1, true}, {kD, 2 * kD, 3, false}},
     5, 0, 2, 4},
    {"ExactlyHalfAFrameIsStored", {{0}, {kH}}, {}, 2, 0, 1, 1},
    {"JustPastHalfAFrameFillsThePoint", {{0}, {kH}, {kH + 1}}, {{0, kD, 1, true}}, 3, 0, 1, 2},
    // Below the grid nothing goes out; frames are only replaced until time passes it again.
    {"TimeGoingBack",
     {{0}, {2 * kD}, {-5 * kD}, {0}, {3 * kD}},
     Join({Points(0, 2, 0, true), Points(2 * kD, 1, 3)}),
     5, 1, 2, 4},
    // A jump of ten frames repeats the held frame ten times in one input, with no cap.
    {"ForwardJump", {{0}, {10 * kD}}, Points(0, 10, 0, true), 2, 9, 0, 1},
    {"NegativeTimes", {{-3 * kD}, {-kD}}, Points(-3 * kD, 2, 0, true), 2, 1, 0, 1},
    // No grid point follows the last one whose stop fits in 64 bits.
    {"EndOfTheTimeRange",
     {{kMax - 5 * kH}, {kMax}, {kMax}},
     Points(kMax - 5 * kH, 2, 0, true),
     3, 1, 1, 2},
    // An empty sample leaves nothing held, so the next is stored whatever its time; the grid
    // stays, and a later input far ahead of it repeats that frame up to its own time.
    {"EmptySampleKeepsTheGrid",
     {{0}, {5 * kD, 0}, {20 * kD}, {21 * kD}},
     Join({Points(0, 5, 0, true), Points(5 * kD, 16, 2)}),
     3, 19, 0, 3},
};

INSTANTIATE_TEST_SUITE_P(Rule, FramePacerTableTest, ::testing::ValuesIn(kPacingCases),
                         [](const ::testing::TestParamInfo<PacingCase>& info) { return info.param.name; });

TEST(FramePacerTest, StartTakesTheStepOrTheDefault) {
  const struct {
    REFERENCE_TIME given, expected;
  } cases[] = {{kD, kD}, {1, 1}, {0, kDefaultOutputFrameDuration}, {-kD, kDefaultOutputFrameDuration}};
  for (const auto& c : cases) {
    CFramePacer pacer;
    pacer.Start(c.given);
    EXPECT_EQ(c.expected, pacer.FrameDuration()) << c.given;
  }
}

TEST(FramePacerTest, RestartDropsTheHeldFrameAndTakesTheNextInputAsOrigin) {
  CFramePacer pacer;
  pacer.Start(kD);
  EXPECT_EQ(Points(0, 2, 0, true), Play(&pacer, {{0}, {2 * kD}}));
  pacer.Restart();
  EXPECT_EQ(0, pacer.HeldFrameLength());
  EXPECT_EQ(kD, pacer.FrameDuration());
  // The new origin lies behind the old grid; its first output is a discontinuity again.
  EXPECT_EQ(Points(-7 * kD, 1, 0, true), Play(&pacer, {{-7 * kD}, {-6 * kD}}));
  // The frame held at the restart had not gone out.
  EXPECT_EQ(1, pacer.Stats().replaced);
}

TEST(FramePacerTest, StartDropsTheHeldFrameAndUnsetsTheGrid) {
  CFramePacer pacer;
  pacer.Start(kD);
  Play(&pacer, {{0}, {kD}});
  pacer.Start(2 * kD);
  EXPECT_EQ(0, pacer.HeldFrameLength());
  CFramePacer::GridPoint point;
  pacer.TakeInputTime(50 * kD);
  EXPECT_FALSE(pacer.NextGridPoint(kMax, &point)) << "nothing held";
  const BYTE frame = 7;
  ASSERT_EQ(S_OK, pacer.HoldFrame(&frame, 1));
  ASSERT_TRUE(pacer.NextGridPoint(51 * kD + 1, &point));
  EXPECT_EQ(50 * kD, point.start);
  EXPECT_EQ(52 * kD, point.stop);
  EXPECT_TRUE(point.discontinuity);
}

TEST(FramePacerTest, ASkippedPointMovesTheGridAndKeepsTheDiscontinuityPending) {
  CFramePacer pacer;
  pacer.Start(kD);
  const BYTE frame = 1;
  pacer.TakeInputTime(0);
  ASSERT_EQ(S_OK, pacer.HoldFrame(&frame, 1));
  CFramePacer::GridPoint point;
  ASSERT_TRUE(pacer.NextGridPoint(3 * kD, &point));
  pacer.GridPointSkipped();
  ASSERT_TRUE(pacer.NextGridPoint(3 * kD, &point));
  EXPECT_EQ(kD, point.start);
  EXPECT_TRUE(point.discontinuity);
  // Sent but refused by the output pin: the grid moves on, the flag went out, nothing counts.
  pacer.GridPointSent(false);
  ASSERT_TRUE(pacer.NextGridPoint(3 * kD, &point));
  EXPECT_EQ(2 * kD, point.start);
  EXPECT_FALSE(point.discontinuity);
  pacer.GridPointSent(true);
  EXPECT_FALSE(pacer.NextGridPoint(3 * kD, &point));
  const LiveVideoProcessorStats stats = pacer.Stats();
  EXPECT_EQ(1, stats.skipped);
  EXPECT_EQ(1, stats.framesOut);
  EXPECT_EQ(0, stats.repeated);
}

TEST(FramePacerTest, DroppingTheHeldFrameKeepsTheGridAndCountsAnUndeliveredFrame) {
  CFramePacer pacer;
  pacer.Start(kD);
  Play(&pacer, {{0}, {2 * kD}});
  pacer.DropHeldFrame();
  EXPECT_EQ(0, pacer.HeldFrameLength());
  EXPECT_EQ(1, pacer.Stats().replaced);
  // The next frame is only held; the one after it fills the grid from where it stood.
  EXPECT_EQ(Points(2 * kD, 10, 0), Play(&pacer, {{9 * kD}, {12 * kD}}));
}

TEST(FramePacerTest, CountsFormatChanges) {
  CFramePacer pacer;
  pacer.CountFormatChange();
  pacer.CountFormatChange();
  EXPECT_EQ(2, pacer.Stats().formatChanges);
  EXPECT_EQ(0, pacer.Stats().framesIn);
}

}  // namespace
}  // namespace lvp_test
