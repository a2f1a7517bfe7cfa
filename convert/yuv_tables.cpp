#include "convert/yuv_tables.h"

namespace {

template <typename F>
constexpr std::array<uint8_t, 256> MakeTable(F entry) {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(entry(i));
  return t;
}

}  // namespace

// Constant-initialised, so no kernel can see them before static construction.
// (Right shifts of negative values are arithmetic on every compiler we build with.)
const std::array<uint8_t, 256> kLumaEncode = MakeTable([](int i) { return 16 + ((219 * i + 128) >> 8); });
const std::array<uint8_t, 256> kChromaEncode =
    MakeTable([](int i) { return 128 + ((224 * (i - 128) + 128) >> 8); });
const std::array<uint8_t, 256> kLumaExpand = MakeTable([](int y) {
  const int v = ((y - 16) * 149) >> 7;
  return v < 0 ? 0 : v > 255 ? 255 : v;
});
