// The static look-up tables of the YUV kernels (video range, BT.601). Read-only.
#pragma once
#include <array>
#include <cstdint>

// Luma encode: 16 + ((219 i + 128) >> 8) for i in 0..255.
extern const std::array<uint8_t, 256> kLumaEncode;
// Chroma encode: 128 + ((224 i + 128) >> 8) for i in -128..127, stored at i + 128.
extern const std::array<uint8_t, 256> kChromaEncode;
// Luma expand, video range to full range: clamp(((y - 16) * 149) >> 7, 0, 255).
extern const std::array<uint8_t, 256> kLumaExpand;

// Encode lookups for any index: below the range gives the lowest code, above it the highest.
inline int LumaEncode(int i) { return i < 0 ? 16 : i > 255 ? 235 : kLumaEncode[i]; }
inline int ChromaEncode(int i) { return i < -128 ? 16 : i > 127 ? 240 : kChromaEncode[i + 128]; }

// BT.601 RGB-to-YUV matrix in Q15.
constexpr int kQ15YR = 9798, kQ15YG = 19235, kQ15YB = 3736;
constexpr int kQ15UR = -5538, kQ15UG = -10846, kQ15UB = 16384;
constexpr int kQ15VR = 16384, kQ15VG = -13730, kQ15VB = -2654;
