// The output configuration's own rules: which values can be used, and the frame duration of a
// rational rate.
#include "filter/output_config.h"

#include <cstdint>
#include <initializer_list>
#include <numeric>

#include "convert/frame_rate.h"
#include "convert/video_format.h"

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;

bool DimensionOk(LONG value, LONG align) {
  if (value == 0) return true;
  // The most negative value has no magnitude in 32 bits.
  if (value == INT32_MIN) return false;
  const LONG magnitude = value < 0 ? -value : value;
  return magnitude <= kMaxConfiguredDimension && magnitude % align == 0;
}

}  // namespace

HRESULT ValidateOutputConfig(const LiveVideoOutputConfig* pConfig) {
  if (pConfig == nullptr) return E_POINTER;
  const LiveVideoOutputConfig& c = *pConfig;
  const VideoFormatInfo* info = GetVideoFormatInfo(c.format);
  if (c.format != FMT_None && info == nullptr) return E_INVALIDARG;
  const LONG alignH = info != nullptr ? info->alignH : 1;
  const LONG alignV = info != nullptr ? info->alignV : 1;
  if (c.width < 0 || !DimensionOk(c.width, alignH) || !DimensionOk(c.height, alignV)) return E_INVALIDARG;
  // Only a format with a top-down form of a negative height can take one.
  if (c.height < 0 && (info == nullptr || info->orientation == Orientation::TopDown)) return E_INVALIDARG;
  if (c.HasRate()) {
    if (c.rateNum <= 0 || c.rateDen <= 0 || c.rateNum > kMaxConfiguredRateTerm || c.rateDen > kMaxConfiguredRateTerm) {
      return E_INVALIDARG;
    }
    const int64_t duration = FrameDurationOfRate(c.rateNum, c.rateDen);
    if (duration < kMinConfiguredFrameDuration || duration > kMaxConfiguredFrameDuration) return E_INVALIDARG;
  }
  return S_OK;
}

REFERENCE_TIME OutputConfigFrameDuration(const LiveVideoOutputConfig& config) {
  if (config.rateNum <= 0 || config.rateDen <= 0) return 0;
  return FrameDurationOfRate(config.rateNum, config.rateDen);
}

void FrameRateFromDuration(REFERENCE_TIME duration, LONG* pNum, LONG* pDen) {
  LONG num = 0, den = 0;
  if (duration > 0 && duration <= kMaxConfiguredFrameDuration) {
    // Whole rates first, then the NTSC family: 333667 is 30000/1001 and not 2997/100.
    for (int64_t d : {int64_t{1}, int64_t{1001}}) {
      const int64_t n = (kUnitsPerSecond * d * 2 + duration) / (duration * 2);
      if (n > 0 && n <= kMaxConfiguredRateTerm && FrameDurationOfRate(static_cast<LONG>(n), static_cast<LONG>(d)) == duration) {
        num = static_cast<LONG>(n);
        den = static_cast<LONG>(d);
        break;
      }
    }
    if (num == 0) {
      // 10^7 / duration in lowest terms: both terms within the limit for every duration allowed.
      const int64_t g = std::gcd(kUnitsPerSecond, duration);
      num = static_cast<LONG>(kUnitsPerSecond / g);
      den = static_cast<LONG>(duration / g);
    }
  }
  if (pNum != nullptr) *pNum = num;
  if (pDen != nullptr) *pDen = den;
}
