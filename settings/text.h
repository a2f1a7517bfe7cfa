// Text at the settings library's boundaries: strings cross the platform interfaces as ANSI text
// in the thread's code page and interfaces as UTF-16.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

namespace XRCommon {

// UTF-16 of length ANSI bytes (no terminator added). E_FAIL when the text does not convert.
HRESULT XRAnsiToWide(const char* text, size_t length, std::vector<OLECHAR>& wide);
// ANSI of length UTF-16 code units.
HRESULT XRWideToAnsi(const OLECHAR* text, size_t length, std::string& ansi);
// A new BSTR of a zero-terminated ANSI string (null counts as empty); null when memory runs out
// or the text does not convert.
BSTR XRAnsiToBstr(const char* text);
// The whole of a BSTR (null counts as empty) as ANSI.
HRESULT XRBstrToAnsi(BSTR text, std::string& ansi);

// Copies length bytes of text and a terminating zero into storage of size bytes. A text that
// does not fit gives E_FAIL and leaves the storage unchanged: a cut setting would be taken for
// a real one.
HRESULT XRCopyString(const char* text, size_t length, void* data, LONG size);

}  // namespace XRCommon
