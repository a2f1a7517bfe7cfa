// The one list of video formats. Everything per format (ids, names, subtypes, bit counts,
// geometry rules) is generated from it; never restate one of these facts elsewhere.
//
// X(id, Name, fourcc, bitCount, compression, planar, alignH, alignV, resizable, subtype)
//   fourcc:      the FourCC of the subtype, or 0 where the subtype is not FourCC-derived
//   compression: the biCompression value put into media types the system builds
//   subtype:     the media subtype GUID is MEDIASUBTYPE_<subtype> (several ids share one)
#pragma once
#include <cstdint>

#define LVP_FOURCC(a, b, c, d) \
  ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))

#define LVP_FORMAT_LIST(X)                                                                                             \
  X(0, RGB32, 0, 32, 0 /*BI_RGB*/, false, 1, 1, true, RGB32)                                                           \
  X(1, ARGB32, 0, 32, 0, false, 1, 1, true, ARGB32)                                                                    \
  X(2, RGB24, 0, 24, 0, false, 1, 1, true, RGB24)                                                                      \
  X(3, RGB555, 0, 16, 3 /*BI_BITFIELDS*/, false, 1, 1, true, RGB555)                                                   \
  X(4, RGB565, 0, 16, 3, false, 1, 1, true, RGB565)                                                                    \
  X(5, Gray8, 0, 8, 0, false, 1, 1, true, RGB8)                                                                        \
  X(6, Palette8, 0, 8, 0, false, 1, 1, true, RGB8)                                                                     \
  X(7, Gray4, 0, 4, 0, false, 1, 1, true, RGB4)                                                                        \
  X(8, Palette4, 0, 4, 0, false, 1, 1, true, RGB4)                                                                     \
  X(9, Gray1, 0, 1, 0, false, 1, 1, true, RGB1)                                                                        \
  X(10, Palette1, 0, 1, 0, false, 1, 1, true, RGB1)                                                                    \
  X(11, XGRY12, LVP_FOURCC('X', 'G', 'R', 'Y'), 12, LVP_FOURCC('X', 'G', 'R', 'Y'), false, 1, 1, true, XGRY)           \
  X(12, XGRY16, LVP_FOURCC('X', 'G', 'R', 'Y'), 16, LVP_FOURCC('X', 'G', 'R', 'Y'), false, 1, 1, true, XGRY)           \
  X(13, YUY2, LVP_FOURCC('Y', 'U', 'Y', '2'), 16, LVP_FOURCC('Y', 'U', 'Y', '2'), false, 2, 1, false, YUY2)            \
  X(14, UYVY, LVP_FOURCC('U', 'Y', 'V', 'Y'), 16, LVP_FOURCC('U', 'Y', 'V', 'Y'), false, 2, 1, false, UYVY)            \
  X(15, YV12, LVP_FOURCC('Y', 'V', '1', '2'), 12, LVP_FOURCC('Y', 'V', '1', '2'), true, 2, 2, true, YV12)              \
  X(16, YVYU, LVP_FOURCC('Y', 'V', 'Y', 'U'), 16, LVP_FOURCC('Y', 'V', 'Y', 'U'), false, 2, 1, false, YVYU)            \
  X(17, IYU2, LVP_FOURCC('I', 'Y', 'U', '2'), 24, LVP_FOURCC('I', 'Y', 'U', '2'), false, 1, 1, true, IYU2)             \
  X(18, IYU1, LVP_FOURCC('I', 'Y', 'U', '1'), 12, LVP_FOURCC('I', 'Y', 'U', '1'), false, 4, 1, false, IYU1)            \
  X(19, Y41P, LVP_FOURCC('Y', '4', '1', 'P'), 12, LVP_FOURCC('Y', '4', '1', 'P'), false, 8, 1, false, Y41P)            \
  X(20, YVU9, LVP_FOURCC('Y', 'V', 'U', '9'), 9, LVP_FOURCC('Y', 'V', 'U', '9'), true, 4, 4, false, YVU9)              \
  X(21, IY41, LVP_FOURCC('I', 'Y', '4', '1'), 12, LVP_FOURCC('I', 'Y', '4', '1'), false, 8, 1, false, IY41)            \
  X(22, IUYV, LVP_FOURCC('I', 'U', 'Y', 'V'), 16, LVP_FOURCC('I', 'U', 'Y', 'V'), false, 2, 1, false, IUYV)            \
  X(23, I420, LVP_FOURCC('I', '4', '2', '0'), 12, LVP_FOURCC('I', '4', '2', '0'), true, 2, 2, true, I420)              \
  X(24, IYUV, LVP_FOURCC('I', 'Y', 'U', 'V'), 12, LVP_FOURCC('I', 'Y', 'U', 'V'), true, 2, 2, true, IYUV)              \
  X(25, V210, LVP_FOURCC('V', '2', '1', '0'), 22, LVP_FOURCC('V', '2', '1', '0'), false, 6, 1, false, V210)            \
  X(26, NV12, LVP_FOURCC('N', 'V', '1', '2'), 12, LVP_FOURCC('N', 'V', '1', '2'), true, 2, 2, true, NV12)              \
  X(27, Y800, LVP_FOURCC('Y', '8', '0', '0'), 8, 0, false, 1, 1, false, Y800)                                          \
  X(28, P010, LVP_FOURCC('P', '0', '1', '0'), 24, LVP_FOURCC('P', '0', '1', '0'), true, 2, 2, true, P010)

constexpr int kVideoFormatCount = 0
#define LVP_FORMAT_ONE(id, name, fourcc, bits, comp, planar, ah, av, rs, sub) +1
    LVP_FORMAT_LIST(LVP_FORMAT_ONE);
#undef LVP_FORMAT_ONE

// The internal video format number. The values are fixed: the conversion table and range
// tests (for example ids 6 to 10, the palette formats) are written in them.
enum VideoFormatId : int {
#define LVP_FORMAT_ENUM(id, name, fourcc, bits, comp, planar, ah, av, rs, sub) FMT_##name = id,
  LVP_FORMAT_LIST(LVP_FORMAT_ENUM)
#undef LVP_FORMAT_ENUM
  FMT_None = kVideoFormatCount,
};
