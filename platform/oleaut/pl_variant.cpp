// VariantChangeType and VarBstrCmp of the native layer (see pl_variant.h).
#include <oleauto.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- text ------------------------------------------------------------------------------------

// Numbers and dates are ASCII; any other code unit becomes a byte that no parser accepts.
std::string Narrow(BSTR text) {
  // A null BSTR has length 0, so null and empty texts both give an empty string. An embedded NUL
  // also becomes '\x01', so the text is rejected as a whole and not cut short at that point.
  std::string s;
  const UINT n = SysStringLen(text);
  s.reserve(n);
  for (UINT i = 0; i < n; ++i) s += text[i] < 0x80 && text[i] != 0 ? static_cast<char>(text[i]) : '\x01';
  return s;
}

// Widening char by char is enough because ToText passes ASCII digits, signs and words. The caller
// owns the BSTR and has to test it for null.
BSTR Widen(const std::string& s) {
  std::vector<OLECHAR> wide(s.begin(), s.end());
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// These three compare with fixed ASCII characters, so their answers do not change with the C
// locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// ---- numbers in text -------------------------------------------------------------------------

// A number read from text: digits x 10^exponent (no leading or trailing zeros in digits), or a
// hexadecimal/octal value.
struct TextNumber {
  bool negative = false;
  // Empty means zero: "0" and "0.00" both end up so, and the conversions test for it.
  std::string digits;
  int exponent = 0;
  bool radix = false;  // &H or &O
  // Meaningful only with radix set; digits is then left empty.
  ULONGLONG radixValue = 0;
};

// Reads leading signs, digits, fraction, exponent, trailing sign and closing bracket in that
// order, and fails if anything is left over. n is written only on success.
HRESULT ParseNumber(const std::string& s, TextNumber& n) {
  size_t i = 0;
  const size_t end = s.size();
  bool paren = false, plus = false, minus = false, dollar = false;
  // Blanks may stand between the leading signs. Each sign is taken once, and the bracket only
  // before the others; a repeated one ends the loop and then fails as a missing digit.
  for (; i < end; ++i) {
    const char c = s[i];
    if (IsBlank(c)) continue;
    if (c == '(' && !paren && !plus && !minus && !dollar) paren = true;
    else if (c == '+' && !plus) plus = true;
    else if (c == '-' && !minus) minus = true;
    else if (c == '$' && !dollar) dollar = true;
    else break;
  }
  if (i + 1 < end && s[i] == '&' && (Lower(s[i + 1]) == 'h' || Lower(s[i + 1]) == 'o')) {
    if (paren || plus || minus || dollar) return DISP_E_TYPEMISMATCH;
    const unsigned base = Lower(s[i + 1]) == 'h' ? 16 : 8;
    i += 2;
    size_t count = 0;
    ULONGLONG value = 0;
    for (; i < end; ++i, ++count) {
      const char c = Lower(s[i]);
      unsigned d;
      if (IsDigit(c)) d = static_cast<unsigned>(c - '0');
      else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
      else break;
      if (d >= base) return DISP_E_TYPEMISMATCH;
      // Tested before multiplying, because a wrapped product could not be told from a good one.
      // Sixteen F digits fill the 64 bits exactly; one digit more is an overflow.
      if (value > (~0ull - d) / base) return DISP_E_OVERFLOW;
      value = value * base + d;
    }
    while (i < end && IsBlank(s[i])) ++i;
    if (count == 0 || i != end) return DISP_E_TYPEMISMATCH;
    n.radix = true;
    n.radixValue = value;
    return S_OK;
  }
  std::string all;
  size_t fraction = 0;
  // Commas after the first digit are dropped without a look at the grouping, so "1,234" and
  // "12,34" both read as 1234.
  for (; i < end && (IsDigit(s[i]) || (s[i] == ',' && !all.empty())); ++i)
    if (s[i] != ',') all += s[i];
  const bool hadInteger = !all.empty();
  if (i < end && s[i] == '.') {
    for (++i; i < end && IsDigit(s[i]); ++i, ++fraction) all += s[i];
  }
  // ".5" and "5." are numbers, a lone "." is not.
  if (!hadInteger && fraction == 0) return DISP_E_TYPEMISMATCH;
  long exponent = 0;
  if (i < end && Lower(s[i]) == 'e') {
    ++i;
    bool negativeExponent = false;
    if (i < end && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
    size_t count = 0;
    // The exponent stops growing once it reaches 100000, so it stays below a million and cannot
    // overflow. The remaining digits are still consumed.
    for (; i < end && IsDigit(s[i]); ++i, ++count)
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    if (count == 0) return DISP_E_TYPEMISMATCH;
    if (negativeExponent) exponent = -exponent;
  }
  while (i < end && IsBlank(s[i])) ++i;
  // A sign may follow the number if none stood before it: "5-" is -5, while in "-5-" the last
  // character is left over and the text fails.
  if (i < end && (s[i] == '+' || s[i] == '-') && !plus && !minus) {
    minus = s[i] == '-';
    ++i;
  }
  while (i < end && IsBlank(s[i])) ++i;
  if (paren) {
    if (i >= end || s[i] != ')') return DISP_E_TYPEMISMATCH;
    ++i;
    while (i < end && IsBlank(s[i])) ++i;
  }
  if (i != end) return DISP_E_TYPEMISMATCH;

  // "0012.50" gives all = "001250" and fraction = 2. Then first = 2, last = 5, digits = "125" and
  // exponent = 0 - 2 + 1 = -1, which is 125 x 10^-1. If all digits are zero, both ends meet and
  // digits is empty.
  size_t first = 0;
  while (first < all.size() && all[first] == '0') ++first;
  size_t last = all.size();
  while (last > first && all[last - 1] == '0') --last;
  n.negative = minus || paren;
  n.digits = all.substr(first, last - first);
  n.exponent = static_cast<int>(exponent) - static_cast<int>(fraction) + static_cast<int>(all.size() - last);
  return S_OK;
}

// The magnitude of a text number rounded to an integer, half to even. false on overflow.
bool RoundedMagnitude(const TextNumber& n, ULONGLONG& magnitude) {
  // Works on the decimal digits and not through a double, which would lose the last digits of
  // large 64-bit integers. The sign is left to the caller, and ToInteger deals with radix texts
  // before calling.
  magnitude = 0;
  if (n.digits.empty()) return true;
  std::string whole, fraction;
  if (n.exponent >= 0) {
    // 2^64 - 1 has 20 digits, so anything longer cannot fit. Testing first also avoids building a
    // long string of zeros for a text like "1e99999".
    if (n.digits.size() + static_cast<size_t>(n.exponent) > 20) return false;
    whole = n.digits + std::string(static_cast<size_t>(n.exponent), '0');
  } else {
    const size_t k = static_cast<size_t>(-static_cast<long>(n.exponent));
    // k digits stand after the point. 125 x 10^-1 has k = 1 and splits into "12" and "5"; 5 x
    // 10^-3 has k = 3, so the fraction is "005" and whole stays empty.
    if (k >= n.digits.size()) {
      fraction = std::string(k - n.digits.size(), '0') + n.digits;
    } else {
      whole = n.digits.substr(0, n.digits.size() - k);
      fraction = n.digits.substr(n.digits.size() - k);
    }
  }
  if (whole.size() > 20) return false;
  for (char c : whole) {
    const unsigned d = static_cast<unsigned>(c - '0');
    if (magnitude > (~0ull - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  if (!fraction.empty()) {
    // An empty whole part counts as zero, which is even: "0.5" rounds to 0, "2.5" to 2 and "3.5"
    // to 4.
    const bool odd = !whole.empty() && ((whole.back() - '0') & 1) != 0;
    // Trailing zeros were stripped, so any digit after the first makes it more than half.
    if (fraction[0] > '5' || (fraction[0] == '5' && (fraction.size() > 1 || odd))) {
      // Rounding up from the highest value would wrap to 0.
      if (magnitude == ~0ull) return false;
      ++magnitude;
    }
  }
  return true;
}

// A huge exponent makes strtod return infinity, so callers have to test the result before they
// store it.
double TextToDouble(const TextNumber& n) {
  if (n.radix) return static_cast<double>(n.radixValue);
  if (n.digits.empty()) return n.negative ? -0.0 : 0.0;
  char text[64];
  // "0.<digits>e<e>": short whatever the exponent; strtod keeps every digit given.
  const std::string mantissa = n.digits.size() > 40 ? n.digits.substr(0, 40) : n.digits;
  // Counted from all the digits, not from the shortened mantissa, since the point stands before
  // the first one. Digits "123" with exponent 2 become 0.123e5, which is 12300.
  const long e = static_cast<long>(n.exponent) + static_cast<long>(n.digits.size());
  std::snprintf(text, sizeof(text), "%s0.%se%ld", n.negative ? "-" : "", mantissa.c_str(), e);
  return std::strtod(text, nullptr);
}

// ---- dates -----------------------------------------------------------------------------------

constexpr double kMinDate = -657435.0;  // exclusive: 1 January 100 is -657434
constexpr double kMaxDate = 2958466.0;  // exclusive: 31 December 9999 is 2958465
constexpr LONGLONG kDaysTo1970 = 25569;  // 30 December 1899 to 1 January 1970

// Days since 1 January 1970 of a proleptic Gregorian date, and back.
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  // The year is counted from March, so a leap day falls at its end and January and February belong
  // to the year before.
  y -= m <= 2;
  // An era is 400 years or 146097 days. Subtracting 399 first makes the division round down for
  // negative years.
  const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March is month 0 here and February month 11. For 1 January 1970, y = 1969, era = 4, yoe = 369,
  // doy = 306 and doe = 135080; 4 * 146097 + 135080 - 719468 = 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}

void CivilFromDays(LONGLONG z, LONGLONG& y, unsigned& m, unsigned& d) {
  z += 719468;
  const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. For doe = 135080 this is (135080 - 92 + 3 - 0)
  // / 365 = 369; doy is then 306, mp 10, and the date comes back as 1 January 1970.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<LONGLONG>(yoe) + era * 400 + (m <= 2);
}

// m must be 1 to 12, as it indexes the table.
unsigned DaysInMonth(LONGLONG y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Reads a run of digits; false when there is none or it is absurdly long.
bool ReadUnsigned(const std::string& s, size_t& i, unsigned& value, size_t& count) {
  value = 0;
  count = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i, ++count) {
    // At most five digits are taken, so value stays below 100000 and cannot overflow.
    if (count >= 5) return false;
    value = value * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return count > 0;
}

// Accepts a date, a time, or a date, blanks and a time. A time alone keeps day 0, so its value
// lies from 0 up to but not including 1. date is written only on success.
HRESULT ParseDate(const std::string& s, double& date) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  LONGLONG day = 0;
  unsigned n1 = 0;
  size_t len1 = 0;
  if (!ReadUnsigned(s, i, n1, len1)) return DISP_E_TYPEMISMATCH;
  if (i < s.size() && (s[i] == '/' || s[i] == '-')) {
    const char sep = s[i++];
    unsigned n2 = 0, n3 = 0;
    size_t len2 = 0, len3 = 0;
    if (!ReadUnsigned(s, i, n2, len2) || i >= s.size() || s[i] != sep) return DISP_E_TYPEMISMATCH;
    ++i;
    if (!ReadUnsigned(s, i, n3, len3)) return DISP_E_TYPEMISMATCH;
    unsigned y, m, d;
    size_t yearDigits;
    // A first field of more than two digits is a year, and month and day follow; otherwise the
    // order is month, day, year. "2024-3-5" and "3/5/2024" are the same day.
    if (len1 > 2) {
      y = n1, m = n2, d = n3, yearDigits = len1;
    } else {
      m = n1, d = n2, y = n3, yearDigits = len3;
    }
    // The count of digits decides, not the value: "49" is 2049 and "50" is 1950, but "0049" stays
    // 49 and fails the range test.
    if (yearDigits <= 2) y += y < 50 ? 2000 : 1900;
    // The month is tested before DaysInMonth is called, which relies on it.
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return DISP_E_TYPEMISMATCH;
    day = DaysFromCivil(y, m, d) + kDaysTo1970;
    const size_t before = i;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i == s.size()) {
      date = static_cast<double>(day);
      return S_OK;
    }
    // No blank followed the year, as in "1/2/2000x". With a blank, n1 is read again, so both forms
    // reach the time with the hour in n1.
    if (i == before) return DISP_E_TYPEMISMATCH;
    if (!ReadUnsigned(s, i, n1, len1)) return DISP_E_TYPEMISMATCH;
  }

  // The time: n1 is its hour.
  unsigned hour = n1, minute = 0, second = 0;
  size_t count = 0;
  bool colon = false;
  if (i < s.size() && s[i] == ':') {
    colon = true;
    ++i;
    if (!ReadUnsigned(s, i, minute, count)) return DISP_E_TYPEMISMATCH;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!ReadUnsigned(s, i, second, count)) return DISP_E_TYPEMISMATCH;
    }
  }
  while (i < s.size() && IsBlank(s[i])) ++i;
  int half = 0;  // 1 AM, 2 PM
  if (i + 1 < s.size() && Lower(s[i + 1]) == 'm' && (Lower(s[i]) == 'a' || Lower(s[i]) == 'p')) {
    half = Lower(s[i]) == 'a' ? 1 : 2;
    i += 2;
    while (i < s.size() && IsBlank(s[i])) ++i;
  }
  // A lone number is not a time: "15" fails, while "15:00" and "3 PM" pass.
  if (i != s.size() || (!colon && half == 0)) return DISP_E_TYPEMISMATCH;
  if (hour > 23 || minute > 59 || second > 59) return DISP_E_TYPEMISMATCH;
  // 12 AM is hour 0 and 12 PM stays 12, while 3 PM becomes 15.
  if (half == 1 && hour == 12) hour = 0;
  if (half == 2 && hour < 12) hour += 12;
  // 6:00 PM is 64800 seconds or 0.75 of a day, so "1/2/1900 6:00 PM" is 3.75, and "12/29/1899 6:00
  // AM" is -1.25.
  const unsigned seconds = hour * 3600 + minute * 60 + second;
  const double fraction = static_cast<double>(seconds) / 86400.0;
  // Before 30 December 1899 the time counts away from zero, as the day does.
  date = day < 0 ? static_cast<double>(day) - fraction : static_cast<double>(day) + fraction;
  return S_OK;
}

HRESULT FormatDate(double date, std::string& text) {
  // Written as a negation so that NaN, which fails both comparisons, is refused before the cast to
  // an integer.
  if (!(date > kMinDate && date < kMaxDate)) return DISP_E_OVERFLOW;
  LONGLONG day = static_cast<LONGLONG>(date);  // towards zero
  const double fraction = std::fabs(date - static_cast<double>(day));
  LONGLONG seconds = static_cast<LONGLONG>(std::floor(fraction * 86400.0 + 0.5));
  // Rounding to whole seconds can fill the day. Adding one is right for negative dates as well:
  // -1.999999 is the end of 29 December 1899, and the next day is day 0.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  char buffer[64];
  text.clear();
  // Day 0 prints the time alone and a whole number the date alone: 0.75 is "6:00:00 PM", 3.0 is
  // "1/2/1900", and 3.75 has both parts.
  if (day != 0) {
    LONGLONG y;
    unsigned m, d;
    CivilFromDays(day - kDaysTo1970, y, m, d);
    std::snprintf(buffer, sizeof(buffer), "%u/%u/%lld", m, d, static_cast<long long>(y));
    text = buffer;
    if (fraction == 0) return S_OK;
    text += ' ';
  }
  const unsigned hour = static_cast<unsigned>(seconds / 3600);
  std::snprintf(buffer, sizeof(buffer), "%u:%02u:%02u %s", hour % 12 == 0 ? 12 : hour % 12,
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60), hour < 12 ? "AM" : "PM");
  text += buffer;
  return S_OK;
}

// ---- the value between source and destination ------------------------------------------------

struct Number {
  // Says which field is valid: s for kSigned, kBool (-1 or 0) and kCurrency (units times 10000), u
  // for kUnsigned, d for kReal, text for kText. ToNumber sets the pair, and the conversions below
  // read the field that kind selects.
  enum Kind { kSigned, kUnsigned, kReal, kCurrency, kBool, kText } kind = kSigned;
  LONGLONG s = 0;
  ULONGLONG u = 0;
  double d = 0;
  TextNumber text;
};

struct IntegerType {
  VARTYPE vt;
  int bits;
  bool isSigned;
};

// The false result is also how IsSupported and Convert tell integer targets from the others.
bool IntegerTypeOf(VARTYPE vt, IntegerType& t) {
  switch (vt) {
    case VT_I1: t = {vt, 8, true}; return true;
    case VT_UI1: t = {vt, 8, false}; return true;
    case VT_I2: t = {vt, 16, true}; return true;
    case VT_UI2: t = {vt, 16, false}; return true;
    case VT_I4: case VT_INT: t = {vt, 32, true}; return true;
    case VT_UI4: case VT_UINT: t = {vt, 32, false}; return true;
    case VT_I8: t = {vt, 64, true}; return true;
    case VT_UI8: t = {vt, 64, false}; return true;
    default: return false;
  }
}

// Fits a signed or unsigned magnitude into the integer type; the result's bits in *bits.
HRESULT FitInteger(const IntegerType& t, bool negative, ULONGLONG magnitude, ULONGLONG* bits) {
  // Shifting a 64-bit value by 64 is undefined, so that width has its own case.
  const ULONGLONG unsignedMax = t.bits == 64 ? ~0ull : (1ull << t.bits) - 1;
  if (t.isSigned) {
    // A signed type reaches one further below zero. For 8 bits limit is 128: magnitude 128 passes
    // only as a negative, and 127 is the highest positive.
    const ULONGLONG limit = 1ull << (t.bits - 1);
    if (negative ? magnitude > limit : magnitude >= limit) return DISP_E_OVERFLOW;
    *bits = negative ? (~magnitude + 1) : magnitude;
  } else {
    // A negative value that rounded to nothing still fits: "-0.4" arrives with magnitude 0 and
    // gives 0.
    if (negative ? magnitude != 0 : magnitude > unsignedMax) return DISP_E_OVERFLOW;
    *bits = magnitude;
  }
  return S_OK;
}

HRESULT ToInteger(const Number& n, const IntegerType& t, ULONGLONG* bits) {
  switch (n.kind) {
    case Number::kSigned:
      // Negated as an unsigned value, because -n.s would overflow for the lowest LONGLONG.
      return FitInteger(t, n.s < 0, n.s < 0 ? ~static_cast<ULONGLONG>(n.s) + 1 : static_cast<ULONGLONG>(n.s), bits);
    case Number::kUnsigned:
      return FitInteger(t, false, n.u, bits);
    case Number::kBool:
      // True is every bit set, whatever the width.
      *bits = n.s != 0 ? ~0ull : 0;
      return S_OK;
    case Number::kReal: {
      if (std::isnan(n.d)) return DISP_E_OVERFLOW;
      const double r = std::nearbyint(n.d);  // half to even in the default rounding mode
      // Converting a double of 2^64 or more to ULONGLONG is undefined, so this stands before the
      // cast. Infinity ends here too.
      if (std::fabs(r) >= 18446744073709551616.0) return DISP_E_OVERFLOW;
      return FitInteger(t, r < 0, static_cast<ULONGLONG>(std::fabs(r)), bits);
    }
    case Number::kCurrency: {
      LONGLONG q = n.s / 10000;
      const LONGLONG r = n.s % 10000;
      const LONGLONG half = r < 0 ? -r : r;
      // q was cut towards zero, so rounding moves it away from zero, and a tie moves it only when
      // it is odd. 25000 (2.5) stays 2, 35000 gives 4 and -35000 gives -4.
      if (half > 5000 || (half == 5000 && (q & 1) != 0)) q += n.s < 0 ? -1 : 1;
      return FitInteger(t, q < 0, q < 0 ? ~static_cast<ULONGLONG>(q) + 1 : static_cast<ULONGLONG>(q), bits);
    }
    case Number::kText: {
      if (n.text.radix) {
        // Hexadecimal and octal texts are the type's bits when they fit its width.
        if (t.bits < 64 && n.text.radixValue >> t.bits != 0) return DISP_E_OVERFLOW;
        *bits = n.text.radixValue;
        // Extends the sign bit: as VT_I2, "&HFFFF" becomes -1, while "&H7FFF" stays 32767.
        if (t.isSigned && t.bits < 64 && (n.text.radixValue >> (t.bits - 1)) != 0) *bits |= ~0ull << t.bits;
        return S_OK;
      }
      ULONGLONG magnitude;
      if (!RoundedMagnitude(n.text, magnitude)) return DISP_E_OVERFLOW;
      return FitInteger(t, n.text.negative, magnitude, bits);
    }
  }
  return DISP_E_TYPEMISMATCH;
}

double ToDouble(const Number& n) {
  switch (n.kind) {
    case Number::kSigned:
    case Number::kBool: return static_cast<double>(n.s);
    case Number::kUnsigned: return static_cast<double>(n.u);
    case Number::kReal: return n.d;
    case Number::kCurrency: return static_cast<double>(n.s) / 10000.0;
    case Number::kText: return TextToDouble(n.text);
  }
  return 0;
}

HRESULT ToCurrency(const Number& n, LONGLONG* cy) {
  // The most whole units that can be multiplied by 10000 within a LONGLONG; the test comes before
  // the multiplication.
  constexpr LONGLONG kMaxUnits = 922337203685477LL;
  switch (n.kind) {
    case Number::kCurrency: *cy = n.s; return S_OK;
    case Number::kBool:
    case Number::kSigned:
      if (n.s > kMaxUnits || n.s < -kMaxUnits) return DISP_E_OVERFLOW;
      *cy = n.s * 10000;
      return S_OK;
    case Number::kUnsigned:
      if (n.u > static_cast<ULONGLONG>(kMaxUnits)) return DISP_E_OVERFLOW;
      *cy = static_cast<LONGLONG>(n.u) * 10000;
      return S_OK;
    default: {
      // In extended precision, as the 32-bit system computes it, so that ties fall the same way.
      const long double scaled = static_cast<long double>(ToDouble(n)) * 10000.0L;
      if (std::isnan(scaled) || !(scaled > -9223372036854775808.0L && scaled < 9223372036854775808.0L))
        return DISP_E_OVERFLOW;
      // Rounding can carry a value just under 2^63 up to 2^63, so the range is tested again before
      // the cast.
      long double r = std::nearbyint(scaled);
      if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) return DISP_E_OVERFLOW;
      *cy = static_cast<LONGLONG>(r);
      return S_OK;
    }
  }
}

