// OLE Automation strings of the native layer, written from the public documentation.
// A BSTR points at its first character; a 32-bit byte length precedes the characters and a
// 16-bit zero follows them, so a BSTR may hold zeros of its own. A null BSTR is the empty string.
#pragma once
#include "pl_com.h"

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
