// Per-thread text buffers of the name functions (internal to diag/).
#pragma once
#include <windows.h>

#include <cstdarg>
#include <cstdio>

// A ring of four buffers: each call takes the next.
template <size_t N>
struct CRotatingBuffers {
  CHAR szText[4][N];
  int nNext;
  LPSTR Next() {
    LPSTR text = szText[nNext];
    nNext = (nNext + 1) & 3;
    return text;
  }
};

struct CNameBuffers {
  CRotatingBuffers<200> Descriptions;
  CRotatingBuffers<39> GuidTexts;
  CRotatingBuffers<30> SubtypeTexts;
  CRotatingBuffers<20> CompressionTexts;
  CHAR szWinsockFallback[100];
  CHAR szCodeFallback[100];
};

CNameBuffers& ThreadNameBuffers();

// printf into a buffer of size bytes; what does not fit is cut.
inline LPCSTR FormatInto(LPSTR buffer, size_t size, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  _vsnprintf(buffer, size - 1, format, args);
  va_end(args);
  buffer[size - 1] = 0;
  return buffer;
}
