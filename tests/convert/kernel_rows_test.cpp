// Every row of the conversion table on random images of awkward geometry: sources allocated to
// their exact size (so that an over-read is caught by the address sanitizer), destinations in
// guarded buffers, each conversion run twice with one parameter block to check that the result
// is deterministic and that tables a kernel keeps in the block are reused correctly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/conversion_table.h"
#include "convert/cpu_features.h"
#include "convert/video_format.h"
#include "tests/support/format_layout.h"
#include "tests/support/guarded_buffer.h"

namespace {

using lvp_test::FrameBytes;
using lvp_test::GuardedBuffer;

// The processor features a run is restricted to. A variant with SIMD features is compared byte
// for byte with the scalar bodies at the same processor level (the level chooses between two
// defined YUV-to-RGB24 formulas, so it stays fixed within a comparison).
struct CpuVariant {
  const char* name;
  uint32_t featureMask;
  int processorLevel;
};
// Masks only restrict what the processor has, so a variant it lacks runs its best subset.
const CpuVariant kCpuVariants[] = {
    {"Scalar", 0, 0},
    {"ScalarLevel5", 0, 5},
    {"SSE2", kCpuHasSSE2, 5},
    {"SSSE3", kCpuHasSSE2 | kCpuHasSSSE3, 5},
    {"AVX2", kCpuHasSSE2 | kCpuHasSSSE3 | kCpuHasAVX2, 5},
    {"AVX512", kCpuHasSSE2 | kCpuHasSSSE3 | kCpuHasAVX2 | kCpuHasAVX512, 5},
};

void PrintTo(const CpuVariant& v, std::ostream* os) { *os << v.name; }

struct Geometry {
  LONG width, height;
};
const Geometry kGeometries[] = {{1, 1}, {2, 2}, {3, 3}, {6, 2}, {17, 5}, {33, 7}, {17, 2}, {24, 4}};

// How the two images lie in memory.
struct Layout {
  const char* name;
  LONG stridePadding;  // bytes added to the minimum stride
  LONG extraRows;      // buffer rows beyond the image height
  bool srcBottomUp, dstBottomUp;  // applied to non-planar sides only
};
const Layout kLayouts[] = {
    {"tight", 0, 0, false, false},
    {"padded", 8, 0, false, false},
    {"bottom-up", 4, 0, true, true},
    {"source bottom-up", 0, 0, true, false},
    {"extra rows", 8, 4, false, false},
};

// The parameter blocks a source format is converted with, as a conversion stage would hold them.
enum class ParamSetup { kNone, kPalette, kXgryWindow, kXgryTable };

std::vector<ParamSetup> SetupsFor(VideoFormatId src) {
  switch (src) {
    case FMT_Palette8:
    case FMT_Palette4:
    case FMT_Palette1:
      return {ParamSetup::kNone, ParamSetup::kPalette};
    case FMT_XGRY12:
    case FMT_XGRY16:
      return {ParamSetup::kNone, ParamSetup::kXgryWindow, ParamSetup::kXgryTable};
    default:
      return {ParamSetup::kNone};
  }
}

void Prepare(CKernelParams* params, ParamSetup setup, uint32_t seed) {
  if (setup == ParamSetup::kPalette) {
    params->data = malloc(256 * sizeof(RGBQUAD));
    lvp_test::FillRandom(static_cast<uint8_t*>(params->data), 256 * sizeof(RGBQUAD), seed);
    params->kind = KPK_Palette;
  } else if (setup == ParamSetup::kXgryWindow || setup == ParamSetup::kXgryTable) {
    XgryInfoPair* pair = static_cast<XgryInfoPair*>(malloc(sizeof(XgryInfoPair)));
    XGRYVIDEOINFO* info = static_cast<XGRYVIDEOINFO*>(calloc(1, sizeof(XGRYVIDEOINFO)));
    info->bmiHeader.biSize = kXgryHeaderSize;
    info->lowBit = 3;
    info->highBit = 10;
    info->extFlags = kXgryExtFlagBitRangeValid;
    if (setup == ParamSetup::kXgryTable) {
      info->bmiHeader.biClrUsed = kXgryTableEntries;
      lvp_test::FillRandom(reinterpret_cast<uint8_t*>(info->table), sizeof(info->table), seed);
    }
    pair->input = reinterpret_cast<BYTE*>(info);
    pair->output = nullptr;
    params->kind = KPK_GrayInfo;
    params->data = pair;
  }
}

// One side of a conversion: its buffer, the pointer at the top row and the stride.
struct Side {
  VideoFormatId id;
  LONG stride, rows;
  bool bottomUp;
  size_t Bytes() const { return FrameBytes(id, stride, rows); }
  LONG SignedStride() const { return bottomUp ? -stride : stride; }
  size_t TopOffset(LONG height) const { return bottomUp ? static_cast<size_t>(height - 1) * stride : 0; }
};

Side MakeSide(VideoFormatId id, LONG width, LONG height, const Layout& layout, bool bottomUp) {
  const bool planar = IsPlanar(id);
  Side side{id, lvp_test::MinimumStride(id, width) + layout.stridePadding, height + layout.extraRows,
            bottomUp && !planar};
  return side;
}

// Heights of 4:2:0 images are even and those of YVU9 a multiple of four: the system allocates
// and accepts no others.
LONG HeightFor(VideoFormatId src, VideoFormatId dst, LONG height) {
  const LONG align = (src == FMT_YVU9 || dst == FMT_YVU9) ? 4 : (IsPlanar(src) || IsPlanar(dst)) ? 2 : 1;
  return (height + align - 1) / align * align;
}

struct RowRun {
  std::vector<uint8_t> bytes;
  HRESULT first, second;
};

class KernelRows : public testing::TestWithParam<std::tuple<VideoFormatId, CpuVariant>> {
 protected:
  void TearDown() override {
    SetCpuFeatureMaskForTesting(kCpuFeaturesAll);
    SetProcessorLevelForTesting(-1);
  }

