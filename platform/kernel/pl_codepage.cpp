// Code-page conversion of the native layer (see pl_kernel.h). Every code page it supports is
// UTF-8; ill-formed input is replaced per maximal subpart, as Windows does since Vista.
#include <windows.h>

#include <climits>
#include <string>

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// CP_ACP and its aliases are UTF-8 here, but callers written for a legacy ANSI code page may
// pass its flags, default character and used-default flag, which CP_UTF8 itself refuses.
bool IsAnsiAlias(UINT codePage) { return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == CP_OEMCP; }
bool IsSupported(UINT codePage) { return codePage == CP_UTF8 || IsAnsiAlias(codePage); }

// Counts the output and stores it while it fits; capacity 0 only counts.
template <typename T>
class COutput {
 public:
  COutput(T* dst, int capacity) : m_pDst(dst), m_nCapacity(capacity) {}
  bool Put(T value) {
    if (m_nCount == INT_MAX || (m_nCapacity != 0 && m_nCount == m_nCapacity)) return false;
    if (m_nCapacity != 0) m_pDst[m_nCount] = value;
    ++m_nCount;
    return true;
  }
  int Count() const { return m_nCount; }

 private:
  T* m_pDst;
  int m_nCapacity;
  int m_nCount = 0;
};

struct Utf8Step {
  size_t length;  // bytes consumed: the sequence, or the maximal ill-formed subpart
  bool valid;
  char32_t codePoint;
};

// Decodes one sequence of at most n (> 0) bytes; overlong forms, surrogates and values above
// U+10FFFF are ill-formed.
Utf8Step DecodeUtf8(const unsigned char* s, size_t n) {
  const unsigned char lead = s[0];
  if (lead < 0x80) return {1, true, lead};
  size_t trail;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the first trail byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {1, false, 0};
  }
  for (size_t i = 1; i <= trail; ++i) {
    if (i >= n || s[i] < lo || s[i] > hi) return {i, false, 0};
    cp = (cp << 6) | (s[i] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return {trail + 1, true, cp};
}

bool PutUtf16(COutput<WCHAR>& out, char32_t cp) {
  if (cp < 0x10000) return out.Put((WCHAR)cp);
  cp -= 0x10000;
  return out.Put((WCHAR)(0xD800 + (cp >> 10))) && out.Put((WCHAR)(0xDC00 + (cp & 0x3FF)));
}

bool PutUtf8(COutput<CHAR>& out, char32_t cp) {
  if (cp < 0x80) return out.Put((CHAR)cp);
  if (cp < 0x800) return out.Put((CHAR)(0xC0 | (cp >> 6))) && out.Put((CHAR)(0x80 | (cp & 0x3F)));
  if (cp < 0x10000)
    return out.Put((CHAR)(0xE0 | (cp >> 12))) && out.Put((CHAR)(0x80 | ((cp >> 6) & 0x3F))) &&
           out.Put((CHAR)(0x80 | (cp & 0x3F)));
  return out.Put((CHAR)(0xF0 | (cp >> 18))) && out.Put((CHAR)(0x80 | ((cp >> 12) & 0x3F))) &&
         out.Put((CHAR)(0x80 | ((cp >> 6) & 0x3F))) && out.Put((CHAR)(0x80 | (cp & 0x3F)));
}

bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

size_t WideLength(LPCWSTR s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// The argument checks both directions share; false has set the last error.
bool CheckBuffers(const void* src, int srcLen, const void* dst, int dstLen) {
  if (src == nullptr || srcLen == 0 || dstLen < 0 || (dstLen > 0 && dst == nullptr) || src == dst) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// Lower case of the Latin letters A-Z and U+00C0-U+00DE (without the multiplication sign).
char16_t FoldCase(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 0x20);
  return c;
}

std::u16string WideOfAnsi(LPCSTR text) {
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::u16string out(units > 0 ? static_cast<size_t>(units) : 0, u'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], units);
  return out;
}

}  // namespace

extern "C" {

int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  if (lpString1 == nullptr || lpString2 == nullptr) {
    return lpString1 == lpString2 ? 0 : (lpString1 == nullptr ? -1 : 1);
  }
  const std::u16string a = WideOfAnsi(lpString1);
  const std::u16string b = WideOfAnsi(lpString2);
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const char16_t x = FoldCase(a[i]);
    const char16_t y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

UINT GetACP(void) { return CP_UTF8; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  if (!IsSupported(codePage)) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD allowed = IsAnsiAlias(codePage) ? MB_ERR_INVALID_CHARS | MB_PRECOMPOSED : MB_ERR_INVALID_CHARS;
  if (flags & ~allowed) return Fail(ERROR_INVALID_FLAGS);
  if (!CheckBuffers(src, srcLen, dst, dstLen)) return 0;

  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  const size_t n = srcLen < 0 ? std::strlen(src) + 1 : (size_t)srcLen;
  COutput<WCHAR> out(dst, dstLen);
  for (size_t i = 0; i < n;) {
    const Utf8Step step = DecodeUtf8(s + i, n - i);
    i += step.length;
    if (!step.valid && (flags & MB_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (!PutUtf16(out, step.valid ? step.codePoint : kReplacementChar)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  return out.Count();
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefault) {
  if (!IsSupported(codePage)) return Fail(ERROR_INVALID_PARAMETER);
  const bool ansi = IsAnsiAlias(codePage);
  const DWORD allowed = ansi ? WC_ERR_INVALID_CHARS | WC_NO_BEST_FIT_CHARS : WC_ERR_INVALID_CHARS;
  if (flags & ~allowed) return Fail(ERROR_INVALID_FLAGS);
  if (!ansi && (defaultChar != nullptr || usedDefault != nullptr)) return Fail(ERROR_INVALID_PARAMETER);
  if (!CheckBuffers(src, srcLen, dst, dstLen)) return 0;

  const size_t n = srcLen < 0 ? WideLength(src) + 1 : (size_t)srcLen;
  COutput<CHAR> out(dst, dstLen);
  bool replaced = false;
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = src[i];
    if (IsHighSurrogate(src[i]) && i + 1 < n && IsLowSurrogate(src[i + 1])) {
      cp = 0x10000 + (((cp - 0xD800) << 10) | (char32_t)(src[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(src[i]) || IsLowSurrogate(src[i])) {
      if (flags & WC_ERR_INVALID_CHARS) return Fail(ERROR_NO_UNICODE_TRANSLATION);
      replaced = true;
      if (defaultChar != nullptr) {
        for (const char* d = defaultChar; *d != 0; ++d)
          if (!out.Put(*d)) return Fail(ERROR_INSUFFICIENT_BUFFER);
        continue;
      }
      cp = kReplacementChar;
    }
    if (!PutUtf8(out, cp)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  if (usedDefault != nullptr) *usedDefault = replaced ? TRUE : FALSE;
  return out.Count();
}

}  // extern "C"
