// Text at the settings library's boundaries: strings cross the platform interfaces as ANSI text
// in the thread's code page and interfaces as UTF-16.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <new>
#include <string>
#include <vector>

namespace XRCommon {

// Runs a body that builds strings and vectors: memory running out there is its E_OUTOFMEMORY
// result, never an exception leaving an interface or backend operation.
template <class Body>
HRESULT XRNoThrow(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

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

// Scalars as text, for the backends that keep settings readable. The first size bytes (at most 8)
// of data are an automation value of type vt; a VT_BSTR is taken as it is, any other type is
// converted with VariantChangeType (no flags). Neither conversion touches the caller's value.
// Only the scalar types of a setting are accepted (integers, VT_R4, VT_R8, VT_BOOL, VT_CY,
// VT_DATE, VT_BSTR); others, and values that do not convert, give E_FAIL.
HRESULT XRScalarToText(const void* data, LONG size, VARTYPE vt, std::string& text);
// The reverse: the text converted to vt, its first size bytes copied to data. For VT_BSTR the
// caller receives a new BSTR and owns it. Text that does not convert gives E_FAIL and leaves
// data unchanged.
HRESULT XRTextToScalar(const std::string& text, void* data, LONG size, VARTYPE vt);

}  // namespace XRCommon
