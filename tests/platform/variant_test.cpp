// VariantChangeType between the scalar automation types and text, and VarBstrCmp. Every text and
// value here is what oleaut32 gives in the English (United States) locale; the test runs on both
// targets, so the native layer is held to it.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

BSTR Bstr(const char* ascii) {
  std::vector<OLECHAR> wide;
  for (const char* p = ascii; *p != 0; ++p) wide.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(*p)));
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string Ascii(BSTR b) {
  std::string s;
  for (UINT i = 0; i < SysStringLen(b); ++i) s += static_cast<char>(b[i]);
  return s;
}

// A value of type vt from the low bytes of bits (integers, VT_BOOL, VT_CY) or from real.
VARIANT Make(VARTYPE vt, LONGLONG bits, double real = 0) {
  VARIANT v;
  std::memset(&v, 0, sizeof(v));
  v.vt = vt;
  if (vt == VT_R4) v.fltVal = static_cast<float>(real);
  else if (vt == VT_R8 || vt == VT_DATE) v.dblVal = real;
  else v.llVal = bits;
  return v;
}

// The value of a converted variant as the test tables write it.
std::string ValueText(const VARIANT& v) {
  char buffer[64];
  switch (v.vt) {
    case VT_I1: std::snprintf(buffer, sizeof(buffer), "%d", v.cVal); break;
    case VT_UI1: std::snprintf(buffer, sizeof(buffer), "%u", v.bVal); break;
    case VT_I2: std::snprintf(buffer, sizeof(buffer), "%d", v.iVal); break;
    case VT_UI2: std::snprintf(buffer, sizeof(buffer), "%u", v.uiVal); break;
    case VT_I4: case VT_INT: std::snprintf(buffer, sizeof(buffer), "%ld", static_cast<long>(v.lVal)); break;
    case VT_UI4: case VT_UINT: std::snprintf(buffer, sizeof(buffer), "%lu", static_cast<unsigned long>(v.ulVal)); break;
    case VT_I8: std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(v.llVal)); break;
    case VT_UI8: std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(v.ullVal)); break;
    case VT_R4: std::snprintf(buffer, sizeof(buffer), "%.9g", v.fltVal); break;
    case VT_R8: case VT_DATE: std::snprintf(buffer, sizeof(buffer), "%.17g", v.dblVal); break;
    case VT_BOOL: std::snprintf(buffer, sizeof(buffer), "%d", v.boolVal); break;
    case VT_CY: std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(v.cyVal.int64)); break;
    case VT_BSTR: return "'" + Ascii(v.bstrVal) + "'";
    default: return "vt " + std::to_string(v.vt);
  }
  return buffer;
}

struct ToTextCase {
  const char* name;
  VARTYPE vt;
  LONGLONG bits;
  double real;
  USHORT flags;
  const char* text;
};

void PrintTo(const ToTextCase& c, std::ostream* os) { *os << c.name; }

