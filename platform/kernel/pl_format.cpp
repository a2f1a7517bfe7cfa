// Microsoft's printf dialect over the C library (see pl_kernel.h). The format is walked here;
// each standard conversion is rebuilt with the C library's length modifiers and handed to
// snprintf with an argument of the size the Windows caller passed.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

namespace {

constexpr size_t kWsprintfLimit = 1024;

// The destination with Microsoft's rule: text beyond the capacity is dropped without a
// terminator; the full length is still counted.
class CFormatOutput {
 public:
  CFormatOutput(char* buffer, size_t capacity) : m_pBuffer(buffer), m_nCapacity(capacity) {}
  size_t Room() const { return m_nLength < m_nCapacity ? m_nCapacity - m_nLength : 0; }
  bool Truncated() const { return m_nLength > m_nCapacity; }
  size_t Stored() const { return std::min(m_nLength, m_nCapacity); }
  void Append(const char* text, size_t length) {
    const size_t copy = std::min(length, Room());
    if (copy != 0) std::memcpy(m_pBuffer + m_nLength, text, copy);
    m_nLength += length;
  }
  // Text that no longer fits is only counted.
  void Skip(size_t length) { m_nLength += length; }
  int Finish() {
    // A null buffer of capacity 0 only measures: the result is the length the text needs.
    if (m_pBuffer == nullptr && m_nCapacity == 0 && m_nLength <= INT_MAX) return (int)m_nLength;
    if (Truncated() || m_nLength > INT_MAX) return -1;
    if (m_nLength < m_nCapacity) m_pBuffer[m_nLength] = 0;
    return (int)m_nLength;
  }

 private:
  char* m_pBuffer;
  size_t m_nCapacity;
  size_t m_nLength = 0;
};

enum class ArgSize { Default, Char, Short, Long32, LongLong, Pointer, Size, PtrDiff, IntMax, LongDouble, Wide };

struct FormatSpec {
  char flags[8] = {};
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  ArgSize size = ArgSize::Default;
  char conversion = 0;
};

// Reads a decimal field; values beyond INT_MAX stick at INT_MAX and make the C library fail.
int ReadNumber(const char*& p) {
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = std::min<long long>(value * 10 + (*p - '0'), INT_MAX);
    ++p;
  }
  return (int)value;
}

void AddFlag(FormatSpec& spec, char flag) {
  size_t n = std::strlen(spec.flags);
  if (std::strchr(spec.flags, flag) == nullptr && n + 1 < sizeof(spec.flags)) spec.flags[n] = flag;
}

// Parses the part after '%' up to and including the conversion character; p is left after it.
// A format that ends inside the specification leaves conversion 0.
void ParseSpec(const char*& p, va_list* args, FormatSpec& spec) {
  for (; *p != 0 && std::strchr("-+ #0", *p) != nullptr; ++p) AddFlag(spec, *p);
  if (*p == '*') {
    ++p;
    int width = va_arg(*args, int);
    if (width < 0) {
      AddFlag(spec, '-');
      width = width == INT_MIN ? INT_MAX : -width;
    }
    spec.width = width;
  } else if (*p >= '0' && *p <= '9') {
    spec.width = ReadNumber(p);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      ++p;
      const int precision = va_arg(*args, int);
      spec.precision = precision < 0 ? -1 : precision;
    } else {
      spec.precision = ReadNumber(p);
    }
  }
  if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
    spec.size = ArgSize::LongLong;
    p += 3;
  } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
    spec.size = ArgSize::Long32;
    p += 3;
  } else if (p[0] == 'h' && p[1] == 'h') {
    spec.size = ArgSize::Char;
    p += 2;
  } else if (p[0] == 'l' && p[1] == 'l') {
    spec.size = ArgSize::LongLong;
    p += 2;
  } else {
    switch (*p) {
      case 'I': spec.size = ArgSize::Pointer; break;
      case 'h': spec.size = ArgSize::Short; break;
      case 'l': spec.size = ArgSize::Long32; break;  // long is 32-bit on Windows
      case 'w': spec.size = ArgSize::Wide; break;
      case 'z': spec.size = ArgSize::Size; break;
      case 't': spec.size = ArgSize::PtrDiff; break;
      case 'j': spec.size = ArgSize::IntMax; break;
      case 'L': spec.size = ArgSize::LongDouble; break;
      default: break;
    }
    if (spec.size != ArgSize::Default) ++p;
  }
  if (*p != 0) spec.conversion = *p++;
}

