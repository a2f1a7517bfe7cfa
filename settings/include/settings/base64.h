// Base64 of RFC 4648 (standard alphabet, "=" padding) with line breaks, as settings files keep
// binary values. A coder writes into the caller's output, or, given none, collects its output in
// its own buffer (it is a CBuffer), growing it in steps of kGrowthStep bytes.
#pragma once
#include "base/buffer.h"

namespace XRCommon {

// The base of coders that can collect their output in their own buffer.
class CXREncBase : public CBuffer {
 public:
  ~CXREncBase() override = default;

  // Completes an encoding: the last partial group and the final line break.
  virtual LONG Finish(char* output, LONG capacity) = 0;
  // Forgets any encoding in progress; the own buffer keeps what it collected.
  virtual void Reset() = 0;
  virtual LONG Encode(const BYTE* bytes, LONG count, char* output, LONG capacity) = 0;
  // Copies what the own buffer collected to destination, empties it and resets the coder.
  // Returns the count, or -1 with nothing copied when there is no own buffer or the capacity is
  // below what was collected.
  virtual LONG TakeOutput(char* destination, LONG capacity);
  virtual LONG Decode(const char* text, LONG count, BYTE* output, LONG capacity) = 0;
  virtual LONG TakeOutput(BYTE* destination, LONG capacity);
};

class CXRBase64Encoder : public CXREncBase {
 public:
  static constexpr LONG kLineLength = 72;
  static constexpr LONG kGrowthStep = 1240;

  CXRBase64Encoder() = default;

  // Characters of an encoding of n bytes, without line breaks: (n + 2) / 3 * 4.
  static LONGLONG GetEncodedLength(LONGLONG n) { return (n + 2) / 3 * 4; }
  // The room a decoding of n characters may need: (n + 3) / 4 * 3.
  static LONGLONG GetDecodedCapacity(LONGLONG n) { return (n + 3) / 4 * 3; }
  // Characters of a complete encoding of n bytes with this coder's line breaks.
  LONGLONG GetEncodedSize(LONGLONG n) const;

  // Line breaks as carriage return and line feed instead of a line feed alone.
  void SetCrLf(bool bCrLf) { m_bCrLf = bCrLf; }
  // A line break after the last line even when it is not full.
  void SetFinalBreak(bool bFinalBreak) { m_bFinalBreak = bFinalBreak; }

  void Free() override;
  // Encodes bytes after what earlier calls of this encoding took, into output (or, when output
  // is null, behind what the own buffer holds). Stops, before the byte that does not fit, when
  // the output is full: GetInputPosition then tells how many bytes were taken, and the rest can
  // be passed to a further call. Returns the characters produced; no terminating zero.
  LONG Encode(const BYTE* bytes, LONG count, char* output, LONG capacity) override;
  // The padding and the final line break; the coder is reset. -1, and nothing written, when the
  // output has no room for them.
  LONG Finish(char* output, LONG capacity) override;
  void Reset() override;
  // Decodes text into output (or behind what the own buffer holds). Whitespace is skipped; "="
  // or any byte outside the alphabet ends the decoding there. Each call is complete in itself.
  // Returns the bytes produced; 0, with nothing written, when the room is below
  // GetDecodedCapacity(count).
  LONG Decode(const char* text, LONG count, BYTE* output, LONG capacity) override;

  // Bytes this encoding has taken so far.
  LONG GetInputPosition() const { return m_nInputPos; }

 private:
  // Room for count more characters behind the own buffer's used part.
  bool Ensure(LONG count);
  bool Put(const char* chars, LONG count, char* output, LONG capacity);
  LONG BreakLength() const { return m_bCrLf ? 2 : 1; }

  LONG m_nLineLength = kLineLength;
  BYTE m_bCrLf = 0;
  BYTE m_bFinalBreak = 0;
  LONG m_nState = 0;  // bytes of the current three-byte group taken
  LONG m_nInputPos = 0;
  LONG m_nOutputPos = 0;  // characters written by the current call
  LONG m_nLineChars = 0;
  BYTE m_nPrevious = 0;
};

}  // namespace XRCommon
