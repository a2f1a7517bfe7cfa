// Frame rates as texts and as exact rationals: the one parser the tool's options, the Output
// page and the automation interface read rates with.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <cstddef>

// "30000/1001" (or "30000:1001"), "25", or a decimal "29.97", which stays exact (2997/100:
// 29.97 is not 30000/1001). Blanks around the text are allowed. Both terms must come out at
// least 1 and within 32 signed bits; false, storing nothing, for anything else.
bool ParseFrameRate(const char* text, LONG* pNum, LONG* pDen);

// "25" for a whole rate, otherwise "num/den" as given. An empty text for a term below 1.
void FormatFrameRate(LONG num, LONG den, char* out, size_t size);

// The frame duration of a rate in 100 ns units, rounded to the nearest and at least 1; 0 for a
// term below 1.
REFERENCE_TIME FrameDurationOfRate(LONG num, LONG den);

