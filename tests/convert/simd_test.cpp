// The fast row bodies against the C bodies of their slots: every slot on random rows of widths
// 1 to 67 groups and a few large ones, byte for byte, for each instruction set this processor
// has; then the hot kernels on awkward frames with the fast paths forced off and on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversion_table.h"
#include "convert/cpu_features.h"
#include "convert/row_dispatch.h"
#include "convert/row_table.h"
#include "convert/video_format.h"
#include "tests/support/format_layout.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/page_end_buffer.h"

namespace {

using lvp_test::FillRandom;
using lvp_test::GuardedBuffer;
using lvp_test::PageEndBuffer;
using yuv::RowsFn;
using lvp_kernel::RowTable;

// Bytes per pixel of a format's first plane and, per two pixels, of its chroma planes.
template <class F>
struct TestLayout;
template <int a, int b, int c>
struct TestLayout<yuv::Packed422<a, b, c>> {
  static constexpr int kYBytes = 2, kCBytesPer2 = 0;
};
template <>
struct TestLayout<yuv::FmtI420> {
  static constexpr int kYBytes = 1, kCBytesPer2 = 1;
};
template <>
struct TestLayout<yuv::FmtLuma8> {
  static constexpr int kYBytes = 1, kCBytesPer2 = 0;
};
template <>
struct TestLayout<yuv::FmtNV12> {
  static constexpr int kYBytes = 1, kCBytesPer2 = 2;
};
template <int kBpp>
struct TestLayout<yuv::RgbSource<kBpp>> {
  static constexpr int kYBytes = kBpp, kCBytesPer2 = 0;
};
template <int kBpp>
struct TestLayout<yuv::RgbOut<kBpp>> {
  static constexpr int kYBytes = kBpp, kCBytesPer2 = 0;
};
template <bool k565>
struct TestLayout<yuv::Rgb16Out<k565>> {
  static constexpr int kYBytes = 2, kCBytesPer2 = 0;
};

struct SlotCase {
  const char* name;
  RowsFn RowTable::*slot;
  int rows;        // picture rows per group
  int groupWidth;  // pixels per whole group
  int srcYBytes, srcCBytesPer2, srcChromaRows;
  int dstYBytes, dstCBytesPer2, dstChromaRows;
  bool rgb16;  // needs a YUV-to-RGB565 table as ctx
  bool prefetch;  // takes a RowPrefetch as ctx: given one naming its own source rows
};

template <class S, class D>
constexpr SlotCase MakeSlotCase(const char* name, RowsFn RowTable::*slot) {
  constexpr int rows = yuv::Lcm(S::kVSub, D::kVSub);
  return SlotCase{name,
                  slot,
                  rows,
                  yuv::Lcm(S::kReadGroup, D::kWriteGroup),
                  TestLayout<S>::kYBytes,
                  TestLayout<S>::kCBytesPer2,
                  rows / S::kVSub,
                  TestLayout<D>::kYBytes,
                  TestLayout<D>::kCBytesPer2,
                  rows / D::kVSub,
                  std::is_same<D, yuv::FmtRGB565Out>::value,
                  // Packed 4:2:2 into 4:2:0 or its luma alone.
                  S::kHSub == 2 && S::kVSub == 1 && !S::kRgbSource &&
                      (D::kVSub == 2 || std::is_same<D, yuv::FmtLuma8>::value)};
}

// The slots of the table that rows of these formats fill; slots without a fast body are skipped.
const SlotCase kSlots[] = {
#define LVP_SLOT_CASE(slot, S, D) MakeSlotCase<yuv::S, yuv::D>(#slot, &RowTable::slot##Row),
    LVP_YUV_ROW_SLOTS(LVP_SLOT_CASE) LVP_YUV_RGB_ROW_SLOTS(LVP_SLOT_CASE)
#undef LVP_SLOT_CASE
    // RGB24 from the sources with fast bodies.
    MakeSlotCase<yuv::FmtI420, yuv::FmtRGB24Out>("I420ToRGB24", &RowTable::I420ToRGB24Row),
    MakeSlotCase<yuv::FmtYUY2, yuv::FmtRGB24Out>("YUY2ToRGB24", &RowTable::YUY2ToRGB24Row),
    MakeSlotCase<yuv::FmtUYVY, yuv::FmtRGB24Out>("UYVYToRGB24", &RowTable::UYVYToRGB24Row),
};

struct IsaCase {
  const char* name;
  uint32_t mask;
};
void PrintTo(const IsaCase& isa, std::ostream* os) { *os << isa.name; }
const IsaCase kIsas[] = {
    {"SSE2", kCpuHasSSE2},
    {"SSSE3", kCpuHasSSE2 | kCpuHasSSSE3},
    {"AVX2", kCpuHasSSE2 | kCpuHasSSSE3 | kCpuHasAVX2},
    {"AVX512", kCpuHasSSE2 | kCpuHasSSSE3 | kCpuHasAVX2 | kCpuHasAVX512},
};

// One group of rows with buffers of exactly the bytes the group needs, so that a body reading
// or writing past its row is caught: sources end at an inaccessible page (RowGroup<PageEndBuffer>),
// destinations have guards.
template <class Buffer>
class RowGroup {
 public:
  RowGroup(int rows, int yBytes, int chromaRows, int cBytes) {
    for (int r = 0; r < rows; ++r) m_planes.emplace_back(static_cast<size_t>(yBytes));
    for (int c = 0; c < chromaRows && cBytes > 0; ++c) {
      m_planes.emplace_back(static_cast<size_t>(cBytes));
      m_planes.emplace_back(static_cast<size_t>(cBytes));
    }
    m_rows = rows;
    m_chromaRows = cBytes > 0 ? chromaRows : 0;
  }
  void Fill(uint32_t seed) {
    for (Buffer& p : m_planes) FillRandom(p.data(), p.size(), seed++);
  }
  yuv::RowsIn In() {
    yuv::RowsIn in{};
    for (int r = 0; r < m_rows; ++r) in.y[r] = m_planes[r].data();
    for (int c = 0; c < m_chromaRows; ++c) {
      in.u[c] = m_planes[m_rows + 2 * c].data();
      in.v[c] = m_planes[m_rows + 2 * c + 1].data();
    }
    return in;
  }
  yuv::RowsOut Out() {
    yuv::RowsIn in = In();
    yuv::RowsOut out{};
    for (int i = 0; i < 4; ++i) {
      out.y[i] = const_cast<BYTE*>(in.y[i]);
      out.u[i] = const_cast<BYTE*>(in.u[i]);
      out.v[i] = const_cast<BYTE*>(in.v[i]);
    }
    return out;
  }
  bool SameAs(const RowGroup& other) const {
    for (size_t i = 0; i < m_planes.size(); ++i)
      if (memcmp(m_planes[i].data(), other.m_planes[i].data(), m_planes[i].size()) != 0) return false;
    return true;
  }
  bool Intact() const {
    for (const Buffer& p : m_planes)
      if (!p.Intact()) return false;
    return true;
  }

