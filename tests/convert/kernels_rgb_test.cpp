// Hand-checked values of the RGB, palette, gray and extended gray kernels.
#include "convert/kernels_rgb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "convert/kernel_common.h"
#include "convert/video_format.h"
#include "tests/support/guarded_buffer.h"

namespace {

constexpr uint8_t E = 0xEE;  // destination bytes the kernel must leave alone

// An extended grayscale input header for the kind-4 parameter.
struct XgryHeader {
  bool present;
  int lowBit, highBit;
  int clrUsed;              // entries of the look-up table (entry i = B i & 255, G i >> 8, R 7)
  bool windowValid = true;  // extFlags value 4
  int biSize = 96;
};

struct ValueCase {
  const char* name;
  PFN_CONVERT kernel;
  LONG width, height, srcStride, dstStride;
  std::vector<uint8_t> src;       // memory order
  std::vector<uint8_t> expected;  // memory order, the whole destination buffer
  bool srcBottomUp = false, dstBottomUp = false;
  std::vector<RGBQUAD> palette = {};  // kind 3 when not empty
  XgryHeader xgry = {false, 0, 0, 0};
};

void SetPalette(CKernelParams* params, const std::vector<RGBQUAD>& colors) {
  RGBQUAD* table = static_cast<RGBQUAD*>(calloc(256, sizeof(RGBQUAD)));
  memcpy(table, colors.data(), colors.size() * sizeof(RGBQUAD));
  params->kind = KPK_Palette;
  params->data = table;
}

void SetXgryHeader(CKernelParams* params, const XgryHeader& h) {
  XgryInfoPair* pair = static_cast<XgryInfoPair*>(calloc(1, sizeof(XgryInfoPair)));
  XGRYVIDEOINFO* info = static_cast<XGRYVIDEOINFO*>(calloc(1, sizeof(XGRYVIDEOINFO)));
  info->bmiHeader.biSize = h.biSize;
  info->bmiHeader.biClrUsed = h.clrUsed;
  info->lowBit = h.lowBit;
  info->highBit = h.highBit;
  info->extFlags = h.windowValid ? kXgryExtFlagBitRangeValid : 0;
  for (int i = 0; i < h.clrUsed; ++i) info->table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), 7, 0};
  pair->input = reinterpret_cast<BYTE*>(info);
  params->kind = KPK_GrayInfo;
  params->data = pair;
}

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class KernelValues : public testing::TestWithParam<ValueCase> {};

TEST_P(KernelValues, WritesTheExpectedBytes) {
  const ValueCase& c = GetParam();
  std::vector<uint8_t> src = c.src;
  lvp_test::GuardedBuffer dst(c.expected.size(), E);
  const BYTE* srcTop = src.data() + (c.srcBottomUp ? (c.height - 1) * c.srcStride : 0);
  BYTE* dstTop = dst.data() + (c.dstBottomUp ? (c.height - 1) * c.dstStride : 0);
  CKernelParams params;
  if (!c.palette.empty()) SetPalette(&params, c.palette);
  if (c.xgry.present) SetXgryHeader(&params, c.xgry);

  EXPECT_EQ(c.kernel(srcTop, dstTop, c.width, c.height, c.srcBottomUp ? -c.srcStride : c.srcStride, c.height,
                     c.dstBottomUp ? -c.dstStride : c.dstStride, c.height, &params),
            S_OK);
  EXPECT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + dst.size()), c.expected);
  EXPECT_TRUE(dst.Intact());
  ClearKernelParams(&params);
}

const RGBQUAD kRed200 = {0, 0, 200, 0}, kRed64 = {0, 0, 64, 0}, kWhite = {255, 255, 255, 0};
const RGBQUAD kPureRed = {0, 0, 255, 0};

// XGRY12 pixels 0xABC, 0x123 and XGRY16 pixels 0x1234, 0xABCD, 0xFFFF.
const std::vector<uint8_t> kXgry12Pair = {0xBC, 0x3A, 0x12, 0x00};
const std::vector<uint8_t> kXgry16Three = {0x34, 0x12, 0xCD, 0xAB, 0xFF, 0xFF, 0x00, 0x00};

