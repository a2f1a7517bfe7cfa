#include "settings/base64.h"

#include <array>
#include <cstring>

namespace XRCommon {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

// Decoding classes of a byte: its 6-bit value, or one of these.
constexpr signed char kSkip = -1;  // whitespace
constexpr signed char kStop = -2;  // "=" and every byte outside the alphabet

constexpr std::array<signed char, 256> MakeDecodeTable() {
  std::array<signed char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = kStop;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' '}) table[c] = kSkip;
  return table;
}
constexpr std::array<signed char, 256> kDecodeTable = MakeDecodeTable();

}  // namespace

LONG CXREncBase::TakeOutput(char* destination, LONG capacity) {
  return TakeOutput(reinterpret_cast<BYTE*>(destination), capacity);
}

LONG CXREncBase::TakeOutput(BYTE* destination, LONG capacity) {
  if (GetData() == nullptr) return -1;
  const LONG n = GetSize();
  if (capacity < n || (n > 0 && destination == nullptr)) return -1;
  if (n > 0) std::memcpy(destination, GetData(), static_cast<size_t>(n));
  Clear();
  Reset();
  return n;
}

LONGLONG CXRBase64Encoder::GetEncodedSize(LONGLONG n) const {
  if (n <= 0) return 0;
  const LONGLONG groups = n / 3;
  const LONGLONG rest = n % 3 != 0 ? n % 3 + 1 : 0;
  LONGLONG breaks = groups * 4 / m_nLineLength;
  const LONGLONG lastLine = groups * 4 % m_nLineLength + rest;
  if (m_bFinalBreak && lastLine > 0) ++breaks;
  return GetEncodedLength(n) + breaks * BreakLength();
}

void CXRBase64Encoder::Free() {
  CXREncBase::Free();
  Reset();
}

void CXRBase64Encoder::Reset() {
  m_nState = 0;
  m_nInputPos = 0;
  m_nOutputPos = 0;
  m_nLineChars = 0;
  m_nPrevious = 0;
}

bool CXRBase64Encoder::Ensure(LONG count) {
  if (GetCapacity() - GetSize() >= count) return true;
  LONG capacity = GetCapacity();
  while (capacity - GetSize() < count) {
    if (capacity > 0x7FFFFFFF - kGrowthStep) return false;
    capacity += kGrowthStep;
  }
  return Reserve(capacity);
}

bool CXRBase64Encoder::Put(const char* chars, LONG count, char* output, LONG capacity) {
  if (output == nullptr) {
    if (!Ensure(count) || FAILED(Append(chars, count))) return false;
  } else {
    if (capacity - m_nOutputPos < count) return false;
    std::memcpy(output + m_nOutputPos, chars, static_cast<size_t>(count));
  }
  m_nOutputPos += count;
  return true;
}

LONG CXRBase64Encoder::Encode(const BYTE* bytes, LONG count, char* output, LONG capacity) {
  m_nOutputPos = 0;
  m_nInputPos = 0;
  if (count <= 0 || bytes == nullptr) return 0;
  for (LONG i = 0; i < count; ++i) {
    const BYTE b = bytes[i];
    // At most two characters and a line break come of one byte.
    char chars[4];
    LONG n = 0;
    LONG lineChars = m_nLineChars;
    switch (m_nState) {
      case 0:
        chars[n++] = kAlphabet[b >> 2];
        break;
      case 1:
        chars[n++] = kAlphabet[((m_nPrevious & 0x03) << 4) | (b >> 4)];
        break;
      default:
        chars[n++] = kAlphabet[((m_nPrevious & 0x0F) << 2) | (b >> 6)];
        chars[n++] = kAlphabet[b & 0x3F];
        lineChars += 4;
        if (m_nLineLength > 0 && lineChars >= m_nLineLength) {
          if (m_bCrLf) chars[n++] = '\r';
          chars[n++] = '\n';
          lineChars = 0;
        }
        break;
    }
    if (!Put(chars, n, output, capacity)) break;
    m_nLineChars = lineChars;
    m_nPrevious = b;
    m_nState = (m_nState + 1) % 3;
    ++m_nInputPos;
  }
  return m_nOutputPos;
}

LONG CXRBase64Encoder::Finish(char* output, LONG capacity) {
  m_nOutputPos = 0;
  char tail[6];
  LONG n = 0;
  LONG lineChars = m_nLineChars;
  if (m_nState == 1) {
    tail[n++] = kAlphabet[(m_nPrevious & 0x03) << 4];
    tail[n++] = kPad;
    tail[n++] = kPad;
    lineChars += 2;
  } else if (m_nState == 2) {
    tail[n++] = kAlphabet[(m_nPrevious & 0x0F) << 2];
    tail[n++] = kPad;
    lineChars += 3;
  }
  if ((m_nLineLength > 0 && lineChars >= m_nLineLength) || (m_bFinalBreak && lineChars > 0)) {
    if (m_bCrLf) tail[n++] = '\r';
    tail[n++] = '\n';
  }
  if (n > 0 && !Put(tail, n, output, capacity)) return -1;
  Reset();
  return n;
}

LONG CXRBase64Encoder::Decode(const char* text, LONG count, BYTE* output, LONG capacity) {
  if (count <= 0 || text == nullptr) return 0;
  const LONGLONG need = GetDecodedCapacity(count);
  if (output == nullptr) {
    LONG target = GetCapacity();
    if (target - GetSize() < need) {
      const LONGLONG wanted = GetSize() + need;
      const LONGLONG rounded = (wanted + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
      if (rounded <= 0x7FFFFFFF) target = static_cast<LONG>(rounded);
      Reserve(target);
    }
    capacity = GetCapacity() - GetSize();
  }
  if (capacity < need) return 0;

  BYTE group[3];
  DWORD bits = 0;
  LONG produced = 0;
  auto emit = [&](LONG n) {
    // The room check above already covers every byte; this keeps it true whatever the input.
    if (produced + n > capacity) return false;
    if (output != nullptr) {
      std::memcpy(output + produced, group, static_cast<size_t>(n));
    } else if (FAILED(Append(group, n))) {
      return false;
    }
    produced += n;
    return true;
  };
  // Locals, so that a decoding leaves an encoding in progress alone.
  LONG state = 0;
  for (LONG i = 0; i < count; ++i) {
    const signed char v = kDecodeTable[static_cast<unsigned char>(text[i])];
    if (v == kSkip) continue;
    if (v == kStop) break;
    bits = (bits << 6) | static_cast<DWORD>(v);
    if (++state == 4) {
      group[0] = static_cast<BYTE>(bits >> 16);
      group[1] = static_cast<BYTE>(bits >> 8);
      group[2] = static_cast<BYTE>(bits);
      if (!emit(3)) break;
      state = 0;
      bits = 0;
    }
  }
  // A final group of two or three values holds one or two bytes; one value holds none.
  if (state == 2) {
    group[0] = static_cast<BYTE>(bits >> 4);
    emit(1);
  } else if (state == 3) {
    group[0] = static_cast<BYTE>(bits >> 10);
    group[1] = static_cast<BYTE>(bits >> 2);
    emit(2);
  }
  return produced;
}

}  // namespace XRCommon