 private:
  std::vector<Buffer> m_planes;
  int m_rows = 0, m_chromaRows = 0;
};

std::vector<int> TestWidths(int groupWidth) {
  std::vector<int> widths;
  for (int w = 1; w <= 67; ++w) widths.push_back(w * groupWidth);
  for (int w : {1920, 1282, 721, 4099}) widths.push_back(w - w % groupWidth);
  return widths;
}

class SimdRowTest : public testing::TestWithParam<IsaCase> {};

TEST_P(SimdRowTest, FastBodiesMatchTheCBodies) {
  const IsaCase& isa = GetParam();
  if ((GetCpuFeatureMask() & isa.mask) != isa.mask) GTEST_SKIP() << isa.name << " not available";
  std::vector<uint16_t> rgb565(yuv::FmtRGB565Out::kTableSize);
  yuv::BuildYuvToRgb16Table(true, rgb565.data());
  int fastSlots = 0;
  for (const int level : {5, 0}) {  // level 0 keeps RGB24 on the scalar formula
    RowTable reference, fast;
    lvp_kernel::FillRowTable(&reference, 0, level);
    lvp_kernel::FillRowTable(&fast, 0, level);
    FillRowTableFast(&fast, isa.mask, level);
    for (const SlotCase& slot : kSlots) {
      const RowsFn c = reference.*slot.slot, simd = fast.*slot.slot;
      if (simd == c) continue;
      ++fastSlots;
      const void* ctx = slot.rgb16 ? rgb565.data() : nullptr;
      uint32_t seed = 1;
      for (const int width : TestWidths(slot.groupWidth)) {
        SCOPED_TRACE(std::string(slot.name) + " level " + std::to_string(level) + " width " +
                     std::to_string(width));
        const int srcC = slot.srcCBytesPer2 * ((width + 1) / 2), dstC = slot.dstCBytesPer2 * ((width + 1) / 2);
        RowGroup<PageEndBuffer> src(slot.rows, slot.srcYBytes * width, slot.srcChromaRows, srcC);
        RowGroup<GuardedBuffer> want(slot.rows, slot.dstYBytes * width, slot.dstChromaRows, dstC);
        RowGroup<GuardedBuffer> got(slot.rows, slot.dstYBytes * width, slot.dstChromaRows, dstC);
        src.Fill(seed);
        want.Fill(seed + 100);
        got.Fill(seed + 100);
        ++seed;
        const lvp_kernel::RowPrefetch prefetch{{src.In().y[0], src.In().y[slot.rows - 1]}};
        c(src.In(), want.Out(), width, ctx);
        simd(src.In(), got.Out(), width, slot.prefetch ? &prefetch : ctx);
        ASSERT_TRUE(got.Intact());
        ASSERT_TRUE(got.SameAs(want));
      }
    }
  }
  // Every instruction set brings bodies for the hot slots, at both processor levels.
  EXPECT_GE(fastSlots, 2 * 20);
}

INSTANTIATE_TEST_SUITE_P(Isa, SimdRowTest, testing::ValuesIn(kIsas),
                         [](const testing::TestParamInfo<IsaCase>& info) { return std::string(info.param.name); });

// The RGB to RGB row slots: rows of exactly their bytes, widths 1 to 67 and a few long ones (the
// kernels hand over whole frames as one row).
struct PixelSlotCase {
  const char* name;
  yuv::RowsFn RowTable::*slot;
  int srcBytes, dstBytes;
};
const PixelSlotCase kPixelSlots[] = {
#define LVP_PIXEL_SLOT_CASE(slot, srcBytes, dstBytes) {#slot, &RowTable::slot##Row, srcBytes, dstBytes},
    LVP_RGB_PIXEL_ROW_SLOTS(LVP_PIXEL_SLOT_CASE)
#undef LVP_PIXEL_SLOT_CASE
};

TEST_P(SimdRowTest, FastPixelRowsMatchTheCRows) {
  const IsaCase& isa = GetParam();
  if ((GetCpuFeatureMask() & isa.mask) != isa.mask) GTEST_SKIP() << isa.name << " not available";
  RowTable reference, fast;
  lvp_kernel::FillRowTable(&reference, 0, 5);
  lvp_kernel::FillRowTable(&fast, 0, 5);
  FillRowTableFast(&fast, isa.mask, 5);
  int fastSlots = 0;
  for (const PixelSlotCase& slot : kPixelSlots) {
    const yuv::RowsFn c = reference.*slot.slot, simd = fast.*slot.slot;
    if (simd == c) continue;
    ++fastSlots;
    std::vector<int> widths = TestWidths(1);
    widths.push_back(1920 * 1080 / 64);
    for (const int width : widths) {
      SCOPED_TRACE(std::string(slot.name) + " width " + std::to_string(width));
      PageEndBuffer src(static_cast<size_t>(slot.srcBytes) * width);
      GuardedBuffer want(static_cast<size_t>(slot.dstBytes) * width), got(want.size());
      FillRandom(src.data(), src.size(), static_cast<uint32_t>(width));
      FillRandom(want.data(), want.size(), 3);
      FillRandom(got.data(), got.size(), 3);
      c(lvp_kernel::InRow(src.data()), lvp_kernel::OutRow(want.data()), width, nullptr);
      simd(lvp_kernel::InRow(src.data()), lvp_kernel::OutRow(got.data()), width, nullptr);
      ASSERT_TRUE(got.Intact());
      ASSERT_EQ(0, memcmp(got.data(), want.data(), got.size()));
    }
  }
  // RGB32 to RGB565 needs no byte shuffle; the other three come with SSSE3.
  EXPECT_EQ(isa.mask & kCpuHasSSSE3 ? 4 : 1, fastSlots);
}

// Every one of the 2^24 colours through the fast RGB-to-YUY2 rows of each instruction set, each
// colour twice in a row so that the pair's chroma mean is that colour's own chroma: the matrix
// and the encodings are exact per pixel, not only on the random rows above. Under the address
// sanitizer the C rows are some forty times slower, so there every 13th colour is taken.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kColourStep = 13;
#else
constexpr uint32_t kColourStep = 1;
#endif
TEST(SimdRowTest, EveryColourGivesTheCBodysLumaAndChroma) {
  constexpr int kPairs = 4096, kRows = static_cast<int>(((1u << 24) / kColourStep + kPairs - 1) / kPairs);
  const struct {
    const char* name;
    RowsFn RowTable::*slot;
    int bpp;
  } kSlotsOfBpp[] = {{"RGB32ToYUY2", &RowTable::RGB32ToYUY2Row, 4}, {"RGB24ToYUY2", &RowTable::RGB24ToYUY2Row, 3}};
  RowTable reference;
  lvp_kernel::FillRowTable(&reference, 0, 5);
  std::vector<std::pair<const char*, RowTable>> fast;  // by instruction set
  for (const IsaCase& isa : kIsas) {
    if ((GetCpuFeatureMask() & isa.mask) != isa.mask) continue;
    fast.emplace_back(isa.name, reference);
    FillRowTableFast(&fast.back().second, isa.mask, 5);
  }
  if (fast.empty()) GTEST_SKIP() << "no SSE2";
  for (const auto& slot : kSlotsOfBpp) {
    GuardedBuffer src(static_cast<size_t>(slot.bpp) * 2 * kPairs);
    GuardedBuffer want(4 * kPairs), got(4 * kPairs);
    for (int row = 0; row < kRows; ++row) {
      for (int i = 0; i < kPairs; ++i) {
        const uint32_t colour = ((static_cast<uint32_t>(row) * kPairs + i) * kColourStep) & 0xFFFFFF;
        for (int twice = 0; twice < 2; ++twice)
          for (int c = 0; c < slot.bpp; ++c) src.data()[slot.bpp * (2 * i + twice) + c] = static_cast<BYTE>(colour >> (8 * c));
      }
      yuv::RowsIn in{};
      in.y[0] = src.data();
      yuv::RowsOut wantOut{}, gotOut{};
      wantOut.y[0] = want.data();
      gotOut.y[0] = got.data();
      (reference.*slot.slot)(in, wantOut, 2 * kPairs, nullptr);
      for (const auto& [isa, table] : fast) {
        ASSERT_NE(reference.*slot.slot, table.*slot.slot) << slot.name;
        (table.*slot.slot)(in, gotOut, 2 * kPairs, nullptr);
        ASSERT_TRUE(got.Intact());
        ASSERT_EQ(0, memcmp(got.data(), want.data(), got.size())) << slot.name << " " << isa << ", row " << row;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Whole kernels, fast paths forced off and on.
// ---------------------------------------------------------------------------------------------

struct Geometry {
  LONG width, height;
  LONG padding;  // bytes after each row (planar: luma row)
  bool bottomUp;
};
const Geometry kGeometries[] = {
    {2, 2, 0, false},   {33, 5, 0, false},  {66, 4, 7, false}, {67, 9, 4, true},
    {130, 7, 12, true}, {1283, 3, 0, false}, {64, 2, 0, true}, {1920, 4, 0, false},
};

struct Frame {
  GuardedBuffer buffer;
  LONG stride, rows;
  BYTE* top;
  Frame(VideoFormatId id, const Geometry& g)
      : buffer(lvp_test::FrameBytes(id, lvp_test::MinimumStride(id, g.width) + g.padding, (g.height + 1) & ~1)),
        stride(lvp_test::MinimumStride(id, g.width) + g.padding),
        rows((g.height + 1) & ~1),
        top(buffer.data() + (g.bottomUp ? static_cast<size_t>(g.height - 1) * stride : 0)) {
    if (g.bottomUp) stride = -stride;
  }
};

// Restores detected features and level however a test ends.
struct CpuOverride {
  ~CpuOverride() {
    SetCpuFeatureMaskForTesting(kCpuFeaturesAll);
    SetProcessorLevelForTesting(-1);
  }
};

TEST(SimdKernelTest, HotKernelsGiveTheSameBytesWithFastPathsOnAndOff) {
  CpuOverride restore;
  const uint32_t detected = GetCpuFeatureMask();
  int kernels = 0;
  for (const ConversionRow& row : g_conversionTable) {
    if (!IsHotConversion(row.src, row.dst)) continue;
    ++kernels;
    for (const Geometry& g : kGeometries) {
      SCOPED_TRACE(std::string(GetFormatName(row.src)) + "To" + GetFormatName(row.dst) + " " +
                   std::to_string(g.width) + "x" + std::to_string(g.height) + (g.bottomUp ? " bottom-up" : ""));
      Frame src(row.src, g);
      FillRandom(src.buffer.data(), src.buffer.size(), static_cast<uint32_t>(g.width * 31 + g.height));
      Frame want(row.dst, g);
      FillRandom(want.buffer.data(), want.buffer.size(), 7);
      CKernelParams wantParams;
      SetCpuFeatureMaskForTesting(0);
      ASSERT_EQ(S_OK, row.kernel(src.top, want.top, g.width, g.height, src.stride, src.rows, want.stride, want.rows,
                                 &wantParams));
      ClearKernelParams(&wantParams);
      for (const IsaCase& isa : kIsas) {
        if ((detected & isa.mask) != isa.mask) continue;
        SCOPED_TRACE(isa.name);
        Frame got(row.dst, g);
        FillRandom(got.buffer.data(), got.buffer.size(), 7);
        CKernelParams params;
        SetCpuFeatureMaskForTesting(isa.mask);
        ASSERT_EQ(S_OK, row.kernel(src.top, got.top, g.width, g.height, src.stride, src.rows, got.stride, got.rows,
                                   &params));
        ClearKernelParams(&params);
        ASSERT_TRUE(got.buffer.Intact());
        // Every byte, padding and untouched remainders included.
        ASSERT_EQ(0, memcmp(got.buffer.data(), want.buffer.data(), got.buffer.size()));
      }
    }
  }
  EXPECT_GT(kernels, 40);
}

// The process's table holds the fast bodies the processor has: a fill that forgets them would
// pass the comparison above while the product runs the C bodies.
TEST(SimdKernelTest, ProcessTableUsesTheFastBodies) {
  CpuOverride restore;
  if (!(GetCpuFeatureMask() & kCpuHasSSE2)) GTEST_SKIP() << "no SSE2";
  RowTable reference;
  lvp_kernel::FillRowTable(&reference, 0, GetProcessorLevel());
  const RowTable& table = lvp_kernel::GetRowTable();
  EXPECT_NE(reference.YUY2ToI420Row, table.YUY2ToI420Row);
  EXPECT_NE(reference.YUY2ToYRow, table.YUY2ToYRow);
  EXPECT_NE(reference.I420ToRGB32Row, table.I420ToRGB32Row);
  EXPECT_NE(reference.RGB32ToI420Row, table.RGB32ToI420Row);
  EXPECT_NE(reference.RGB32ToRGB565Row, table.RGB32ToRGB565Row);
  SetCpuFeatureMaskForTesting(0);
  const RowTable& scalar = lvp_kernel::GetRowTable();
  EXPECT_EQ(reference.YUY2ToI420Row, scalar.YUY2ToI420Row);
}

}  // namespace
