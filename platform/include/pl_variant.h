// Automation value conversion of the native layer: VariantChangeType(Ex) between the scalar
// automation types and BSTR, and VarBstrCmp. Texts are those Windows gives in the neutral or
// English (United States) locale, whatever LCID is passed; other locales' texts are not
// produced. Supported types: VT_EMPTY (as a source), VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4,
// VT_I8, VT_UI8, VT_INT, VT_UINT, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL and VT_BSTR, also through
// VT_BYREF sources. Others give E_NOTIMPL (VT_DECIMAL, objects), DISP_E_TYPEMISMATCH (VT_NULL,
// VT_ERROR) or DISP_E_BADVARTYPE (no automation type at all).
//
// Text read as a number: blanks around it, a sign before or after it, "$", parentheses for a
// negative value, "," between digits, a decimal point, an exponent (e or E), or "&H"/"&O" for
// hexadecimal and octal digits. Text read as a date: month/day/year (or year/month/day with a
// four-digit year; "-" works as "/"; years below 50 are 20xx and below 100 19xx), a time
// h[:mm[:ss]] with AM or PM or on the 24-hour clock, or both, date first. Month names and
// dates without a year are not read (DISP_E_TYPEMISMATCH).
#pragma once
#include "pl_oaidl.h"

#ifndef LOCALE_USER_DEFAULT
#define LOCALE_NEUTRAL 0x0000
#define LOCALE_INVARIANT 0x007F
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#endif
#ifndef NORM_IGNORECASE
#define NORM_IGNORECASE 0x00000001
#endif

#define VARCMP_LT 0
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3

// Compares two strings (a null BSTR is the empty string). With lcid 0 the comparison is by code
// unit; with any other locale it follows the word sort of English text: letters before case, so
// "a" < "B" < "b", a lower-case letter before its capital, accented Latin-1 letters beside their
// base letter, hyphens and apostrophes weighed only when all else is equal. NORM_IGNORECASE is
// the only flag honoured; canonically equivalent sequences (a letter and a combining accent) are
// not matched with their precomposed letter.
STDAPI VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags);
