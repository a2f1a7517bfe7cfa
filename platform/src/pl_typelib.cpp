// Type libraries of the native layer (see pl_typelib.h): what is not supported yet fails
// without touching anything but the out pointers.
#include <oleauto.h>

#include <cstdio>
#include <string>

namespace {

HRESULT NotSupported(void* out) {
  if (out != nullptr) *static_cast<void**>(out) = nullptr;
  return E_NOTIMPL;
}

std::u16string Wide(const char* text) {
  std::u16string out;
  for (; *text; ++text) out += (char16_t)(unsigned char)*text;
  return out;
}

}  // namespace

STDAPI LoadTypeLib(LPCOLESTR, ITypeLib** pptlib) { return NotSupported(pptlib); }
STDAPI LoadTypeLibEx(LPCOLESTR, REGKIND, ITypeLib** pptlib) { return NotSupported(pptlib); }
STDAPI LoadRegTypeLib(REFGUID, WORD, WORD, LCID, ITypeLib** pptlib) { return NotSupported(pptlib); }
STDAPI RegisterTypeLib(ITypeLib*, LPCOLESTR, LPCOLESTR) { return E_NOTIMPL; }
STDAPI UnRegisterTypeLib(REFGUID, WORD, WORD, LCID, SYSKIND) { return E_NOTIMPL; }
STDAPI DispGetIDsOfNames(ITypeInfo*, LPOLESTR*, UINT, DISPID*) { return E_NOTIMPL; }
STDAPI DispInvoke(void*, ITypeInfo*, DISPID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { return E_NOTIMPL; }
STDAPI CreateStdDispatch(IUnknown*, void*, ITypeInfo*, IUnknown** ppunkStdDisp) { return NotSupported(ppunkStdDisp); }

STDAPI QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, LPBSTR lpbstrPathName) {
  if (lpbstrPathName == nullptr) return E_INVALIDARG;
  *lpbstrPathName = nullptr;
  OLECHAR text[39];
  StringFromGUID2(guid, text, 39);
  char version[40];
  snprintf(version, sizeof version, "\\%x.%x\\%x\\", wMaj, wMin, (unsigned)lcid);
  for (const char* platform : {"win64", "win32"}) {
    const std::u16string key = u"TypeLib\\" + std::u16string(text, 38) + Wide(version) + Wide(platform);
    WCHAR path[MAX_PATH + 1] = {};
    LONG size = sizeof path - sizeof(WCHAR);
    if (RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), path, &size) != ERROR_SUCCESS || path[0] == 0) continue;
    *lpbstrPathName = SysAllocString(path);
    return *lpbstrPathName != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  return TYPE_E_LIBNOTREGISTERED;
}
