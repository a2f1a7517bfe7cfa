// OLE Automation strings and variants of the native layer, written from the public documentation.
// A BSTR points at its first character; a 32-bit byte length precedes the characters and a
// 16-bit zero follows them, so a BSTR may hold zeros of its own. A null BSTR is the empty string.
#pragma once
#include "pl_com.h"
#include "pl_oaidl.h"

#define WINOLEAUTAPI STDAPI
#define WINOLEAUTAPI_(type) STDAPI_(type)

// A null source with a length allocates that many characters, all zero here.
WINOLEAUTAPI_(BSTR) SysAllocString(const OLECHAR* psz);
WINOLEAUTAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui);
WINOLEAUTAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len);
// Replace *pbstr with a new copy (the source may lie inside the old string); TRUE on success,
// FALSE with *pbstr unchanged when memory runs out.
WINOLEAUTAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
WINOLEAUTAPI_(INT) SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, unsigned int len);
WINOLEAUTAPI_(void) SysFreeString(BSTR bstrString);
WINOLEAUTAPI_(UINT) SysStringLen(BSTR pbstr);
WINOLEAUTAPI_(UINT) SysStringByteLen(BSTR bstr);

// ---- VARIANT -----------------------------------------------------------------------------------

// vt := VT_EMPTY; the value is not touched.
WINOLEAUTAPI_(void) VariantInit(VARIANTARG* pvarg);
// Frees what the variant owns (BSTR, interface reference) and sets VT_EMPTY. By-reference values
// own nothing. Arrays and records are not supported: DISP_E_BADVARTYPE, the variant unchanged.
WINOLEAUTAPI VariantClear(VARIANTARG* pvarg);
// Clears the destination, then copies (a new BSTR, an added reference). The destination may be
// the source.
WINOLEAUTAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// Conversion between the scalar automation types and BSTR, with the texts Windows gives in the
// neutral locale.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10
WINOLEAUTAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);
WINOLEAUTAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt);