const ValueCase kValueCases[] = {
    // Gray level: red (255 + 64) >> 1, white and black unchanged.
    {"RGB24RedWhiteBlackToGray8", RGB24ToGray8, 3, 1, 12, 4, {0, 0, 255, 255, 255, 255, 0, 0, 0, 1, 2, 3},
     {159, 255, 0, E}},
    {"RGB32RedToGray8", RGB32ToGray8, 1, 1, 4, 4, {0, 0, 255, 77}, {159, E, E, E}},
    {"RGB24RedWhiteBlackToGray4", RGB24ToGray4, 3, 1, 12, 4, {0, 0, 255, 255, 255, 255, 0, 0, 0, 1, 2, 3},
     {0x9F, 0x00, E, E}},
    // 1 x 1 mid gray: row index 1, column index 1, threshold 64, d = 8: each component 120.
    {"RGB24MidGrayToPalette8", RGB24ToPalette8, 1, 1, 4, 4, {128, 128, 128, 0}, {109, E, E, E}},
    // The column index counts down: pixel 0 of a 2-wide row uses column 2 (threshold 224).
    {"RGB24PaletteColumnsCountDown", RGB24ToPalette8, 2, 1, 8, 4, {128, 128, 128, 128, 128, 128, 0, 0},
     {146, 109, E, E}},
    // t = 64 < G 100, R 200 and gray 159, not B 50: index 8 | 2 | 1.
    {"RGB24ToPalette4", RGB24ToPalette4, 1, 1, 4, 4, {50, 100, 200, 0}, {0xB0, E, E, E}},
    {"RGB555WhiteToRGB24NoReplication", RGB555ToRGB24, 1, 1, 4, 4, {0xFF, 0x7F, 0, 0}, {248, 248, 248, E}},
    {"RGB555WhiteToRGB32", RGB555ToRGB32, 1, 1, 4, 4, {0xFF, 0x7F, 0, 0}, {248, 248, 248, 255}},
    {"RGB565DropsLowestGreenBit", RGB565ToRGB24, 2, 1, 4, 8, {0xFF, 0xFF, 0xE0, 0x07},
     {248, 248, 248, 0, 248, 0, E, E}},
    {"RGB555ToRGB565", RGB555ToRGB565, 2, 1, 4, 4, {0xFF, 0x7F, 0xE0, 0x03}, {0xDF, 0xFF, 0xC0, 0x07}},
    {"RGB565ToRGB555", RGB565ToRGB555, 2, 1, 4, 4, {0xFF, 0xFF, 0x20, 0x00}, {0xFF, 0x7F, 0x00, 0x00}},
    {"RGB24ToRGB565Truncates", RGB24ToRGB565, 1, 1, 4, 4, {7, 130, 255, 0}, {0x00, 0xFC, E, E}},
    {"RGB24ToRGB555Truncates", RGB24ToRGB555, 1, 1, 4, 4, {7, 130, 255, 0}, {0x00, 0x7E, E, E}},
    // Fourth byte 0 from RGB24; the destination walked bottom-up.
    {"RGB24ToRGB32BottomUp", RGB24ToRGB32, 1, 2, 4, 4, {1, 2, 3, E, 4, 5, 6, E}, {4, 5, 6, 0, 1, 2, 3, 0}, false,
     true},
    // Rows without padding go as one row.
    {"RGB32ToRGB24Contiguous", RGB32ToRGB24, 2, 2, 8, 6, {1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 10, 11, 12, 9},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    {"CopyRowsEqualStridesBottomUp", CopyRows, 1, 2, 4, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, true,
     true},
    {"CopyRowsShorterStride", CopyRows, 1, 2, 8, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
     {1, 2, 3, 4, 9, 10, 11, 12}},
    {"CopyRowsOppositeDirections", CopyRows, 1, 2, 4, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 1, 2, 3, 4}, false,
     true},
    // 1-bit output: thresholds below 255 everywhere; 13 pixels end in three zero bits.
    {"Gray8ToGray1ThirteenPixels", Gray8ToGray1, 13, 1, 16, 4,
     {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0}, {0xFF, 0xF8, E, E}},
    // The row index counts down: row 0 of two uses matrix row 2, row 1 matrix row 1.
    {"Gray8ToGray1RowsCountDown", Gray8ToGray1, 8, 2, 8, 4,
     {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
     {0xAA, E, E, E, 0x54, E, E, E}},
    {"Gray4ToGray8", Gray4ToGray8, 2, 1, 4, 4, {0x1F, 0, 0, 0}, {17, 255, E, E}},
    {"Gray1ToRGB32", Gray1ToRGB32, 2, 1, 4, 8, {0x80, 0, 0, 0}, {255, 255, 255, 255, 0, 0, 0, 255}},
    {"Gray8ToRGB565", Gray8ToRGB565, 1, 1, 4, 4, {200, 0, 0, 0}, {0x59, 0xCE, E, E}},
    // Palette sources without a colour table read their indices as gray levels.
    {"Palette8NoTableToRGB565", Palette8ToRGB565, 1, 1, 4, 4, {200, 0, 0, 0}, {0x59, 0xCE, E, E}},
    {"Palette8TableToGray8", Palette8ToGray8, 2, 1, 4, 4, {1, 0, 0, 0}, {159, 255, E, E}, false, false,
     {kWhite, kPureRed}},
    {"Palette4TableToRGB24", Palette4ToRGB24, 2, 1, 4, 8, {0x10, 0, 0, 0}, {0, 0, 255, 255, 255, 255, E, E}, false,
     false, {kWhite, kPureRed}},
    {"Palette1NoTableToPalette8", Palette1ToPalette8, 2, 1, 4, 4, {0x80, 0, 0, 0}, {255, 0, E, E}},
    {"Palette1NoTableToPalette4", Palette1ToPalette4, 3, 1, 4, 4, {0xA0, 0, 0, 0}, {0xF0, 0xF0, E, E}},
    // Red 200 is nearest to 3-3-2 red level 5 (182).
    {"Palette1TableToPalette8", Palette1ToPalette8, 2, 1, 4, 4, {0x40, 0, 0, 0}, {160, 255, E, E}, false, false,
     {kRed200, kWhite}},
    // Red 64 is as far from black as from (128, 0, 0): the lower index wins.
    {"Palette1TieGoesToLowerIndex", Palette1ToPalette4, 2, 1, 4, 4, {0x40, 0, 0, 0}, {0x0F, E, E, E}, false, false,
     {kRed64, kWhite}},
    {"Palette1TableToRGB24", Palette1ToRGB24, 1, 1, 4, 4, {0x80, 0, 0, 0}, {255, 255, 255, E}, false, false,
     {kRed200, kWhite}},
    // Extended gray: without a usable header 12-bit samples lose their low four bits.
    {"Xgry12NoHeaderToGray8", XGRY12ToGray8, 2, 1, 4, 4, kXgry12Pair, {171, 18, E, E}},
    {"Xgry12Window0To11", XGRY12ToGray8, 2, 1, 4, 4, kXgry12Pair, {171, 18, E, E}, false, false, {},
     {true, 0, 11, 0}},
    {"Xgry12Window0To9MasksTopBits", XGRY12ToGray8, 2, 1, 4, 4, kXgry12Pair, {175, 72, E, E}, false, false, {},
     {true, 0, 9, 0}},
    // Six significant bits are scaled up: 42 * 255 / 63 and 4 * 255 / 63.
    {"Xgry12Window6To11Scaled", XGRY12ToGray8, 2, 1, 4, 4, kXgry12Pair, {170, 16, E, E}, false, false, {},
     {true, 6, 11, 0}},
    {"Xgry12WindowFlagUnsetIgnored", XGRY12ToGray8, 2, 1, 4, 4, kXgry12Pair, {171, 18, E, E}, false, false, {},
     {true, 0, 9, 0, false}},
    {"Xgry12ShortHeaderIgnored", XGRY12ToGray8, 2, 1, 4, 4, kXgry12Pair, {171, 18, E, E}, false, false, {},
     {true, 0, 9, 0, true, 48}},
    {"Xgry12EmptyWindowIgnored", XGRY12ToGray8, 2, 1, 4, 4, kXgry12Pair, {171, 18, E, E}, false, false, {},
     {true, 10, 3, 0}},
    {"Xgry12DefaultHighBit", XGRY12ToGray8, 2, 1, 4, 4, kXgry12Pair, {171, 18, E, E}, false, false, {},
     {true, -3, -1, 0}},
    // With a table, a 12-bit source shows the entry's gray level: entry 0xABC is (7, 10, 188).
    {"Xgry12TableToRGB24", XGRY12ToRGB24, 1, 1, 4, 4, kXgry12Pair, {110, 110, 110, E}, false, false, {},
     {true, 0, 11, 4096}},
    {"Xgry16NoHeaderToGray8", XGRY16ToGray8, 3, 1, 8, 4, kXgry16Three, {0x12, 0xAB, 0xFF, E}},
    // A 16-bit source writes the entry's colour: entry 0x1234 is B 0x34, G 0x12, R 7.
    {"Xgry16TableToRGB32", XGRY16ToRGB32, 1, 1, 8, 4, kXgry16Three, {0x34, 0x12, 7, 255}, false, false, {},
     {true, 0, 15, 65536}},
    // Window 4..15 is the top twelve bits; the odd last pixel keeps the neighbouring nibble.
    {"Xgry16ToXgry12Window4To15", XGRY16ToXGRY12, 3, 1, 8, 8, kXgry16Three,
     {0x23, 0xC1, 0xAB, 0xFF, 0xEF, E, E, E}, false, false, {}, {true, 4, 15, 0}},
    {"Xgry16ToXgry12NoHeader", XGRY16ToXGRY12, 3, 1, 8, 8, kXgry16Three, {0x23, 0xC1, 0xAB, 0xFF, 0xEF, E, E, E}},
    {"Xgry16ToXgry12Window0To11", XGRY16ToXGRY12, 3, 1, 8, 8, kXgry16Three,
     {0x34, 0xD2, 0xBC, 0xFF, 0xEF, E, E, E}, false, false, {}, {true, 0, 11, 0}},
    {"Xgry12ToXgry16Window2To9", XGRY12ToXGRY16, 2, 1, 4, 4, kXgry12Pair, {0xAF, 0x00, 0x48, 0x00}, false, false,
     {}, {true, 2, 9, 0}},
    {"Xgry12ToXgry16NoHeader", XGRY12ToXGRY16, 2, 1, 4, 4, kXgry12Pair, {0xBC, 0x0A, 0x23, 0x01}},
};

INSTANTIATE_TEST_SUITE_P(Rules, KernelValues, testing::ValuesIn(kValueCases),
                         [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(KernelCommon, NearestColourAndStandardPalettes) {
  using namespace lvp_kernel;
  EXPECT_EQ(GrayLevel(255, 0, 0), 159);
  const RGBQUAD e = Palette332Entry(0xFF);
  EXPECT_EQ(e.rgbRed, 255);
  EXPECT_EQ(e.rgbGreen, 255);
  EXPECT_EQ(e.rgbBlue, 255);
  EXPECT_EQ(Palette332Entry(2 << 2).rgbGreen, 73);  // round(2 * 255 / 7)
  EXPECT_EQ(Palette332Entry(1 << 5).rgbRed, 36);
  auto p16 = [](int i) { return kPalette16[i]; };
  EXPECT_EQ(NearestColorIndex(16, p16, 192, 192, 192), 8);   // exact
  EXPECT_EQ(NearestColorIndex(16, p16, 250, 10, 10), 9);     // nearest
  EXPECT_EQ(NearestColorIndex(16, p16, 160, 160, 160), 7);   // (128) 3072 against (192) 3072: lower index
  EXPECT_EQ(kDitherMatrix[5][2], 232);
  EXPECT_EQ(kDitherMatrix[1][6], 232);
}

}  // namespace