// Looks at the value before any rounding, so 0.4 is true although it would be 0 as an integer.
bool IsNonZero(const Number& n) {
  switch (n.kind) {
    case Number::kSigned:
    case Number::kBool:
    case Number::kCurrency: return n.s != 0;
    case Number::kUnsigned: return n.u != 0;
    case Number::kReal: return n.d != 0;
    case Number::kText: return n.text.radix ? n.text.radixValue != 0 : !n.text.digits.empty();
  }
  return false;
}

std::string FormatReal(double d, int digits) {
  // Answered apart so that negative zero does not print as "-0". For the rest, %G drops trailing
  // zeros and uses an exponent for large values: 1e15 with 15 digits is "1E+15".
  if (d == 0) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.*G", digits, d);
  return buffer;
}

std::string FormatCurrency(LONGLONG cy) {
  const bool negative = cy < 0;
  const ULONGLONG magnitude = negative ? ~static_cast<ULONGLONG>(cy) + 1 : static_cast<ULONGLONG>(cy);
  char buffer[48];
  std::snprintf(buffer, sizeof(buffer), "%s%llu", negative ? "-" : "", static_cast<unsigned long long>(magnitude / 10000));
  std::string text = buffer;
  unsigned fraction = static_cast<unsigned>(magnitude % 10000);
  // 1.05 is stored as 10500, so the remainder 500 prints as ".0500" and is cut to ".05". The
  // padding keeps the inner zero, and since fraction is not 0 the loop stops at a digit before it
  // reaches the point.
  if (fraction != 0) {
    std::snprintf(buffer, sizeof(buffer), ".%04u", fraction);
    std::string tail = buffer;
    while (tail.back() == '0') tail.pop_back();
    text += tail;
  }
  return text;
}

