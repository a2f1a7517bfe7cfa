// The extended grayscale format block, FourCC XGRY, exchanged with neighbouring filters for 12-
// and 16-bit gray video (little-endian, 262 288 bytes). Carried with FORMAT_VideoInfo or with
// FORMAT_XGRYVideoInfo (media_guids.h). A layout only: the conversion engine reads its samples,
// the name tables describe it.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <cstddef>

constexpr DWORD kXgryFourCC = 0x59524758;      // 'XGRY'
constexpr DWORD kXgryHeaderSize = 96;          // biSize: the bitmap header and its extension
constexpr DWORD kXgryBitRangeMinHeader = 48;   // a biSize from here on carries lowBit/highBit
constexpr DWORD kXgryExtFlagBitRangeValid = 4; // extFlags: lowBit..maxValue are valid
constexpr LONG kXgryTableEntries = 65536;

struct XGRYVIDEOINFO {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
  LONG lowBit;     // lowest significant bit of a sample; negative counts as 0
  LONG highBit;    // highest significant bit; negative: the default (-1 also: not computed)
  LONG minValue;   // window of sample values
  LONG maxValue;
  BYTE reserved1[24];
  DWORD extFlags;
  BYTE reserved2[12];
  RGBQUAD table[kXgryTableEntries];  // biClrUsed entries are meaningful
};
static_assert(offsetof(XGRYVIDEOINFO, bmiHeader) == 48, "XGRY layout");
static_assert(offsetof(XGRYVIDEOINFO, lowBit) == 88, "XGRY layout");
static_assert(offsetof(XGRYVIDEOINFO, highBit) == 92, "XGRY layout");
static_assert(offsetof(XGRYVIDEOINFO, minValue) == 96, "XGRY layout");
static_assert(offsetof(XGRYVIDEOINFO, maxValue) == 100, "XGRY layout");
static_assert(offsetof(XGRYVIDEOINFO, extFlags) == 128, "XGRY layout");
static_assert(offsetof(XGRYVIDEOINFO, table) == 48 + kXgryHeaderSize, "XGRY layout");
static_assert(sizeof(XGRYVIDEOINFO) == 262288, "XGRY layout");

// The bitmap header's bytes up to and including extFlags: the part of the extension that says
// which bits of a sample are significant.
constexpr ULONG kXgryBitWindowHeaderBytes = offsetof(XGRYVIDEOINFO, extFlags) + sizeof(DWORD) - offsetof(XGRYVIDEOINFO, bmiHeader);
static_assert(kXgryBitWindowHeaderBytes == 84, "XGRY layout");
