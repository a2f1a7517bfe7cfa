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

// The conversions a live graph runs most: the rows from a source that capture devices and
// decoders deliver to an output that renderers and encoders take, and those sources' identity
// copies. The fast paths are written for them; their tests and the benchmark go over them.
bool IsHotConversion(VideoFormatId src, VideoFormatId dst);
