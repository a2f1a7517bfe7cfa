// OLE Automation strings of the native layer (see pl_oleauto.h).
#include <oleauto.h>

namespace {

// Byte length prefix, characters, then a 16-bit terminator and one zero byte more: after an odd
// byte length the wide character following the partial one is zero as well.
constexpr size_t kPrefixBytes = sizeof(DWORD);
constexpr size_t kTerminatorBytes = sizeof(OLECHAR) + 1;

DWORD* PrefixOf(BSTR bstr) { return reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(bstr) - kPrefixBytes); }

// A new BSTR of byteLength bytes copied from source (zeros when source is null).
BSTR AllocBytes(const void* source, size_t byteLength) {
  if (byteLength > 0xFFFFFFFFu - kPrefixBytes - kTerminatorBytes) return nullptr;
  BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(kPrefixBytes + byteLength + kTerminatorBytes));
  if (block == nullptr) return nullptr;
  const DWORD prefix = (DWORD)byteLength;
  std::memcpy(block, &prefix, kPrefixBytes);
  BYTE* chars = block + kPrefixBytes;
  if (source != nullptr)
    std::memmove(chars, source, byteLength);
  else
    std::memset(chars, 0, byteLength);
  std::memset(chars + byteLength, 0, kTerminatorBytes);
  return reinterpret_cast<BSTR>(chars);
}

size_t OleLength(const OLECHAR* psz) {
  size_t n = 0;
  while (psz[n] != 0) ++n;
  return n;
}

// Shared by both re-allocations: the new string is made before the old one goes, so the source
// may lie inside the old string.
INT Replace(BSTR* pbstr, BSTR fresh) {
  if (fresh == nullptr) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

}  // namespace

WINOLEAUTAPI_(BSTR) SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  return AllocBytes(psz, OleLength(psz) * sizeof(OLECHAR));
}

WINOLEAUTAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  return AllocBytes(strIn, (size_t)ui * sizeof(OLECHAR));
}

WINOLEAUTAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocBytes(psz, len); }

WINOLEAUTAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (pbstr == nullptr) return FALSE;
  if (psz == nullptr) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  return Replace(pbstr, SysAllocString(psz));
}

WINOLEAUTAPI_(INT) SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, unsigned int len) {
  if (pbstr == nullptr) return FALSE;
  return Replace(pbstr, SysAllocStringLen(psz, len));
}

WINOLEAUTAPI_(void) SysFreeString(BSTR bstrString) {
  if (bstrString != nullptr) CoTaskMemFree(PrefixOf(bstrString));
}

WINOLEAUTAPI_(UINT) SysStringByteLen(BSTR bstr) { return bstr == nullptr ? 0 : *PrefixOf(bstr); }

WINOLEAUTAPI_(UINT) SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }

// ---- VARIANT -----------------------------------------------------------------------------------
WINOLEAUTAPI_(void) VariantInit(VARIANTARG* pvarg) { pvarg->vt = VT_EMPTY; }

WINOLEAUTAPI VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  const VARTYPE vt = pvarg->vt;
  if ((vt & VT_BYREF) == 0) {
    if ((vt & (VT_ARRAY | VT_VECTOR)) != 0 || vt == VT_RECORD) return DISP_E_BADVARTYPE;
    switch (vt) {
      case VT_BSTR:
        SysFreeString(pvarg->bstrVal);
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (pvarg->punkVal != nullptr) pvarg->punkVal->Release();
        break;
      default:
        break;
    }
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

WINOLEAUTAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  const VARTYPE vt = pvargSrc->vt;
  if ((vt & VT_BYREF) == 0 && ((vt & (VT_ARRAY | VT_VECTOR)) != 0 || vt == VT_RECORD)) return DISP_E_BADVARTYPE;
  VARIANT copy = *pvargSrc;
  if ((vt & VT_BYREF) == 0) {
    if (vt == VT_BSTR && pvargSrc->bstrVal != nullptr) {
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal), SysStringByteLen(pvargSrc->bstrVal));
      if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && copy.punkVal != nullptr) {
      copy.punkVal->AddRef();
    }
  }
  const HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}