// Covers targets that Convert can produce. VT_EMPTY and a target equal to the source type are
// settled before this is asked.
bool IsSupported(VARTYPE vt) {
  IntegerType t;
  return IntegerTypeOf(vt, t) || vt == VT_R4 || vt == VT_R8 || vt == VT_CY || vt == VT_DATE || vt == VT_BOOL ||
         vt == VT_BSTR;
}

// Chooses the error for a type that is not handled: E_NOTIMPL for those accepted here,
// DISP_E_BADVARTYPE for other values.
bool IsAutomationType(VARTYPE vt) {
  return vt <= VT_DECIMAL || (vt >= VT_I1 && vt <= VT_UINT) || vt == VT_RECORD || vt == VT_INT_PTR ||
         vt == VT_UINT_PTR;
}

// A by-reference source as the value it points at (a BSTR stays the caller's).
HRESULT Dereference(const VARIANT& src, VARIANT& value) {
  // Cleared before src is read, so the two must be different objects.
  value = VARIANT();
  const VARTYPE vt = static_cast<VARTYPE>(src.vt & ~VT_BYREF);
  if (src.byref == nullptr) return E_INVALIDARG;
  value.vt = vt;
  switch (vt) {
    case VT_I1: case VT_UI1: std::memcpy(&value.bVal, src.byref, 1); return S_OK;
    case VT_I2: case VT_UI2: case VT_BOOL: std::memcpy(&value.iVal, src.byref, 2); return S_OK;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: std::memcpy(&value.lVal, src.byref, 4); return S_OK;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: std::memcpy(&value.llVal, src.byref, 8); return S_OK;
    case VT_BSTR: value.bstrVal = *src.pbstrVal; return S_OK;
    // VT_BYREF | VT_VARIANT ends here with E_NOTIMPL. A by-reference array still carries VT_ARRAY
    // in vt and gives DISP_E_BADVARTYPE.
    default: return IsAutomationType(vt) ? E_NOTIMPL : DISP_E_BADVARTYPE;
  }
}

