// LiveVideoOutputConfig: what the user chose for the filter's output. Every part may be left
// open; an open part is what the filter does without a choice: every reachable format, the
// input's picture size, the input's frame rate, the header kind the input calls for.
#pragma once
#include <windows.h>
#include <strmif.h>

#include "convert/format_list.h"

struct LiveVideoOutputConfig {
  // One of the 29 formats, or FMT_None for any reachable format.
  VideoFormatId format = FMT_None;
  // Picture size; 0 for the input's. A negative height asks for the top-down layout of a format
  // whose rows are bottom-up for a positive height (RGB), or is the sign-free form of a format
  // that reads either sign as top-down; it needs a configured format of those kinds.
  LONG width = 0;
  LONG height = 0;
  // Frame rate as frames per second num/den (30000/1001, not 29.97); 0/0 for the input's rate.
  LONG rateNum = 0;
  LONG rateDen = 0;
  // Offer the type with a VIDEOINFOHEADER2 (and accept only that); false keeps the input's rule.
  bool videoInfo2 = false;

  bool IsOpen() const {
    return format == FMT_None && width == 0 && height == 0 && rateNum == 0 && rateDen == 0 && !videoInfo2;
  }
  bool HasRate() const { return rateNum != 0 || rateDen != 0; }
  bool operator==(const LiveVideoOutputConfig& o) const {
    return format == o.format && width == o.width && height == o.height && rateNum == o.rateNum &&
           rateDen == o.rateDen && videoInfo2 == o.videoInfo2;
  }
  bool operator!=(const LiveVideoOutputConfig& o) const { return !(*this == o); }
};

// Limits of a configuration: sizes up to this many pixels each way, frame durations (100 ns
// units) within these bounds (1000 frames per second down to one frame in 100 seconds).
constexpr LONG kMaxConfiguredDimension = 16384;
constexpr REFERENCE_TIME kMinConfiguredFrameDuration = 10000;
constexpr REFERENCE_TIME kMaxConfiguredFrameDuration = 1000000000;
constexpr LONG kMaxConfiguredRateTerm = 1000000000;

// S_OK when every part is open or usable on its own: a format id of the 29 or FMT_None; width
// and height 0 or within the limits and multiples of the format's alignment; a negative height
// only with a format that has a top-down form for it; num and den both 0, or both 1..10^9
// giving a frame duration within the limits. E_INVALIDARG otherwise; E_POINTER for null.
HRESULT ValidateOutputConfig(const LiveVideoOutputConfig* pConfig);

// The frame duration of the configured rate, 10^7 * den / num rounded to the nearest 100 ns
// (30000/1001 gives 333667); 0 when the rate is open or invalid.
REFERENCE_TIME OutputConfigFrameDuration(const LiveVideoOutputConfig& config);

// The rate a frame duration stands for, as the simplest of: whole frames per second, the
// NTSC family (n*1000/1001), or 10^7/duration reduced; each gives back exactly that duration.
// Both 0 for a duration that is not positive or beyond kMaxConfiguredFrameDuration.
void FrameRateFromDuration(REFERENCE_TIME duration, LONG* pNum, LONG* pDen);