// "%<flags><width>.<precision><length><conversion>" for the C library.
std::string CSpec(const FormatSpec& spec, const char* length, char conversion, bool withPrecision = true) {
  std::string text = "%";
  text += spec.flags;
  if (spec.width >= 0) text += std::to_string(spec.width);
  if (withPrecision && spec.precision >= 0) text += "." + std::to_string(spec.precision);
  text += length;
  text += conversion;
  return text;
}

// Formats one value with the C library and appends it; false when the C library fails.
template <typename T>
bool AppendFormatted(CFormatOutput& out, const std::string& cspec, T value) {
  char local[256];
  const int n = std::snprintf(local, sizeof(local), cspec.c_str(), value);
  if (n < 0) return false;
  if ((size_t)n < sizeof(local)) {
    out.Append(local, (size_t)n);
    return true;
  }
  // Only the part that still fits is stored; the rest only counts.
  const size_t keep = std::min((size_t)n, out.Room());
  std::string big(keep + 1, '\0');
  std::snprintf(&big[0], keep + 1, cspec.c_str(), value);
  out.Append(big.data(), keep);
  out.Skip((size_t)n - keep);
  return true;
}

// A wide string (at most maxUnits code units) as UTF-8, cut to maxBytes on a character boundary.
std::string WideToUtf8(LPCWSTR text, int maxUnits, int maxBytes) {
  size_t units = 0;
  while ((maxUnits < 0 || units < (size_t)maxUnits) && text[units] != 0) ++units;
  if (units == 0) return std::string();
  const int srcLen = (int)std::min<size_t>(units, INT_MAX);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, srcLen, nullptr, 0, nullptr, nullptr);
  std::string utf8((size_t)bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, srcLen, &utf8[0], bytes, nullptr, nullptr);
  if (maxBytes >= 0 && utf8.size() > (size_t)maxBytes) {
    size_t cut = (size_t)maxBytes;
    while (cut > 0 && ((unsigned char)utf8[cut] & 0xC0) == 0x80) --cut;
    utf8.resize(cut);
  }
  return utf8;
}

bool AppendText(CFormatOutput& out, const FormatSpec& spec, const char* text) {
  return AppendFormatted(out, CSpec(spec, "", 's'), text);
}

bool AppendWideText(CFormatOutput& out, const FormatSpec& spec, LPCWSTR text) {
  if (text == nullptr) return AppendText(out, spec, "(null)");
  return AppendFormatted(out, CSpec(spec, "", 's', false), WideToUtf8(text, spec.precision, spec.precision).c_str());
}

bool AppendWideChar(CFormatOutput& out, const FormatSpec& spec, WCHAR c) {
  const WCHAR text[2] = {c, 0};
  FormatSpec noPrecision = spec;
  noPrecision.precision = -1;
  return AppendFormatted(out, CSpec(noPrecision, "", 's'), WideToUtf8(text, 1, -1).c_str());
}

long long SignedArg(va_list* args, ArgSize size) {
  switch (size) {
    case ArgSize::Char: return (signed char)va_arg(*args, int);
    case ArgSize::Short: return (short)va_arg(*args, int);
    case ArgSize::LongLong: return va_arg(*args, long long);
    case ArgSize::Pointer: return va_arg(*args, intptr_t);
    case ArgSize::Size: return (long long)va_arg(*args, size_t);
    case ArgSize::PtrDiff: return va_arg(*args, ptrdiff_t);
    case ArgSize::IntMax: return (long long)va_arg(*args, intmax_t);
    default: return va_arg(*args, int);
  }
}

unsigned long long UnsignedArg(va_list* args, ArgSize size) {
  switch (size) {
    case ArgSize::Char: return (unsigned char)va_arg(*args, unsigned int);
    case ArgSize::Short: return (unsigned short)va_arg(*args, unsigned int);
    case ArgSize::LongLong: return va_arg(*args, unsigned long long);
    case ArgSize::Pointer: return va_arg(*args, uintptr_t);
    case ArgSize::Size: return va_arg(*args, size_t);
    case ArgSize::PtrDiff: return (unsigned long long)va_arg(*args, ptrdiff_t);
    case ArgSize::IntMax: return (unsigned long long)va_arg(*args, uintmax_t);
    default: return va_arg(*args, unsigned int);
  }
}