const ToTextCase kToTextCases[] = {
    {"I1Min", VT_I1, -128, 0, 0, "-128"},
    {"UI1Max", VT_UI1, 255, 0, 0, "255"},
    {"I2Min", VT_I2, -32768, 0, 0, "-32768"},
    {"UI2Max", VT_UI2, 65535, 0, 0, "65535"},
    {"I4Min", VT_I4, -2147483647 - 1, 0, 0, "-2147483648"},
    {"UI4Max", VT_UI4, 4294967295LL, 0, 0, "4294967295"},
    {"I8Min", VT_I8, -9223372036854775807LL - 1, 0, 0, "-9223372036854775808"},
    {"UI8Max", VT_UI8, -1, 0, 0, "18446744073709551615"},
    {"Int", VT_INT, -5, 0, 0, "-5"},
    {"UInt", VT_UINT, 7, 0, 0, "7"},
    {"R8Tenth", VT_R8, 0, 0.1, 0, "0.1"},
    {"R8Decimals", VT_R8, 0, -1234.5678, 0, "-1234.5678"},
    {"R8FifteenDigits", VT_R8, 0, 123456789012345.0, 0, "123456789012345"},
    {"R8SixteenDigits", VT_R8, 0, 1234567890123456.0, 0, "1.23456789012346E+15"},
    {"R8Large", VT_R8, 0, 123456789012345678.0, 0, "1.23456789012346E+17"},
    {"R8PowerOfTen", VT_R8, 0, 1e15, 0, "1E+15"},
    {"R8Small", VT_R8, 0, 1e-5, 0, "1E-05"},
    {"R8TenThousandth", VT_R8, 0, 0.0001, 0, "0.0001"},
    {"R8SmallWithDigits", VT_R8, 0, 1.5e-7, 0, "1.5E-07"},
    {"R8Third", VT_R8, 0, 1.0 / 3, 0, "0.333333333333333"},
    {"R8TwoThirds", VT_R8, 0, 2.0 / 3, 0, "0.666666666666667"},
    {"R8NearlyPointThree", VT_R8, 0, 0.1 + 0.2, 0, "0.3"},
    {"R8Huge", VT_R8, 0, 1e300, 0, "1E+300"},
    {"R8Max", VT_R8, 0, 1.7976931348623157e308, 0, "1.79769313486232E+308"},
    {"R8Denormal", VT_R8, 0, 5e-324, 0, "4.94065645841247E-324"},
    {"R8Zero", VT_R8, 0, 0.0, 0, "0"},
    {"R8NegativeZero", VT_R8, 0, -0.0, 0, "0"},
    {"R4Pi", VT_R4, 0, 3.14159274, 0, "3.141593"},
    {"R4Tenth", VT_R4, 0, 0.1, 0, "0.1"},
    {"R4SevenDigits", VT_R4, 0, 1234567.0, 0, "1234567"},
    {"R4EightDigits", VT_R4, 0, 12345678.0, 0, "1.234568E+07"},
    {"R4PowerOfTen", VT_R4, 0, 1e7, 0, "1E+07"},
    {"R4Small", VT_R4, 0, 1e-5, 0, "1E-05"},
    {"R4Negative", VT_R4, 0, -2.5, 0, "-2.5"},
    {"BoolTrue", VT_BOOL, VARIANT_TRUE, 0, 0, "-1"},
    {"BoolFalse", VT_BOOL, VARIANT_FALSE, 0, 0, "0"},
    {"BoolOne", VT_BOOL, 1, 0, 0, "1"},
    {"BoolTrueAlpha", VT_BOOL, VARIANT_TRUE, 0, VARIANT_ALPHABOOL, "True"},
    {"BoolFalseAlpha", VT_BOOL, VARIANT_FALSE, 0, VARIANT_ALPHABOOL, "False"},
    {"BoolTrueLocal", VT_BOOL, VARIANT_TRUE, 0, VARIANT_LOCALBOOL, "True"},
    {"CyOneAndAHalf", VT_CY, 15000, 0, 0, "1.5"},
    {"CyFourDecimals", VT_CY, -12345, 0, 0, "-1.2345"},
    {"CyZero", VT_CY, 0, 0, 0, "0"},
    {"CyWhole", VT_CY, 100000000, 0, 0, "10000"},
    {"CyMax", VT_CY, 9223372036854775807LL, 0, 0, "922337203685477.5807"},
    {"CyThousandth", VT_CY, 10, 0, 0, "0.001"},
    {"DateZero", VT_DATE, 0, 0.0, 0, "12:00:00 AM"},
    {"DateOne", VT_DATE, 0, 1.0, 0, "12/31/1899"},
    {"DateMillennium", VT_DATE, 0, 36526.0, 0, "1/1/2000"},
    {"DateNoon", VT_DATE, 0, 36526.5, 0, "1/1/2000 12:00:00 PM"},
    {"DateAfternoon", VT_DATE, 0, 36527.6423726852, 0, "1/2/2000 3:25:01 PM"},
    {"DateTimeOnly", VT_DATE, 0, 0.25, 0, "6:00:00 AM"},
    {"DateBefore1900", VT_DATE, 0, -1.25, 0, "12/29/1899 6:00:00 AM"},
    {"DateBefore1900NoTime", VT_DATE, 0, -1.0, 0, "12/29/1899"},
    {"DateLast", VT_DATE, 0, 2958465.99998843, 0, "12/31/9999 11:59:59 PM"},
    {"DateFirst", VT_DATE, 0, -657434.0, 0, "1/1/100"},
    {"DateRoundsToTheSecond", VT_DATE, 0, 36526.000011574, 0, "1/1/2000 12:00:01 AM"},
    {"DateTimeRoundingToMidnight", VT_DATE, 0, 45000.0000057870, 0, "3/15/2023 12:00:00 AM"},
    {"Empty", VT_EMPTY, 0, 0, 0, ""},
};

class VariantToTextTest : public testing::TestWithParam<ToTextCase> {};

TEST_P(VariantToTextTest, GivesTheSystemsText) {
  const ToTextCase& c = GetParam();
  VARIANT src = Make(c.vt, c.bits, c.real);
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(S_OK, VariantChangeType(&out, &src, c.flags, VT_BSTR));
  ASSERT_EQ(VT_BSTR, out.vt);
  EXPECT_EQ(c.text, Ascii(out.bstrVal));
  VariantClear(&out);
}

INSTANTIATE_TEST_SUITE_P(Values, VariantToTextTest, testing::ValuesIn(kToTextCases),
                         [](const testing::TestParamInfo<ToTextCase>& i) { return std::string(i.param.name); });

