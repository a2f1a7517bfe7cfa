// Frame rate texts and rationals (see frame_rate.h).
#include "convert/frame_rate.h"

#include <cstdint>
#include <cstdio>
#include <numeric>

namespace {

constexpr int64_t kMaxTerm = 0x7FFFFFFF;
constexpr int64_t kUnitsPerSecond = 10000000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits into *value, stopping before the value leaves 32 signed bits (false then). *count gets
// the number of digits read.
bool ReadDigits(const char** p, int64_t* value, int* count) {
  *value = 0;
  *count = 0;
  while (IsDigit(**p)) {
    *value = *value * 10 + (**p - '0');
    if (*value > kMaxTerm) return false;
    ++*p;
    ++*count;
  }
  return true;
}

}  // namespace

bool ParseFrameRate(const char* text, LONG* pNum, LONG* pDen) {
  if (text == nullptr || pNum == nullptr || pDen == nullptr) return false;
  const char* p = text;
  while (IsBlank(*p)) ++p;
  int64_t num = 0, den = 1;
  int digits = 0;
  if (!ReadDigits(&p, &num, &digits) || digits == 0) return false;
  if (*p == '/' || *p == ':') {
    ++p;
    if (!ReadDigits(&p, &den, &digits) || digits == 0) return false;
  } else if (*p == '.') {
    ++p;
    // Each decimal digit multiplies both terms by ten; the result is reduced afterwards, so
    // "25.000" is 25 and "29.970" is 2997/100.
    int fraction = 0;
    while (IsDigit(*p)) {
      if (num > (INT64_MAX - 9) / 10 || den > INT64_MAX / 10 || ++fraction > 9) return false;
      num = num * 10 + (*p - '0');
      den *= 10;
      ++p;
    }
    if (fraction == 0) return false;
    const int64_t g = std::gcd(num, den);
    if (g > 1) {
      num /= g;
      den /= g;
    }
  }
  while (IsBlank(*p)) ++p;
  if (*p != 0 || num < 1 || den < 1 || num > kMaxTerm || den > kMaxTerm) return false;
  *pNum = static_cast<LONG>(num);
  *pDen = static_cast<LONG>(den);
  return true;
}

void FormatFrameRate(LONG num, LONG den, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = 0;
  if (num < 1 || den < 1) return;
  if (den == 1)
    snprintf(out, size, "%ld", static_cast<long>(num));
  else
    snprintf(out, size, "%ld/%ld", static_cast<long>(num), static_cast<long>(den));
}

REFERENCE_TIME FrameDurationOfRate(LONG num, LONG den) {
  if (num < 1 || den < 1) return 0;
  const int64_t d = (kUnitsPerSecond * den + num / 2) / num;
  return d < 1 ? 1 : d;
}

