#include "convert/yuv_rows.h"


namespace yuv {

void BuildYuvToRgb16Table(bool is565, uint16_t* table) {
  const int yBits = is565 ? 6 : 5;
  const int count = 1 << (yBits + 10);
  for (int i = 0; i < count; ++i) {
    // Widen each field to 8 bits by repeating its top bits.
    const int y6 = i >> 10, u5 = (i >> 5) & 31, v5 = i & 31;
    const int y = is565 ? (y6 << 2 | y6 >> 4) : (y6 << 3 | y6 >> 2);
    const int u = u5 << 3 | u5 >> 2, v = v5 << 3 | v5 >> 2;
    const int r = Clamp255((1192 * y + 1634 * v - 228224) >> 10);
    const int g = Clamp255((1192 * y - 400 * u - 833 * v + 138752) >> 10);
    const int b = Clamp255((1192 * y + 2066 * u - 283520) >> 10);
    table[i] = static_cast<uint16_t>(is565 ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
                                           : (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
  }
}

}  // namespace yuv