struct FromTextCase {
  const char* name;
  const char* text;
  VARTYPE vt;
  HRESULT result;
  const char* value;  // ValueText of the result
  // 64-bit Windows' oleaut32 converts in SSE doubles, rounding once; the 32-bit one rounds twice
  // through the x87's extended precision, and the native layer follows the 32-bit product. Where
  // the two differ in the last digit, the 64-bit text (null: the same).
  const char* value64 = nullptr;
};

void PrintTo(const FromTextCase& c, std::ostream* os) { *os << c.name; }

const FromTextCase kFromTextCases[] = {
    {"Plain", "42", VT_I4, S_OK, "42"},
    {"Blanks", " 42 ", VT_I4, S_OK, "42"},
    {"Tabs", "\t7\t", VT_I4, S_OK, "7"},
    {"LineBreaks", "\r\n5\r\n", VT_I4, S_OK, "5"},
    {"Plus", "+42", VT_I4, S_OK, "42"},
    {"Minus", "-42", VT_I4, S_OK, "-42"},
    {"TrailingMinus", "5-", VT_I4, S_OK, "-5"},
    {"TrailingPlus", "5+", VT_I4, S_OK, "5"},
    {"Parentheses", "(5)", VT_I4, S_OK, "-5"},
    {"Dollar", "$5", VT_I4, S_OK, "5"},
    {"DollarInParentheses", "($5)", VT_I4, S_OK, "-5"},
    {"MinusThenDollar", "-$5", VT_I4, S_OK, "-5"},
    {"Thousands", "1,000", VT_I4, S_OK, "1000"},
    {"ThousandsAnywhere", "1,2,3", VT_I4, S_OK, "123"},
    {"LeadingComma", ",5", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"HalfRoundsToEvenDown", "2.5", VT_I4, S_OK, "2"},
    {"HalfRoundsToEvenUp", "3.5", VT_I4, S_OK, "4"},
    {"NegativeHalf", "-2.5", VT_I4, S_OK, "-2"},
    {"AboveHalf", "1.5000001", VT_I4, S_OK, "2"},
    {"PointFive", ".5", VT_I4, S_OK, "0"},
    {"TrailingPoint", "5.", VT_I4, S_OK, "5"},
    {"Exponent", "1e3", VT_I4, S_OK, "1000"},
    {"ExponentWithSign", "1e+2", VT_I4, S_OK, "100"},
    {"ExponentFraction", "1.5e1", VT_I4, S_OK, "15"},
    {"NegativeExponent", "1e-2", VT_I4, S_OK, "0"},
    {"ExponentWithoutDigits", "1E", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"DExponent", "1d2", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"Hex", "&H1F", VT_I4, S_OK, "31"},
    {"HexLowerCase", "&h1f", VT_I4, S_OK, "31"},
    {"HexBlanks", " &H1F ", VT_I4, S_OK, "31"},
    {"HexFillsI2", "&HFFFF", VT_I2, S_OK, "-1"},
    {"HexInI4", "&HFFFF", VT_I4, S_OK, "65535"},
    {"HexFillsI4", "&HFFFFFFFF", VT_I4, S_OK, "-1"},
    {"HexInUI4", "&HFFFFFFFF", VT_UI4, S_OK, "4294967295"},
    {"HexTooWideForI2", "&H10000", VT_I2, DISP_E_OVERFLOW, nullptr},
    {"HexAsReal", "&H1F", VT_R8, S_OK, "31"},
    {"Octal", "&o17", VT_I4, S_OK, "15"},
    {"BadOctal", "&O8", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"HexWithoutDigits", "&H", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"CStyleHex", "0x10", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"Letters", "abc", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"EmptyText", "", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"TrailingLetters", "42abc", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"TwoPoints", "1.2.3", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"InnerBlank", "1 000", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"TwoPlus", "++1", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"OpenParenthesis", "(5", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"I4Max", "2147483647", VT_I4, S_OK, "2147483647"},
    {"I4Overflow", "2147483648", VT_I4, DISP_E_OVERFLOW, nullptr},
    {"I4Min", "-2147483648", VT_I4, S_OK, "-2147483648"},
    {"I1Max", "127", VT_I1, S_OK, "127"},
    {"I1Overflow", "128", VT_I1, DISP_E_OVERFLOW, nullptr},
    {"I1Min", "-128", VT_I1, S_OK, "-128"},
    {"I1Underflow", "-129", VT_I1, DISP_E_OVERFLOW, nullptr},
    {"UI1Max", "255", VT_UI1, S_OK, "255"},
    {"UI1Negative", "-1", VT_UI1, DISP_E_OVERFLOW, nullptr},
    {"UI1HalfToEven", "254.5", VT_UI1, S_OK, "254"},
    {"UI1HalfOverflows", "255.5", VT_UI1, DISP_E_OVERFLOW, nullptr},
    {"I2Min", "-32768", VT_I2, S_OK, "-32768"},
    {"UI2Max", "65535", VT_UI2, S_OK, "65535"},
    {"UI4Max", "4294967295", VT_UI4, S_OK, "4294967295"},
    {"UI4Overflow", "4294967296", VT_UI4, DISP_E_OVERFLOW, nullptr},
    {"UI4NegativeRoundingToZero", "-0.5", VT_UI4, S_OK, "0"},
    {"UI4NegativeRoundingToMinusOne", "-0.6", VT_UI4, DISP_E_OVERFLOW, nullptr},
    {"I8Max", "9223372036854775807", VT_I8, S_OK, "9223372036854775807"},
    {"I8Min", "-9223372036854775808", VT_I8, S_OK, "-9223372036854775808"},
    {"I8Overflow", "9223372036854775808", VT_I8, DISP_E_OVERFLOW, nullptr},
    {"I8HalfToEven", "12345678901234567.5", VT_I8, S_OK, "12345678901234568"},
    {"I8ThirtyDigits", "123456789012345678901234567890", VT_I8, DISP_E_OVERFLOW, nullptr},
    {"UI8Max", "18446744073709551615", VT_UI8, S_OK, "18446744073709551615"},
    {"UI8Overflow", "18446744073709551616", VT_UI8, DISP_E_OVERFLOW, nullptr},
    {"R8Tenth", "0.1", VT_R8, S_OK, "0.10000000000000001"},
    {"R8Exponent", "1E+20", VT_R8, S_OK, "1e+20"},
    {"R8NegativeExponent", "1.5E-05", VT_R8, S_OK, "1.5e-05"},
    {"R8Blanks", "  -2.5e3  ", VT_R8, S_OK, "-2500"},
    {"R8Thousands", "1,234.5", VT_R8, S_OK, "1234.5"},
    {"R8SeventeenDigits", "0.30000000000000004", VT_R8, S_OK, "0.30000000000000004"},
    {"R8Tiny", "0.000000000000000000001", VT_R8, S_OK, "9.9999999999999991e-22", "1.0000000000000001e-21"},
    {"R8ThirtyDigits", "123456789012345678901234567890", VT_R8, S_OK, "1.2345678901234568e+29", "1.2345678901234566e+29"},
    {"R8Overflow", "1e400", VT_R8, DISP_E_OVERFLOW, nullptr},
    {"R8NegativeOverflow", "-1e400", VT_R8, DISP_E_OVERFLOW, nullptr},
    {"R8Underflow", "1e-400", VT_R8, S_OK, "0"},
    {"R8Infinity", "inf", VT_R8, DISP_E_TYPEMISMATCH, nullptr},
    {"R8NotANumber", "NaN", VT_R8, DISP_E_TYPEMISMATCH, nullptr},
    {"R8NegativeZero", "-0", VT_R8, S_OK, "-0"},
    {"R8ExponentAfterPoint", "1e2.5", VT_R8, DISP_E_TYPEMISMATCH, nullptr},
    {"R4Pi", "3.14159274", VT_R4, S_OK, "3.14159274"},
    {"R4Largest", "3.4e38", VT_R4, S_OK, "3.39999995e+38"},
    {"R4Overflow", "3.5e38", VT_R4, DISP_E_OVERFLOW, nullptr},
    {"BoolTrue", "True", VT_BOOL, S_OK, "-1"},
    {"BoolTrueLowerCase", "true", VT_BOOL, S_OK, "-1"},
    {"BoolTrueUpperCase", "TRUE", VT_BOOL, S_OK, "-1"},
    {"BoolFalse", "False", VT_BOOL, S_OK, "0"},
    {"BoolFalseLowerCase", "false", VT_BOOL, S_OK, "0"},
    {"BoolHashTrue", "#TRUE#", VT_BOOL, S_OK, "-1"},
    {"BoolHashFalse", "#FALSE#", VT_BOOL, S_OK, "0"},
    {"BoolMinusOne", "-1", VT_BOOL, S_OK, "-1"},
    {"BoolZero", "0", VT_BOOL, S_OK, "0"},
    {"BoolOne", "1", VT_BOOL, S_OK, "-1"},
    {"BoolFraction", "0.4", VT_BOOL, S_OK, "-1"},
    {"BoolYes", "yes", VT_BOOL, DISP_E_TYPEMISMATCH, nullptr},
    {"BoolWithBlanks", " True ", VT_BOOL, DISP_E_TYPEMISMATCH, nullptr},
    {"BoolEmpty", "", VT_BOOL, DISP_E_TYPEMISMATCH, nullptr},
    {"BoolPartialWord", "Tru", VT_BOOL, DISP_E_TYPEMISMATCH, nullptr},
    {"BoolWordAsInteger", "True", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"CyOneAndAHalf", "1.5", VT_CY, S_OK, "15000"},
    {"CyRoundsUp", "1.23456", VT_CY, S_OK, "12346"},
    {"CyTieAbove", "1.23455", VT_CY, S_OK, "12346"},
    {"CyTieBelow", "1.23445", VT_CY, S_OK, "12345"},
    {"CyQuarterTie", "0.00025", VT_CY, S_OK, "3"},
    {"CyNegative", "-1.5", VT_CY, S_OK, "-15000"},
    {"CyDollar", "$1.5", VT_CY, S_OK, "15000"},
    {"CyExponent", "1e3", VT_CY, S_OK, "10000000"},
    {"CyLargeWhole", "922337203685477", VT_CY, S_OK, "9223372036854770000"},
    {"CyOverflow", "922337203685477.5807", VT_CY, DISP_E_OVERFLOW, nullptr},
    {"CyNegativeOverflow", "-922337203685477.5808", VT_CY, DISP_E_OVERFLOW, nullptr},
    {"DateOnly", "1/1/2000", VT_DATE, S_OK, "36526"},
    {"DateNoon", "1/1/2000 12:00:00 PM", VT_DATE, S_OK, "36526.5"},
    {"DateAfternoon", "1/2/2000 3:25:02 PM", VT_DATE, S_OK, "36527.642384259256"},
    {"DateMidnight", "1/1/2000 12:00:00 AM", VT_DATE, S_OK, "36526"},
    {"DateHalfPastNoon", "1/1/2000 12:30 PM", VT_DATE, S_OK, "36526.520833333336"},
    {"DateZeroHourAm", "1/1/2000 0:30 AM", VT_DATE, S_OK, "36526.020833333336"},
    {"DateHourAndPm", "1/1/2000 3 PM", VT_DATE, S_OK, "36526.625"},
    {"DatePmJoined", "1/1/2000 3PM", VT_DATE, S_OK, "36526.625"},
    {"DatePmLowerCase", "1/1/2000 3:00pm", VT_DATE, S_OK, "36526.625"},
    {"DateTwoBlanks", "1/1/2000  3:00:00  PM", VT_DATE, S_OK, "36526.625"},
    {"DateSecondsWithoutHalf", "1/1/2000 1:2:3", VT_DATE, S_OK, "36526.043090277781", "36526.043090277773"},
    {"TimeMidnight", "12:00:00 AM", VT_DATE, S_OK, "0"},
    {"TimeMorning", "6:00:00 AM", VT_DATE, S_OK, "0.25"},
    {"Time24Hour", "13:45", VT_DATE, S_OK, "0.57291666666666663"},
    {"TimeHalfPast", "1:30 PM", VT_DATE, S_OK, "0.5625"},
    {"DateIso", "2000-01-01", VT_DATE, S_OK, "36526"},
    {"DateIsoWithTime", "2000-01-01 13:45:10", VT_DATE, S_OK, "36526.57303240741", "36526.573032407403"},
    {"DateYearFirst", "1999/1/2", VT_DATE, S_OK, "36162"},
    {"DateHyphens", "1-1-1999", VT_DATE, S_OK, "36161"},
    {"DateBlanks", " 1/1/1999", VT_DATE, S_OK, "36161"},
    {"DateBefore1900", "12/29/1899 6:00:00 AM", VT_DATE, S_OK, "-1.25"},
    {"DateDayOne", "12/31/1899", VT_DATE, S_OK, "1"},
    {"DateDayZero", "12/30/1899", VT_DATE, S_OK, "0"},
    {"DateLast", "12/31/9999 11:59:59 PM", VT_DATE, S_OK, "2958465.999988426"},
    {"DateFirst", "1/1/100", VT_DATE, S_OK, "-657434"},
    {"DateTwoDigitYear99", "1/1/99", VT_DATE, S_OK, "36161"},
    {"DateTwoDigitYear50", "1/1/50", VT_DATE, S_OK, "18264"},
    {"DateTwoDigitYear49", "1/1/49", VT_DATE, S_OK, "54424"},
    {"DateTwoDigitYear30", "1/1/30", VT_DATE, S_OK, "47484"},
    {"DateLeapDay", "2/29/2000", VT_DATE, S_OK, "36585"},
    {"DateNoLeapDay1900", "2/29/1900", VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
    {"DateNoLeapDay2001", "2/29/2001", VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
    {"DateDay32", "1/32/1999", VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
    {"DateYear10000", "1/1/10000", VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
    {"TimeHour24", "1/1/2000 24:00:00", VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
    {"TimeMinute60", "1/1/2000 10:60", VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
    {"TimeSecond60", "1/1/2000 10:59:60", VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
    {"TimeFractionalSeconds", "12:30:15.5", VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
    {"DateIsoT", "2000-01-01T03:00:00", VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
    {"DateWord", "abc", VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
};

class VariantFromTextTest : public testing::TestWithParam<FromTextCase> {};

TEST_P(VariantFromTextTest, ReadsTheTextAsTheSystemDoes) {
  const FromTextCase& c = GetParam();
  VARIANT src;
  src.vt = VT_BSTR;
  src.bstrVal = Bstr(c.text);
  VARIANT out = Make(VT_I4, 0x5A5A);
  const HRESULT hr = VariantChangeType(&out, &src, 0, c.vt);
  EXPECT_EQ(c.result, hr);
  if (c.value != nullptr && SUCCEEDED(hr)) {
    EXPECT_EQ(c.vt, out.vt);
#ifdef _WIN64
    EXPECT_EQ(c.value64 != nullptr ? c.value64 : c.value, ValueText(out));
#else
    EXPECT_EQ(c.value, ValueText(out));
#endif
  } else {
    // A failed conversion leaves the destination as it was.
    EXPECT_EQ(VT_I4, out.vt);
    EXPECT_EQ(0x5A5A, out.lVal);
  }
  VariantClear(&src);
}

INSTANTIATE_TEST_SUITE_P(Texts, VariantFromTextTest, testing::ValuesIn(kFromTextCases),
                         [](const testing::TestParamInfo<FromTextCase>& i) { return std::string(i.param.name); });

struct NumericCase {
  const char* name;
  VARTYPE from;
  LONGLONG bits;
  double real;
  VARTYPE to;
  HRESULT result;
  const char* value;
};

void PrintTo(const NumericCase& c, std::ostream* os) { *os << c.name; }

const NumericCase kNumericCases[] = {
    {"BoolToI1", VT_BOOL, VARIANT_TRUE, 0, VT_I1, S_OK, "-1"},
    {"BoolToUI1", VT_BOOL, VARIANT_TRUE, 0, VT_UI1, S_OK, "255"},
    {"BoolToUI2", VT_BOOL, VARIANT_TRUE, 0, VT_UI2, S_OK, "65535"},
    {"BoolToI4", VT_BOOL, VARIANT_TRUE, 0, VT_I4, S_OK, "-1"},
    {"BoolToUI4", VT_BOOL, VARIANT_TRUE, 0, VT_UI4, S_OK, "4294967295"},
    {"BoolToUI8", VT_BOOL, VARIANT_TRUE, 0, VT_UI8, S_OK, "18446744073709551615"},
    {"BoolToR8", VT_BOOL, VARIANT_TRUE, 0, VT_R8, S_OK, "-1"},
    {"BoolToCy", VT_BOOL, VARIANT_TRUE, 0, VT_CY, S_OK, "-10000"},
    {"BoolFalseToI4", VT_BOOL, VARIANT_FALSE, 0, VT_I4, S_OK, "0"},
    {"I4ToBool", VT_I4, -1, 0, VT_BOOL, S_OK, "-1"},
    {"I4ToR4", VT_I4, -1, 0, VT_R4, S_OK, "-1"},
    {"I4ToCy", VT_I4, -1, 0, VT_CY, S_OK, "-10000"},
    {"I4ToDate", VT_I4, -1, 0, VT_DATE, S_OK, "-1"},
    {"I4NegativeToUI1", VT_I4, -1, 0, VT_UI1, DISP_E_OVERFLOW, nullptr},
    {"I4TooLargeForUI1", VT_I4, 300, 0, VT_UI1, DISP_E_OVERFLOW, nullptr},
    {"I4TooLargeForI1", VT_I4, 300, 0, VT_I1, DISP_E_OVERFLOW, nullptr},
    {"R8HalfToI1", VT_R8, 0, 2.5, VT_I1, S_OK, "2"},
    {"R8HalfToI4", VT_R8, 0, 2.5, VT_I4, S_OK, "2"},
    {"R8NegativeHalfToI4", VT_R8, 0, -2.5, VT_I4, S_OK, "-2"},
    {"R8HalfToUI4", VT_R8, 0, 2.5, VT_UI4, S_OK, "2"},
    {"R8HalfToI8", VT_R8, 0, 2.5, VT_I8, S_OK, "2"},
    {"R8ToBool", VT_R8, 0, 0.1, VT_BOOL, S_OK, "-1"},
    {"R8ToCy", VT_R8, 0, 2.5, VT_CY, S_OK, "25000"},
    {"R8ToDate", VT_R8, 0, 2.5, VT_DATE, S_OK, "2.5"},
    {"R8ToR4", VT_R8, 0, 2.5, VT_R4, S_OK, "2.5"},
    {"R8TinyToR4", VT_R8, 0, 1e-50, VT_R4, S_OK, "0"},
    {"R8HugeToR4", VT_R8, 0, 1e300, VT_R4, DISP_E_OVERFLOW, nullptr},
    {"R8HugeToI4", VT_R8, 0, 1e300, VT_I4, DISP_E_OVERFLOW, nullptr},
    {"R8HugeToCy", VT_R8, 0, 1e300, VT_CY, DISP_E_OVERFLOW, nullptr},
    {"R8AfterLastDate", VT_R8, 0, 2958466.0, VT_DATE, DISP_E_OVERFLOW, nullptr},
    {"R8BeforeFirstDate", VT_R8, 0, -657435.0, VT_DATE, DISP_E_OVERFLOW, nullptr},
    {"R4ToR8", VT_R4, 0, 0.1, VT_R8, S_OK, "0.10000000149011612"},
    {"CyHalfToI4", VT_CY, 25000, 0, VT_I4, S_OK, "2"},
    {"CyOtherHalfToI4", VT_CY, 35000, 0, VT_I4, S_OK, "4"},
    {"CyNegativeToI4", VT_CY, -25001, 0, VT_I4, S_OK, "-3"},
    {"CyToR8", VT_CY, 25000, 0, VT_R8, S_OK, "2.5"},
    {"CyToBool", VT_CY, 25000, 0, VT_BOOL, S_OK, "-1"},
    {"DateToI4", VT_DATE, 0, 1.75, VT_I4, S_OK, "2"},
    {"DateToR8", VT_DATE, 0, 1.75, VT_R8, S_OK, "1.75"},
    {"UI8MaxToR8", VT_UI8, -1, 0, VT_R8, S_OK, "1.8446744073709552e+19"},
    {"EmptyToI4", VT_EMPTY, 0, 0, VT_I4, S_OK, "0"},
    {"EmptyToR8", VT_EMPTY, 0, 0, VT_R8, S_OK, "0"},
    {"EmptyToBool", VT_EMPTY, 0, 0, VT_BOOL, S_OK, "0"},
    {"EmptyToCy", VT_EMPTY, 0, 0, VT_CY, S_OK, "0"},
    {"EmptyToDate", VT_EMPTY, 0, 0, VT_DATE, S_OK, "0"},
    {"EmptyToUI8", VT_EMPTY, 0, 0, VT_UI8, S_OK, "0"},
    {"NullToI4", VT_NULL, 0, 0, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"NullToText", VT_NULL, 0, 0, VT_BSTR, DISP_E_TYPEMISMATCH, nullptr},
    {"ErrorToI4", VT_ERROR, 5, 0, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"ErrorToText", VT_ERROR, 5, 0, VT_BSTR, DISP_E_TYPEMISMATCH, nullptr},
};

class VariantNumericTest : public testing::TestWithParam<NumericCase> {};

TEST_P(VariantNumericTest, ConvertsBetweenScalarTypes) {
  const NumericCase& c = GetParam();
  VARIANT src = Make(c.from, c.bits, c.real);
  VARIANT out;
  VariantInit(&out);
  const HRESULT hr = VariantChangeType(&out, &src, 0, c.to);
  EXPECT_EQ(c.result, hr);
  if (c.value != nullptr && SUCCEEDED(hr)) {
    EXPECT_EQ(c.value, ValueText(out));
  }
  if (FAILED(hr)) {
    EXPECT_EQ(VT_EMPTY, out.vt);
  }
  VariantClear(&out);
}

INSTANTIATE_TEST_SUITE_P(Values, VariantNumericTest, testing::ValuesIn(kNumericCases),
                         [](const testing::TestParamInfo<NumericCase>& i) { return std::string(i.param.name); });

TEST(VariantChangeTypeTest, ConvertsInPlace) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = Bstr("42");
  ASSERT_EQ(S_OK, VariantChangeType(&v, &v, 0, VT_I4));
  EXPECT_EQ(VT_I4, v.vt);
  EXPECT_EQ(42, v.lVal);
  ASSERT_EQ(S_OK, VariantChangeType(&v, &v, 0, VT_BSTR));
  EXPECT_EQ("42", Ascii(v.bstrVal));
  ASSERT_EQ(S_OK, VariantChangeType(&v, &v, 0, VT_BSTR));
  EXPECT_EQ("42", Ascii(v.bstrVal));
  VariantClear(&v);
}

TEST(VariantChangeTypeTest, ReadsThroughAReference) {
  LONG value = 7;
  VARIANT ref;
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &value;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(S_OK, VariantChangeType(&out, &ref, 0, VT_BSTR));
  EXPECT_EQ("7", Ascii(out.bstrVal));
  VariantClear(&out);
  BSTR text = Bstr("12");
  ref.vt = VT_BSTR | VT_BYREF;
  ref.pbstrVal = &text;
  ASSERT_EQ(S_OK, VariantChangeType(&out, &ref, 0, VT_UI1));
  EXPECT_EQ(12, out.bVal);
  ASSERT_EQ(S_OK, VariantChangeType(&out, &ref, 0, VT_BSTR));
  EXPECT_EQ("12", Ascii(out.bstrVal));
  EXPECT_NE(text, out.bstrVal);
  VariantClear(&out);
  SysFreeString(text);
}

TEST(VariantChangeTypeTest, SameTypeCopiesTheString) {
  VARIANT src;
  src.vt = VT_BSTR;
  src.bstrVal = Bstr("abc");
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(S_OK, VariantChangeType(&out, &src, 0, VT_BSTR));
  EXPECT_NE(src.bstrVal, out.bstrVal);
  EXPECT_EQ("abc", Ascii(out.bstrVal));
  VariantClear(&out);
  VariantClear(&src);
}

TEST(VariantChangeTypeTest, TheLocaleOfTheExFormIsTheEnglishOne) {
  VARIANT src = Make(VT_R8, 0, 1.5);
  VARIANT out;
  VariantInit(&out);
  const LCID kEnglishUnitedStates = 0x0409;
  ASSERT_EQ(S_OK, VariantChangeTypeEx(&out, &src, kEnglishUnitedStates, 0, VT_BSTR));
  EXPECT_EQ("1.5", Ascii(out.bstrVal));
  VariantClear(&out);
}

struct CompareCase {
  const char* name;
  const char* left;
  const char* right;
  LCID lcid;
  HRESULT result;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

const CompareCase kCompareCases[] = {
    {"Equal", "a", "a", LOCALE_USER_DEFAULT, VARCMP_EQ},
    {"LetterBeforeCase", "a", "B", LOCALE_USER_DEFAULT, VARCMP_LT},
    {"LetterBeforeCaseReversed", "B", "a", LOCALE_USER_DEFAULT, VARCMP_GT},
    {"LowerBeforeUpper", "a", "A", LOCALE_USER_DEFAULT, VARCMP_LT},
    {"UpperAfterLower", "A", "a", LOCALE_USER_DEFAULT, VARCMP_GT},
    {"Prefix", "ab", "abc", LOCALE_USER_DEFAULT, VARCMP_LT},
    {"Empty", "", "", LOCALE_USER_DEFAULT, VARCMP_EQ},
    {"SettingNames", "mode", "Mode", LOCALE_USER_DEFAULT, VARCMP_LT},
    {"HyphenWeighsLast", "a-b", "ab", LOCALE_USER_DEFAULT, VARCMP_GT},
    {"AccentedBesideItsLetter", "\xE9", "f", LOCALE_USER_DEFAULT, VARCMP_LT},
    {"BinaryEqual", "a", "a", 0, VARCMP_EQ},
    {"BinaryByCode", "a", "B", 0, VARCMP_GT},
    {"BinaryUpperFirst", "A", "a", 0, VARCMP_LT},
    {"BinaryPrefix", "ab", "abc", 0, VARCMP_LT},
    {"BinaryHyphen", "a-b", "ab", 0, VARCMP_LT},
};

class VarBstrCmpTest : public testing::TestWithParam<CompareCase> {};

// Latin-1 bytes of the cases become the code units of the same value.
TEST_P(VarBstrCmpTest, OrdersAsTheSystemDoes) {
  const CompareCase& c = GetParam();
  BSTR left = Bstr(c.left), right = Bstr(c.right);
  EXPECT_EQ(c.result, VarBstrCmp(left, right, c.lcid, 0));
  SysFreeString(left);
  SysFreeString(right);
}

INSTANTIATE_TEST_SUITE_P(Pairs, VarBstrCmpTest, testing::ValuesIn(kCompareCases),
                         [](const testing::TestParamInfo<CompareCase>& i) { return std::string(i.param.name); });

TEST(VarBstrCmpNullTest, NullIsTheEmptyString) {
  BSTR empty = Bstr(""), a = Bstr("a");
  EXPECT_EQ(VARCMP_EQ, VarBstrCmp(nullptr, empty, LOCALE_USER_DEFAULT, 0));
  EXPECT_EQ(VARCMP_EQ, VarBstrCmp(nullptr, nullptr, LOCALE_USER_DEFAULT, 0));
  EXPECT_EQ(VARCMP_EQ, VarBstrCmp(empty, nullptr, LOCALE_USER_DEFAULT, 0));
  EXPECT_EQ(VARCMP_LT, VarBstrCmp(nullptr, a, LOCALE_USER_DEFAULT, 0));
  SysFreeString(empty);
  SysFreeString(a);
}

}  // namespace