HRESULT ToNumber(const VARIANT& v, Number& n) {
  switch (v.vt) {
    case VT_EMPTY: n.kind = Number::kSigned; n.s = 0; return S_OK;
    case VT_I1: n.kind = Number::kSigned; n.s = v.cVal; return S_OK;
    case VT_I2: n.kind = Number::kSigned; n.s = v.iVal; return S_OK;
    case VT_I4: case VT_INT: n.kind = Number::kSigned; n.s = v.lVal; return S_OK;
    case VT_I8: n.kind = Number::kSigned; n.s = v.llVal; return S_OK;
    case VT_UI1: n.kind = Number::kUnsigned; n.u = v.bVal; return S_OK;
    case VT_UI2: n.kind = Number::kUnsigned; n.u = v.uiVal; return S_OK;
    case VT_UI4: case VT_UINT: n.kind = Number::kUnsigned; n.u = v.ulVal; return S_OK;
    case VT_UI8: n.kind = Number::kUnsigned; n.u = v.ullVal; return S_OK;
    case VT_R4: n.kind = Number::kReal; n.d = v.fltVal; return S_OK;
    // A date counts as its number of days, so 3.75 converted to VT_I4 is 4.
    case VT_R8: case VT_DATE: n.kind = Number::kReal; n.d = v.dblVal; return S_OK;
    case VT_CY: n.kind = Number::kCurrency; n.s = v.cyVal.int64; return S_OK;
    // Any nonzero boolVal becomes -1, so a stored 1 converts just as VARIANT_TRUE does.
    case VT_BOOL: n.kind = Number::kBool; n.s = v.boolVal != 0 ? -1 : 0; return S_OK;
    case VT_BSTR: n.kind = Number::kText; return ParseNumber(Narrow(v.bstrVal), n.text);
    case VT_NULL: case VT_ERROR: return DISP_E_TYPEMISMATCH;
    default: return IsAutomationType(v.vt) ? E_NOTIMPL : DISP_E_BADVARTYPE;
  }
}