  // Converts twice with one parameter block into a destination prefilled from `seed`.
  RowRun Convert(const ConversionRow& row, const std::vector<uint8_t>& src, const Side& s, const Side& d,
                 LONG width, LONG height, ParamSetup setup, uint32_t seed) {
    GuardedBuffer first(d.Bytes()), second(d.Bytes());
    lvp_test::FillRandom(first.data(), first.size(), seed + 1);
    memcpy(second.data(), first.data(), first.size());
    const std::vector<uint8_t> before(first.data(), first.data() + first.size());
    CKernelParams params;
    Prepare(&params, setup, seed + 2);
    const BYTE* srcTop = src.data() + s.TopOffset(height);
    RowRun run;
    run.first = row.kernel(srcTop, first.data() + d.TopOffset(height), width, height, s.SignedStride(), s.rows,
                           d.SignedStride(), d.rows, &params);
    run.second = row.kernel(srcTop, second.data() + d.TopOffset(height), width, height, s.SignedStride(), s.rows,
                            d.SignedStride(), d.rows, &params);
    ClearKernelParams(&params);
    EXPECT_TRUE(first.Intact()) << "wrote outside the destination";
    EXPECT_TRUE(second.Intact()) << "wrote outside the destination";
    run.bytes.assign(first.data(), first.data() + first.size());
    EXPECT_EQ(run.bytes, std::vector<uint8_t>(second.data(), second.data() + second.size()))
        << "a second run with the same parameter block differs";
    if (d.rows > height && !d.bottomUp) {
      // Buffer rows below the image (of the first plane) belong to nobody.
      const size_t imageEnd = static_cast<size_t>(d.stride) * height;
      const size_t planeEnd = static_cast<size_t>(d.stride) * d.rows;
      EXPECT_TRUE(std::equal(run.bytes.begin() + imageEnd, run.bytes.begin() + planeEnd, before.begin() + imageEnd))
          << "wrote rows beyond the image height";
    }
    return run;
  }
};

TEST_P(KernelRows, EveryRowOfTheSourceOnAwkwardGeometries) {
  const VideoFormatId srcId = std::get<0>(GetParam());
  const CpuVariant& variant = std::get<1>(GetParam());
  int rowsRun = 0;
  for (int r = 0; r < kConversionRowCount; ++r) {
    const ConversionRow& row = g_conversionTable[r];
    if (row.src != srcId) continue;
    ++rowsRun;
    SCOPED_TRACE(testing::Message() << "row " << r + 1 << ": " << GetFormatName(row.src) << " to " << GetFormatName(row.dst));
    ASSERT_NE(row.kernel, nullptr);
    // After the first failing geometry the row is left: one report per row is enough to read.
    const int failuresBefore = testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    auto rowFailed = [&] {
      return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > failuresBefore;
    };
    for (const Geometry& g : kGeometries) {
      if (rowFailed()) break;
      const LONG height = HeightFor(row.src, row.dst, g.height);
      for (const Layout& layout : kLayouts) {
        if (rowFailed()) break;
        for (ParamSetup setup : SetupsFor(row.src)) {
          SCOPED_TRACE(testing::Message() << g.width << " x " << height << ", " << layout.name << ", parameters "
                                          << static_cast<int>(setup));
          const Side s = MakeSide(row.src, g.width, height, layout, layout.srcBottomUp);
          const Side d = MakeSide(row.dst, g.width, height, layout, layout.dstBottomUp);
          const uint32_t seed = static_cast<uint32_t>(r * 7919 + g.width * 131 + height);
          std::vector<uint8_t> src(s.Bytes());  // exactly the frame: no slack to over-read into
          lvp_test::FillRandom(src.data(), src.size(), seed);
          const std::vector<uint8_t> original = src;

          SetCpuFeatureMaskForTesting(variant.featureMask);
          SetProcessorLevelForTesting(variant.processorLevel);
          const RowRun run = Convert(row, src, s, d, g.width, height, setup, seed);
          EXPECT_EQ(run.first, S_OK);
          EXPECT_EQ(run.second, S_OK);
          EXPECT_EQ(src, original) << "the source was modified";
          if (variant.featureMask != 0) {
            SetCpuFeatureMaskForTesting(0);
            const RowRun reference = Convert(row, src, s, d, g.width, height, setup, seed);
            EXPECT_EQ(run.bytes, reference.bytes) << "differs from the scalar reference";
          }
          if (rowFailed()) break;
        }
      }
    }
  }
  EXPECT_GT(rowsRun, 0);
}

std::vector<VideoFormatId> AllFormats() {
  std::vector<VideoFormatId> ids;
  for (int i = 0; i < kVideoFormatCount; ++i) ids.push_back(static_cast<VideoFormatId>(i));
  return ids;
}

INSTANTIATE_TEST_SUITE_P(Table, KernelRows, testing::Combine(testing::ValuesIn(AllFormats()),
                                                             testing::ValuesIn(kCpuVariants)),
                         [](const testing::TestParamInfo<KernelRows::ParamType>& info) {
                           return std::string(GetFormatName(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
