// Acceptance and construction agree: over every pair of the 29 formats at small, odd and
// asymmetric sizes, with and without an aspect change, CanConvert accepts a pair exactly when
// its converter builds, and every accepted pair converts a frame within its buffers.
#include "convert/media_type_converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/video_format.h"
#include "tests/support/guarded_buffer.h"

namespace {

using lvp_test::GuardedBuffer;

struct Size {
  LONG width, height;
};
// Sizes a format cannot describe exactly (not whole pixel groups) are left out per format.
constexpr Size kInputSizes[] = {{1, 1}, {2, 2}, {3, 5}, {6, 1}, {8, 4}, {24, 4}, {17, 9}};
constexpr Size kOutputSizes[] = {{1, 1}, {2, 2}, {5, 3}, {8, 8}, {12, 2}, {48, 12}};

// A type as a neighbouring filter builds it: VIDEOINFOHEADER at square pixels, VIDEOINFOHEADER2
// with the given picture aspect otherwise. False when the size is not the format's.
bool BuildType(VideoFormatId id, Size size, DWORD aspectX, DWORD aspectY, CMediaType* mt) {
  VideoImageGeometry g;
  if (FAILED(GetImageGeometry(id, size.width, size.height, false, &g)) || g.width != size.width ||
      g.height != size.height) {
    return false;
  }
  mt->InitMediaType();
  mt->SetFormatType(aspectX != 0 ? &FORMAT_VideoInfo2 : &FORMAT_VideoInfo);
  if (FAILED(BuildVideoMediaType(mt, GetSubtypeFromFormatId(id), size.width, size.height, kDefaultAvgTimePerFrame,
                                 id))) {
    return false;
  }
  if (aspectX != 0) {
    auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(mt->Format());
    vih2->dwPictAspectRatioX = aspectX;
    vih2->dwPictAspectRatioY = aspectY;
  }
  return true;
}

// Converts one frame into a destination first filled with `poison`; returns the destination.
std::vector<BYTE> ConvertOnce(CMediaTypeConverter& converter, const GuardedBuffer& src, BYTE poison) {
  GuardedBuffer dst(static_cast<size_t>(converter.OutputImageSize()));
  std::memset(dst.data(), poison, dst.size());
  EXPECT_EQ(S_OK, converter.Convert(src.data(), converter.InputImageSize(), dst.data(), converter.OutputImageSize()));
  EXPECT_TRUE(dst.Intact());
  return std::vector<BYTE>(dst.data(), dst.data() + dst.size());
}

// The bits of the frame's first two bytes that belong to its first pixel (or the first field of a
// V210 group); writers keep the bits of a neighbouring pixel beyond an odd width.
void FirstPixelMask(VideoFormatId id, BYTE mask[2]) {
  const VideoFormatInfo& f = FormatInfo(id);
  mask[0] = 0xFF;
  mask[1] = 0;
  if (f.bitCount == 4) mask[0] = 0xF0;
  if (f.bitCount == 1) mask[0] = 0x80;
  if (id == FMT_XGRY12) mask[1] = 0x0F;
  if (id == FMT_V210) mask[1] = 0x03;
}

struct SweepCounts {
  int accepted = 0, refused = 0;
};

void SweepPair(VideoFormatId in, VideoFormatId out, SweepCounts* counts) {
  // No aspect change, and 16:9 pictures into 4:3 frames (letterboxing).
  const DWORD kAspects[][4] = {{0, 0, 0, 0}, {16, 9, 4, 3}};
  for (const DWORD* aspect : kAspects) {
    for (const Size inSize : kInputSizes) {
      CMediaType inType;
      if (!BuildType(in, inSize, aspect[0], aspect[1], &inType)) continue;
      for (const Size outSize : kOutputSizes) {
        CMediaType outType;
        if (!BuildType(out, outSize, aspect[2], aspect[3], &outType)) continue;
        SCOPED_TRACE(std::string(GetFormatName(in)) + " " + std::to_string(inSize.width) + "x" +
                     std::to_string(inSize.height) + " -> " + GetFormatName(out) + " " +
                     std::to_string(outSize.width) + "x" + std::to_string(outSize.height) +
                     (aspect[0] ? " 16:9 into 4:3" : ""));
        // Types the rules cannot read (XGRY in a VIDEOINFOHEADER2) are refused by validation.
        if (FAILED(CMediaTypeConverter::IsValidInputMediaType(&inType)) ||
            FAILED(CMediaTypeConverter::IsValidInputMediaType(&outType))) {
          continue;
        }
        const HRESULT can = CMediaTypeConverter2::CanConvert(&inType, &outType);
        ASSERT_TRUE(can == S_OK || can == S_FALSE) << std::hex << can;
        HRESULT built = E_FAIL;
        CMediaTypeConverter converter(&inType, &outType, &built);
        ASSERT_EQ(can == S_OK, built == S_OK) << std::hex << "CanConvert " << can << ", built " << built;
        if (can != S_OK) {
          ++counts->refused;
          continue;
        }
        ++counts->accepted;
        GuardedBuffer src(static_cast<size_t>(converter.InputImageSize()));
        for (size_t i = 0; i < src.size(); ++i) src.data()[i] = static_cast<BYTE>(i * 37 + 11);
        const std::vector<BYTE> before(src.data(), src.data() + src.size());
        const std::vector<BYTE> a = ConvertOnce(converter, src, 0x5A);
        const std::vector<BYTE> b = ConvertOnce(converter, src, 0xA5);
        // The chain wrote a picture: the frame's first pixel (top-left, or border) does not
        // depend on what the destination held, and the source is only read.
        // A negative stride: the picture's first row is the buffer's last.
        const VideoFrameGeometry& g = converter.OutputGeometry();
        const size_t top = g.stride < 0 ? static_cast<size_t>(g.height - 1) * static_cast<size_t>(-g.stride) : 0;
        BYTE mask[2];
        FirstPixelMask(out, mask);
        ASSERT_EQ(a[top] & mask[0], b[top] & mask[0]);
        if (top + 1 < a.size()) {
          ASSERT_EQ(a[top + 1] & mask[1], b[top + 1] & mask[1]);
        }
        ASSERT_EQ(0, std::memcmp(before.data(), src.data(), src.size()));
        ASSERT_TRUE(src.Intact());
      }
    }
  }
}

class PairSweep : public testing::TestWithParam<int> {};

TEST_P(PairSweep, EveryAcceptedPairBuildsAndConverts) {
  const VideoFormatId in = static_cast<VideoFormatId>(GetParam());
  SweepCounts counts;
  for (int out = 0; out < kVideoFormatCount; ++out) {
    SweepPair(in, static_cast<VideoFormatId>(out), &counts);
    if (HasFatalFailure()) return;
  }
  // Every format reaches a few outputs at the sizes above, so the sweep cannot pass empty.
  EXPECT_GT(counts.accepted, 40) << counts.refused << " refused";
}

INSTANTIATE_TEST_SUITE_P(Source, PairSweep, testing::Range(0, static_cast<int>(kVideoFormatCount)),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(GetFormatName(static_cast<VideoFormatId>(info.param)));
                         });

}  // namespace