HRESULT ToText(const VARIANT& v, USHORT flags, BSTR* result) {
  std::string text;
  switch (v.vt) {
    case VT_EMPTY: break;
    case VT_I1: text = std::to_string(v.cVal); break;
    case VT_I2: text = std::to_string(v.iVal); break;
    case VT_I4: case VT_INT: text = std::to_string(v.lVal); break;
    case VT_I8: text = std::to_string(v.llVal); break;
    case VT_UI1: text = std::to_string(v.bVal); break;
    case VT_UI2: text = std::to_string(v.uiVal); break;
    case VT_UI4: case VT_UINT: text = std::to_string(v.ulVal); break;
    case VT_UI8: text = std::to_string(v.ullVal); break;
    // Seven digits hide the tail a float shows once widened to double: 0.1f prints as "0.1" and
    // not as "0.100000001490116".
    case VT_R4: text = FormatReal(v.fltVal, 7); break;
    case VT_R8: text = FormatReal(v.dblVal, 15); break;
    case VT_CY: text = FormatCurrency(v.cyVal.int64); break;
    case VT_DATE: {
      const HRESULT hr = FormatDate(v.date, text);
      if (FAILED(hr)) return hr;
      break;
    }
    case VT_BOOL:
      // Without either flag a Boolean prints as its number, "-1" for VARIANT_TRUE.
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) text = v.boolVal != 0 ? "True" : "False";
      else text = std::to_string(v.boolVal);
      break;
    case VT_NULL: case VT_ERROR: return DISP_E_TYPEMISMATCH;
    default: return IsAutomationType(v.vt) ? E_NOTIMPL : DISP_E_BADVARTYPE;
  }
  *result = Widen(text);
  return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