// One conversion; false when the output cannot be produced (the whole call then fails).
bool AppendConversion(CFormatOutput& out, const FormatSpec& spec, va_list* args) {
  const bool wide = spec.size == ArgSize::Wide || spec.size == ArgSize::Long32;
  const bool narrow = spec.size == ArgSize::Short;
  switch (spec.conversion) {
    case 'd':
    case 'i':
      return AppendFormatted(out, CSpec(spec, "ll", spec.conversion), SignedArg(args, spec.size));
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      return AppendFormatted(out, CSpec(spec, "ll", spec.conversion), UnsignedArg(args, spec.size));
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (spec.size == ArgSize::LongDouble)
        return AppendFormatted(out, CSpec(spec, "L", spec.conversion), va_arg(*args, long double));
      return AppendFormatted(out, CSpec(spec, "", spec.conversion), va_arg(*args, double));
    case 'c':
    case 'C':
      if (wide || (spec.conversion == 'C' && !narrow)) return AppendWideChar(out, spec, (WCHAR)va_arg(*args, int));
      return AppendFormatted(out, CSpec(spec, "", 'c', false), (char)va_arg(*args, int));
    case 's':
    case 'S':
      if (wide || (spec.conversion == 'S' && !narrow)) return AppendWideText(out, spec, va_arg(*args, LPCWSTR));
      {
        const char* text = va_arg(*args, const char*);
        return AppendText(out, spec, text != nullptr ? text : "(null)");
      }
    case 'p': {
      char digits[2 * sizeof(void*) + 1];
      std::snprintf(digits, sizeof(digits), "%0*llX", (int)(2 * sizeof(void*)),
                    (unsigned long long)(uintptr_t)va_arg(*args, void*));
      FormatSpec text = spec;
      text.precision = -1;
      return AppendText(out, text, digits);
    }
    default:
      // %n is refused: writing through an argument is never what a trace line means.
      return false;
  }
}

// Walks the whole format into out; false when a conversion could not be produced. A truncated
// destination stops the walk early, unless the call only measures.
bool Format(CFormatOutput& out, bool measuring, const char* format, va_list argsIn) {
  va_list args;
  va_copy(args, argsIn);
  bool ok = true;
  for (const char* p = format; *p != 0 && ok && !(out.Truncated() && !measuring);) {
    const char* literal = p;
    while (*p != 0 && *p != '%') ++p;
    out.Append(literal, (size_t)(p - literal));
    if (*p == 0) break;
    const char* start = p++;
    if (*p == '%') {
      out.Append("%", 1);
      ++p;
      continue;
    }
    FormatSpec spec;
    ParseSpec(p, &args, spec);
    if (spec.conversion == 0) break;  // the format ended inside a specification
    if (std::strchr("diuoxXeEfFgGaAcCsSpn", spec.conversion) == nullptr) {
      out.Append(start, (size_t)(p - start));  // unknown: kept as written, no argument used
      continue;
    }
    ok = AppendConversion(out, spec, &args);
  }
  va_end(args);
  return ok;
}

int FormatV(char* buffer, size_t count, const char* format, va_list args) {
  if (format == nullptr || (buffer == nullptr && count != 0)) return -1;
  CFormatOutput out(buffer, count);
  return Format(out, buffer == nullptr, format, args) ? out.Finish() : -1;
}

}  // namespace

extern "C" {

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  return FormatV(buffer, count, format, args);
}

int _snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatV(buffer, count, format, args);
  va_end(args);
  return n;
}

int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) {
  if (buffer == nullptr || format == nullptr) return 0;
  // One byte of the limit stays for the terminator, which is always written.
  CFormatOutput out(buffer, kWsprintfLimit - 1);
  Format(out, false, format, args);
  buffer[out.Stored()] = 0;
  return (int)out.Stored();
}

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  const int n = wvsprintfA(buffer, format, args);
  va_end(args);
  return n;
}

}  // extern "C"
