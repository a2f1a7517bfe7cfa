// The direct conversions between formats, in the order that decides every choice of the
// planner (first matching row, first usable intermediate) and the order of offered outputs.
#pragma once
#include "convert/format_list.h"
#include "convert/kernel.h"

struct ConversionRow {
  VideoFormatId src;
  VideoFormatId dst;
  PFN_CONVERT kernel;
};

constexpr int kConversionRowCount = 398;
extern const ConversionRow g_conversionTable[kConversionRowCount];

// Index of the first row from src to dst, or -1 when there is none.
int FindConversionRow(VideoFormatId src, VideoFormatId dst);