// src must not be by reference any more. Conversions that need the text itself come first; the
// others pass through Number. After a failure out may have its type set but owns nothing, so the
// caller can drop it without clearing.
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT& out) {
  out = VARIANT();
  out.vt = vt;
  if (vt == VT_BSTR) return ToText(src, flags, &out.bstrVal);
  // Text has no second chance as a number here: "36526" is neither a date nor a time and fails.
  if (vt == VT_DATE && src.vt == VT_BSTR) {
    double date = 0;
    const HRESULT hr = ParseDate(Narrow(src.bstrVal), date);
    if (SUCCEEDED(hr)) out.date = date;
    return hr;
  }
  // Texts other than these words go on to ParseNumber, so "2" is true, "0" is false and "yes" is a
  // type mismatch.
  if (vt == VT_BOOL && src.vt == VT_BSTR) {
    const std::string text = Narrow(src.bstrVal);
    if (EqualsIgnoringCase(text, "True") || text == "#TRUE#") {
      out.boolVal = VARIANT_TRUE;
      return S_OK;
    }
    if (EqualsIgnoringCase(text, "False") || text == "#FALSE#") {
      out.boolVal = VARIANT_FALSE;
      return S_OK;
    }
  }
  Number n;
  HRESULT hr = ToNumber(src, n);
  if (FAILED(hr)) return hr;
  IntegerType t;
  if (IntegerTypeOf(vt, t)) {
    ULONGLONG bits = 0;
    if (FAILED(hr = ToInteger(n, t, &bits))) return hr;
    // A true Boolean has all bits set, so each width gets its own full pattern: 255 as VT_UI1, -1
    // as VT_I4. Bytes past the width stay 0 from the reset above.
    std::memcpy(&out.llVal, &bits, static_cast<size_t>(t.bits / 8));  // little-endian: the low bytes
    return S_OK;
  }
  switch (vt) {
    case VT_R8:
    case VT_DATE: {
      const double d = ToDouble(n);
      if (std::isinf(d) || std::isnan(d)) return DISP_E_OVERFLOW;
      // The same limits as in FormatDate, so a number accepted as a date can also be printed as
      // one.
      if (vt == VT_DATE && !(d > kMinDate && d < kMaxDate)) return DISP_E_OVERFLOW;
      out.dblVal = d;
      return S_OK;
    }
    case VT_R4: {
      const double d = ToDouble(n);
      // Tested before narrowing, since a double beyond the float range must not reach the cast.
      // NaN needs its own test because it compares false with FLT_MAX.
      if (std::isnan(d) || std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
      out.fltVal = static_cast<float>(d);
      return S_OK;
    }
    case VT_CY: return ToCurrency(n, &out.cyVal.int64);
    case VT_BOOL: out.boolVal = IsNonZero(n) ? VARIANT_TRUE : VARIANT_FALSE; return S_OK;
    default: return IsAutomationType(vt) ? E_NOTIMPL : DISP_E_BADVARTYPE;
  }
}

// ---- comparison ------------------------------------------------------------------------------

// Base letters of Latin-1 0xC0..0xFF (0 for the two signs among them).
const char kLatin1Base[] = "aaaaaaaceeeeiiiidnooooo\0ouuuuyts" "aaaaaaaceeeeiiiidnooooo\0ouuuuyty";

struct Weights {
  // Compared over the whole text before the other two count at all. Both cases of a letter share
  // one value.
  unsigned primary;   // 0: weighed only when all else is equal
  unsigned accent;    // 0 unaccented
  unsigned capital;   // 1 for an upper-case letter
};

Weights WeightsOf(OLECHAR c) {
  if (c == '-' || c == '\'') return {0, 0, 0};
  if (c >= 'a' && c <= 'z') return {0x1000u + (c - 'a') * 2, 0, 0};
  if (c >= 'A' && c <= 'Z') return {0x1000u + (c - 'A') * 2, 0, 1};
  // 0xC7 picks entry 7, 'c', so its primary is 0x1004, the same as for a plain c. The two signs
  // have entry 0 and fall through to the ordering by code.
  if (c >= 0xC0 && c <= 0xFF && kLatin1Base[c - 0xC0] != 0) {
    const char base = kLatin1Base[c - 0xC0];
    // 0xDF is a lower-case letter although it stands in the upper-case half.
    const bool capital = c < 0xE0 && c != 0xDF;
    return {0x1000u + static_cast<unsigned>(base - 'a') * 2, static_cast<unsigned>(c), capital ? 1u : 0u};
  }
  // Other characters sort before the letters (ASCII) or after them, by their code.
  return {c < 0x80 ? static_cast<unsigned>(c) : 0x2000u + c, 0, 0};
}

// Each pass runs over the whole text and counts only if the ones before found no difference. "a"
// sorts before "B" on the first pass, while "ab" and "AB" differ only on the third, where lower
// case comes first.
int CompareLinguistic(const OLECHAR* a, UINT na, const OLECHAR* b, UINT nb, bool ignoreCase) {
  std::vector<Weights> wa, wb;
  for (UINT i = 0; i < na; ++i) wa.push_back(WeightsOf(a[i]));
  for (UINT i = 0; i < nb; ++i) wb.push_back(WeightsOf(b[i]));
  auto level = [](const std::vector<Weights>& x, const std::vector<Weights>& y, unsigned Weights::*field) {
    size_t i = 0, j = 0;
    for (;;) {
      while (i < x.size() && x[i].primary == 0) ++i;
      while (j < y.size() && y[j].primary == 0) ++j;
      // The text that runs out first sorts first: 0 - 1 = -1 when only x has ended, 0 when both
      // have. On later passes they end together, since the first pass found the same run of
      // primaries.
      if (i == x.size() || j == y.size()) return (i == x.size() ? 0 : 1) - (j == y.size() ? 0 : 1);
      if (x[i].*field != y[j].*field) return x[i].*field < y[j].*field ? -1 : 1;
      ++i, ++j;
    }
  };
  int r = level(wa, wb, &Weights::primary);
  if (r == 0) r = level(wa, wb, &Weights::accent);
  if (r == 0 && !ignoreCase) r = level(wa, wb, &Weights::capital);
  if (r == 0) {
    // Hyphens and apostrophes: the string that has them (first) sorts after.
    for (UINT i = 0; r == 0 && (i < na || i < nb); ++i) {
      // wa and wb hold an entry for every character, so i is a position in the text. "co-op" and
      // "coop" first differ at i = 2, where only pa is true, and "co-op" sorts after.
      const bool pa = i < na && wa[i].primary == 0, pb = i < nb && wb[i].primary == 0;
      if (pa != pb) r = pa ? 1 : -1;
    }
  }
  return r;
}

}  // namespace

// Builds the whole result in a local VARIANT and touches the destination only at the end, so
// source and destination may be the same and a failure leaves the destination as it was.
WINOLEAUTAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags, VARTYPE vt) {
  if (pvargDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
  if ((vt & (VT_BYREF | VT_ARRAY | VT_VECTOR)) != 0) return DISP_E_BADVARTYPE;
  // A plain copy of the bits that shares any BSTR or interface pointer with the caller's VARIANT,
  // so src must not be cleared.
  VARIANT src = *pvarSrc;
  if ((src.vt & VT_BYREF) != 0) {
    const HRESULT hr = Dereference(*pvarSrc, src);
    if (FAILED(hr)) return hr;
  } else if ((src.vt & (VT_ARRAY | VT_VECTOR)) != 0) {
    return DISP_E_BADVARTYPE;
  }
  VARIANT result;
  HRESULT hr;
  // Also serves types that Convert does not produce, such as VT_DISPATCH to VT_DISPATCH.
  // VariantCopy gives result its own string or reference, where src only borrows.
  if (src.vt == vt) {
    VariantInit(&result);
    hr = VariantCopy(&result, &src);
  } else if (vt == VT_EMPTY) {
    result = VARIANT();
    result.vt = VT_EMPTY;
    hr = S_OK;
  } else if (!IsSupported(vt)) {
    return IsAutomationType(vt) ? E_NOTIMPL : DISP_E_BADVARTYPE;
  } else {
    hr = Convert(src, wFlags, vt, result);
  }
  if (FAILED(hr)) return hr;
  // The source is read completely before the destination, which may be the source, is cleared.
  if (pvargDest == pvarSrc && (pvarSrc->vt & VT_BYREF) == 0 && pvarSrc->vt == vt) {
    VariantClear(&result);
    return S_OK;
  }
  // Frees what the destination held, so the caller must pass an initialized VARIANT. The
  // assignment after it hands over ownership of any string in result, which is therefore not
  // cleared.
  VariantClear(pvargDest);
  *pvargDest = result;
  return S_OK;
}

WINOLEAUTAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

STDAPI VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags) {
  // A null BSTR has length 0, so it compares equal to an empty one and its characters are not
  // read.
  const UINT na = SysStringLen(bstrLeft), nb = SysStringLen(bstrRight);
  int r;
  // lcid 0 compares code units and ignores dwFlags: "B" (0x42) comes before "a" (0x61). With any
  // other lcid the linguistic order puts "a" first.
  if (lcid == 0) {
    r = 0;
    for (UINT i = 0; r == 0 && i < na && i < nb; ++i)
      if (bstrLeft[i] != bstrRight[i]) r = bstrLeft[i] < bstrRight[i] ? -1 : 1;
    if (r == 0 && na != nb) r = na < nb ? -1 : 1;
  } else {
    r = CompareLinguistic(bstrLeft, na, bstrRight, nb, (dwFlags & NORM_IGNORECASE) != 0);
  }
  return r < 0 ? VARCMP_LT : r > 0 ? VARCMP_GT : VARCMP_EQ;
}
