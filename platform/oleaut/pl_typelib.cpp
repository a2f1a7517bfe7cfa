// Type libraries of the native layer (see pl_typelib.h): loading from a file or a module's
// resource, and the registrations Windows writes for them.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "com/pl_refcounted.h"
#include "pl_typelib_objects.h"

namespace {

using pl_typelib::Library;

// Files larger than this are not type libraries this layer reads.
constexpr DWORD kMaxFileSize = 64u << 20;

// {00020424-0000-0000-C000-000000000046}: the proxy of automation-compatible interfaces.
const char16_t kOleAutomationProxy[] = u"{00020424-0000-0000-C000-000000000046}";
// {00020420-0000-0000-C000-000000000046}: the proxy of dispinterfaces.
const char16_t kDispatchProxy[] = u"{00020420-0000-0000-C000-000000000046}";

// Widens byte by byte, which suits the ASCII text that snprintf makes in this file. The cast
// through unsigned char keeps a byte above 0x7f from being sign-extended: 0xe9 becomes U+00E9, not
// U+FFE9.
std::u16string Wide(const char* text) {
  std::u16string out;
  for (; *text; ++text) out += (char16_t)(unsigned char)*text;
  return out;
}

// StringFromGUID2 writes 38 characters, braces included, and a terminator, hence the buffer of 39.
// The result takes the 38 without the terminator.
std::u16string GuidText(REFGUID guid) {
  OLECHAR text[39];
  StringFromGUID2(guid, text, 39);
  return std::u16string((const char16_t*)text, 38);
}

// Lower-case hexadecimal without prefix or leading zeros, as the key names need it: 10 gives "a"
// and 0x0409 gives "409".
std::u16string Hex(unsigned value) {
  char text[16];
  snprintf(text, sizeof text, "%x", value);
  return Wide(text);
}

// Reads the bytes into a fresh model and hands that over to the new ITypeLib. When reading fails,
// the unique_ptr frees the partly filled model. Both callers let the bytes go soon after this
// returns, so the model must not keep pointers into them.
HRESULT Parse(const uint8_t* data, size_t size, ITypeLib** out) {
  std::unique_ptr<Library> lib;
  try {
    lib.reset(new Library);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = pl_typelib::ReadLibrary(data, size, lib.get());
  if (FAILED(hr)) return hr;
  return pl_typelib::CreateTypeLib(std::move(lib), out);
}

// The library in resource "TYPELIB" `number` of a module read as data.
HRESULT LoadFromModule(const std::u16string& path, WORD number, ITypeLib** out) {
  // Opened as a data file, the module is mapped for its resources and none of its code runs.
  HMODULE module = LoadLibraryExW((LPCWSTR)path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return TYPE_E_CANTLOADLIBRARY;
  HRESULT hr = TYPE_E_CANTLOADLIBRARY;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(number), (LPCWSTR)u"TYPELIB");
  if (found != nullptr) {
    // The pointer belongs to the mapped module and is not freed separately. A resource that is
    // missing or cannot be locked leaves hr at its initial TYPE_E_CANTLOADLIBRARY.
    const void* data = LockResource(LoadResource(module, found));
    const DWORD size = SizeofResource(module, found);
    if (data != nullptr) hr = Parse(static_cast<const uint8_t*>(data), size, out);
  }
  // Has to follow Parse, because data points into the mapping given up here.
  FreeLibrary(module);
  return hr;
}

// A .tlb file, or a module whose first type library resource is meant. Missing file:
// ERROR_FILE_NOT_FOUND style failure reported by the caller.
HRESULT LoadFromFile(const std::u16string& path, ITypeLib** out, bool* missing) {
  *missing = false;
  HANDLE file = CreateFileW((LPCWSTR)path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // Whatever the reason, a file that cannot be opened counts as missing. Load depends on this to
  // try the "module\N" form.
  if (file == INVALID_HANDLE_VALUE) {
    *missing = true;
    return TYPE_E_CANTLOADLIBRARY;
  }
  std::vector<uint8_t> bytes;
  const DWORD size = GetFileSize(file, nullptr);
  HRESULT hr = S_OK;
  // INVALID_FILE_SIZE must be ruled out before the size is used for the buffer. The limit applies
  // to a module named by its plain path too, because the whole file is read before its kind is
  // known.
  if (size == INVALID_FILE_SIZE || size > kMaxFileSize) {
    hr = TYPE_E_CANTLOADLIBRARY;
  } else {
    bytes.resize(size);
    DWORD read = 0;
    // A short read counts as an I/O error. An empty file skips the read and keeps S_OK here; the
    // length checks in front of the signatures then turn it down.
    if (size > 0 && (!ReadFile(file, bytes.data(), size, &read, nullptr) || read != size)) hr = TYPE_E_IOERROR;
  }
  CloseHandle(file);
  if (FAILED(hr)) return hr;
  // The leading bytes decide the kind of file; the extension plays no part. A module is opened a
  // second time by its path to reach resource 1, and the bytes read here are not used further.
  if (bytes.size() >= 4 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F')
    return LoadFromModule(path, 1, out);
  // The signatures of the two type library formats. The data goes on whole, signature included.
  if (bytes.size() >= 4 && (memcmp(bytes.data(), "MSFT", 4) == 0 || memcmp(bytes.data(), "SLTG", 4) == 0))
    return Parse(bytes.data(), bytes.size(), out);
  return TYPE_E_CANTLOADLIBRARY;
}

// The string is tried as a file first, so an existing file with a numeric name wins over the
// "module\N" reading. A file that opens but holds no library keeps its own error and is not taken
// apart.
HRESULT Load(LPCOLESTR szFile, ITypeLib** out) {
  const std::u16string path((const char16_t*)szFile);
  bool missing = false;
  HRESULT hr = LoadFromFile(path, out, &missing);
  if (!missing) return hr;
  // "module\N": resource N of the module.
  const size_t slash = path.find_last_of(u"\\/");
  // The difference counts the slash itself, so at most five digits pass: for "\65535" it is 6.
  // This also bounds number at 99999, so the sum below cannot overflow.
  if (slash == std::u16string::npos || slash + 1 == path.size() || path.size() - slash > 6) return hr;
  unsigned number = 0;
  for (size_t i = slash + 1; i < path.size(); ++i) {
    if (path[i] < u'0' || path[i] > u'9') return hr;
    number = number * 10 + (unsigned)(path[i] - u'0');
  }
  // Checked before the cast to WORD, which would wrap: 65537 would become resource 1.
  if (number == 0 || number > 0xffff) return hr;
  return LoadFromModule(path.substr(0, slash), (WORD)number, out);
}

// Registry helpers over HKEY_CLASSES_ROOT.
bool SetValue(const std::u16string& key, const char16_t* name, const std::u16string& value) {
  HKEY hkey;
  // RegCreateKeyExW opens the key or creates it together with missing parents, so callers can
  // write a deep key directly. A null name sets the key's default value.
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (LPCWSTR)key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hkey,
                      nullptr) != ERROR_SUCCESS)
    return false;
  // The size is in bytes and includes the terminator: a value of five characters is stored as 12
  // bytes.
  const LSTATUS status = RegSetValueExW(hkey, (LPCWSTR)name, 0, REG_SZ, (const BYTE*)value.c_str(),
                                        (DWORD)((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(hkey);
  return status == ERROR_SUCCESS;
}

// Reads a key's default value. A missing key, a missing value and a value that is not a string all
// give false and leave *value untouched. REG_EXPAND_SZ text is returned unexpanded.
bool GetValue(const std::u16string& key, std::u16string* value) {
  HKEY hkey;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (LPCWSTR)key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return false;
  WCHAR data[1024] = {};
  // One character of the zeroed buffer is held back from the query, so the text ends in a zero
  // even if the stored data has no terminator. Data longer than 2046 bytes makes the query fail,
  // and the function gives false.
  DWORD type = 0, size = sizeof data - sizeof(WCHAR);
  const LSTATUS status = RegQueryValueExW(hkey, nullptr, nullptr, &type, (BYTE*)data, &size);
  RegCloseKey(hkey);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  *value = std::u16string((const char16_t*)data);
  return true;
}

// The subkeys of a key (empty when it is missing).
std::vector<std::u16string> Subkeys(const std::u16string& key) {
  std::vector<std::u16string> out;
  HKEY hkey;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (LPCWSTR)key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return out;
  // The names are collected before anything is returned, so callers may delete keys while walking
  // the list; deleting during the enumeration would shift the indices. An error ends the loop just
  // as the end of the list does.
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // Goes in as the buffer size and comes back as the name's length without terminator, so it is
    // set again for each key. Key names have at most 255 characters.
    DWORD length = 256;
    if (RegEnumKeyExW(hkey, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back((const char16_t*)name, length);
  }
  RegCloseKey(hkey);
  return out;
}

bool KeyExists(const std::u16string& key) {
  HKEY hkey;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (LPCWSTR)key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return false;
  RegCloseKey(hkey);
  return true;
}

// Gives the name of the subkey below a locale that holds the path. Null means an unknown kind,
// which both callers turn into an error before they touch the registry.
const char16_t* PlatformName(SYSKIND syskind) {
  switch (syskind) {
    case SYS_WIN16: return u"win16";
    case SYS_WIN32: return u"win32";
    case SYS_MAC: return u"mac";
    case SYS_WIN64: return u"win64";
    default: return nullptr;
  }
}

std::u16string LibraryKey(REFGUID guid) { return u"TypeLib\\" + GuidText(guid); }
// Both numbers are hexadecimal: version 1.10 is kept under "1.a". FindVersion reads them back the
// same way.
std::u16string VersionKey(REFGUID guid, WORD major, WORD minor) {
  return LibraryKey(guid) + u"\\" + Hex(major) + u"." + Hex(minor);
}

// The interfaces a registration names: dispinterfaces and automation-compatible interfaces.
bool IsRegisteredInterface(const TYPEATTR& attr) {
  // Registration and removal both ask this function, so a change here affects which keys are
  // written and which are taken away. For TKIND_INTERFACE either of the two flags is enough.
  if (attr.typekind == TKIND_DISPATCH) return true;
  return attr.typekind == TKIND_INTERFACE && (attr.wTypeFlags & (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL));
}

// Relies on the BSTR's stored length instead of searching for a terminator; null gives an empty
// string.
std::u16string Text(BSTR text) { return text == nullptr ? std::u16string() : std::u16string((const char16_t*)text, SysStringLen(text)); }

}  // namespace

// Reuses a living library loaded under the same string, otherwise loads it, then registers it on
// request. The string is compared as passed, so two spellings of one path give two objects.
// REGKIND_DEFAULT loads without registering, just as REGKIND_NONE does.
STDAPI LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib) {
  if (pptlib == nullptr) return E_INVALIDARG;
  *pptlib = nullptr;
  if (szFile == nullptr || (regkind != REGKIND_DEFAULT && regkind != REGKIND_REGISTER && regkind != REGKIND_NONE))
    return E_INVALIDARG;
  const std::u16string key((const char16_t*)szFile);
  // FindLoaded adds a reference and Load returns a new object that has one, so on either way lib
  // carries one reference from here on. It goes to the caller, or is released if registering
  // fails.
  ITypeLib* lib = pl_typelib::FindLoaded(key);
  HRESULT hr = S_OK;
  if (lib == nullptr) {
    hr = Load(szFile, &lib);
    if (FAILED(hr)) return hr;
    pl_typelib::RememberLoaded(key, lib);
  }
  if (regkind == REGKIND_REGISTER) {
    // The null help directory makes RegisterTypeLib use the folder part of szFile.
    hr = RegisterTypeLib(lib, szFile, nullptr);
    if (FAILED(hr)) {
      lib->Release();
      return hr;
    }
  }
  *pptlib = lib;
  return S_OK;
}

STDAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) { return LoadTypeLibEx(szFile, REGKIND_DEFAULT, pptlib); }

// Finds the path by the rules of QueryPathOfRegTypeLib, so the library may have a higher minor
// version than the one asked for. REGKIND_NONE keeps the load from writing the registration again.
STDAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
  if (pptlib == nullptr) return E_INVALIDARG;
  *pptlib = nullptr;
  BSTR path = nullptr;
  HRESULT hr = QueryPathOfRegTypeLib(rguid, wVerMajor, wVerMinor, lcid, &path);
  if (FAILED(hr)) return hr;
  hr = LoadTypeLibEx(path, REGKIND_NONE, pptlib);
  SysFreeString(path);
  return hr;
}

// Writes the library's own keys under TypeLib, then one key under Interface for each type that
// IsRegisteredInterface accepts. The first failed write stops the rest and gives
// TYPE_E_REGISTRYACCESS; what was written by then stays.
STDAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  if (ptlib == nullptr || szFullPath == nullptr) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = ptlib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  // Copied, because the attributes may not be used once they are released.
  const TLIBATTR lib = *attr;
  ptlib->ReleaseTLibAttr(attr);
  const char16_t* platform = PlatformName(lib.syskind);
  if (platform == nullptr) return TYPE_E_UNSUPFORMAT;

  BSTR name = nullptr, doc = nullptr;
  // Index -1 asks for the library itself instead of one of its types.
  hr = ptlib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  // The version key's value is the library's help string, or its name without one.
  const std::u16string title = doc != nullptr ? Text(doc) : Text(name);
  SysFreeString(name);
  SysFreeString(doc);

  const std::u16string path((const char16_t*)szFullPath);
  std::u16string helpDir;
  if (szHelpDir != nullptr) {
    helpDir = (const char16_t*)szHelpDir;
  } else {
    // "C:\libs\a.tlb" gives "C:\libs". A bare file name leaves helpDir empty, and then no HELPDIR
    // key is written; a directory passed by the caller is written even when it is empty.
    const size_t slash = path.find_last_of(u"\\/");
    if (slash != std::u16string::npos) helpDir = path.substr(0, slash);
  }
  const std::u16string version = VersionKey(lib.guid, lib.wMajorVerNum, lib.wMinorVerNum);
  char flags[16];
  snprintf(flags, sizeof flags, "%u", (unsigned)lib.wLibFlags);
  // For version 1.0, locale 0x409 and win32 the path goes to TypeLib\{guid}\1.0\409\win32. The
  // FLAGS value is decimal, unlike the numbers in the key names.
  bool ok = SetValue(version, nullptr, title) &&
            SetValue(version + u"\\" + Hex(lib.lcid) + u"\\" + platform, nullptr, path) &&
            SetValue(version + u"\\FLAGS", nullptr, Wide(flags));
  if (ok && (szHelpDir != nullptr || !helpDir.empty())) ok = SetValue(version + u"\\HELPDIR", nullptr, helpDir);

  const std::u16string libraryText = GuidText(lib.guid);
  const std::u16string versionText = Hex(lib.wMajorVerNum) + u"." + Hex(lib.wMinorVerNum);
  const UINT count = ptlib->GetTypeInfoCount();
  for (UINT i = 0; ok && i < count; ++i) {
    ITypeInfo* info = nullptr;
    // A type that cannot be fetched is passed over without failing the registration, whereas a
    // failed write ends the loop through ok.
    if (FAILED(ptlib->GetTypeInfo(i, &info))) continue;
    TYPEATTR* typeAttr = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&typeAttr))) {
      if (IsRegisteredInterface(*typeAttr)) {
        BSTR typeName = nullptr;
        info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr);
        // A dual interface may be described as TKIND_DISPATCH, but it has a vtable as well, so it
        // gets the automation proxy. The dispatch proxy is left for pure dispinterfaces.
        const bool dispinterface = typeAttr->typekind == TKIND_DISPATCH && !(typeAttr->wTypeFlags & TYPEFLAG_FDUAL);
        const std::u16string proxy = dispinterface ? kDispatchProxy : kOleAutomationProxy;
        const std::u16string key = u"Interface\\" + GuidText(typeAttr->guid);
        // The TypeLib subkey names the owning library. UnRegisterTypeLib compares it before it
        // deletes the interface's key.
        ok = SetValue(key, nullptr, Text(typeName)) && SetValue(key + u"\\ProxyStubClsid", nullptr, proxy) &&
             SetValue(key + u"\\ProxyStubClsid32", nullptr, proxy) &&
             SetValue(key + u"\\TypeLib", nullptr, libraryText) &&
             SetValue(key + u"\\TypeLib", u"Version", versionText);
        // typeName is still null if GetDocumentation failed; Text and SysFreeString both accept
        // that.
        SysFreeString(typeName);
      }
      info->ReleaseTypeAttr(typeAttr);
    }
    info->Release();
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Removes one platform entry of exactly this version and locale; no nearest match is sought as in
// loading. The path is read first, since the library is loaded from it to learn which interfaces
// to remove.
STDAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind) {
  const char16_t* platform = PlatformName(syskind);
  if (platform == nullptr) return E_INVALIDARG;
  const std::u16string version = VersionKey(libID, wVerMajor, wVerMinor);
  const std::u16string locale = version + u"\\" + Hex(lcid);
  const std::u16string platformKey = locale + u"\\" + platform;
  std::u16string path;
  // As Windows' oleaut32 answers for a library that is not registered.
  if (!GetValue(platformKey, &path)) return E_INVALIDARG;

  // The interfaces this library registered (and no other library has taken over since).
  ITypeLib* lib = nullptr;
  // When the library cannot be loaded, the Interface keys are left as they are and the removal of
  // the TypeLib keys still goes on.
  if (SUCCEEDED(LoadTypeLibEx((LPCOLESTR)path.c_str(), REGKIND_NONE, &lib))) {
    const std::u16string libraryText = GuidText(libID);
    const UINT count = lib->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
      ITypeInfo* info = nullptr;
      if (FAILED(lib->GetTypeInfo(i, &info))) continue;
      TYPEATTR* typeAttr = nullptr;
      if (SUCCEEDED(info->GetTypeAttr(&typeAttr))) {
        const std::u16string key = u"Interface\\" + GuidText(typeAttr->guid);
        std::u16string owner;
        if (IsRegisteredInterface(*typeAttr) && GetValue(key + u"\\TypeLib", &owner) &&
            pl_typelib::SameName(owner, (const OLECHAR*)libraryText.c_str()))
          RegDeleteTreeW(HKEY_CLASSES_ROOT, (LPCWSTR)key.c_str());
        info->ReleaseTypeAttr(typeAttr);
      }
      info->Release();
    }
    lib->Release();
  }

  // The registration, then each parent that is left with nothing of another registration.
  if (RegDeleteTreeW(HKEY_CLASSES_ROOT, (LPCWSTR)platformKey.c_str()) != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
  // RegDeleteTreeW takes whatever lies below the key, so emptiness is tested first. With 0\win32
  // and 0\win64 registered, removing win32 leaves "0" in place, and with it the version and the
  // library.
  if (Subkeys(locale).empty()) RegDeleteTreeW(HKEY_CLASSES_ROOT, (LPCWSTR)locale.c_str());
  // FLAGS and HELPDIR belong to the version, not to a locale, so they alone do not keep the
  // version key. The test needs the locale step above to be done already.
  bool otherLocale = false;
  for (const std::u16string& sub : Subkeys(version))
    if (!pl_typelib::SameName(sub, (const OLECHAR*)u"FLAGS") && !pl_typelib::SameName(sub, (const OLECHAR*)u"HELPDIR"))
      otherLocale = true;
  if (!otherLocale) RegDeleteTreeW(HKEY_CLASSES_ROOT, (LPCWSTR)version.c_str());
  const std::u16string library = LibraryKey(libID);
  if (KeyExists(library) && Subkeys(library).empty()) RegDeleteTreeW(HKEY_CLASSES_ROOT, (LPCWSTR)library.c_str());
  return S_OK;
}

STDAPI DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid) {
  if (ptinfo == nullptr) return E_INVALIDARG;
  return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

STDAPI DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                  VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
  if (ptinfo == nullptr) return E_INVALIDARG;
  return ptinfo->Invoke(_this, dispidMember, wFlags, pparams, pvarResult, pexcepinfo, puArgErr);
}

namespace {

// The standard IDispatch over an object's type information.
class CStdDispatch final : public CPlRefCounted<IDispatch> {
 public:
  // Takes references on the outer object, which may be null, and on the type information; the
  // destructor gives them back. The object pointer is kept without a reference, so it must stay
  // valid as long as Invoke can be called.
  CStdDispatch(IUnknown* outer, void* object, ITypeInfo* info) : m_outer(outer), m_object(object), m_info(info) {
    if (m_outer != nullptr) m_outer->AddRef();
    m_info->AddRef();
  }
  ~CStdDispatch() override {
    m_info->Release();
    if (m_outer != nullptr) m_outer->Release();
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return PlAnswerInterface(this, riid, ppv, {&IID_IUnknown, &IID_IDispatch});
  }
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo == nullptr) return E_INVALIDARG;
    *pctinfo = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo == nullptr) return E_INVALIDARG;
    *ppTInfo = nullptr;
    // There is one type information, matching the count of 1, so 0 is the one valid index.
    if (iTInfo != 0) return DISP_E_BADINDEX;
    m_info->AddRef();
    *ppTInfo = m_info;
    return S_OK;
  }
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
    // IDispatch reserves riid, which has to be IID_NULL. The locale is ignored here and in Invoke.
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(m_info, rgszNames, cNames, rgDispId);
  }
  STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispInvoke(m_object, m_info, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  }

 private:
  IUnknown* m_outer;
  void* m_object;
  ITypeInfo* m_info;
};

}  // namespace

STDAPI CreateStdDispatch(IUnknown* punkOuter, void* pvThis, ITypeInfo* ptinfo, IUnknown** ppunkStdDisp) {
  if (ppunkStdDisp == nullptr) return E_INVALIDARG;
  *ppunkStdDisp = nullptr;
  if (pvThis == nullptr || ptinfo == nullptr) return E_INVALIDARG;
  // The nothrow form turns a failed allocation into an HRESULT, so no exception leaves through the
  // COM interface.
  CStdDispatch* dispatch = new (std::nothrow) CStdDispatch(punkOuter, pvThis, ptinfo);
  if (dispatch == nullptr) return E_OUTOFMEMORY;
  dispatch->AddRef();
  *ppunkStdDisp = dispatch;
  return S_OK;
}

namespace {

// The registered version to use: the same major version with the highest minor version not below
// the one asked for.
bool FindVersion(REFGUID guid, WORD major, WORD minor, std::u16string* key) {
  bool found = false;
  unsigned best = 0;
  for (const std::u16string& sub : Subkeys(LibraryKey(guid))) {
    unsigned maj = 0, min = 0;
    char text[64];
    // 63 characters are the most that fit with the terminator; longer names are passed over.
    if (sub.size() >= sizeof text) continue;
    size_t i = 0;
    for (; i < sub.size(); ++i) text[i] = (char)sub[i];
    text[i] = 0;
    char end = 0;
    // The final %c catches trailing text: "1.0-old" yields three conversions and is skipped. Minor
    // versions compare as numbers read in hexadecimal, so with 2.0, 2.3 and 2.a registered a
    // request for 2.1 gets 2.a.
    if (sscanf(text, "%x.%x%c", &maj, &min, &end) != 2 || maj != major || min < minor) continue;
    // best alone is not enough, because 0 is a valid minor version: without found, a sole "1.0"
    // would be skipped.
    if (found && min <= best) continue;
    found = true;
    best = min;
    *key = LibraryKey(guid) + u"\\" + sub;
  }
  return found;
}

}  // namespace

STDAPI QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, LPBSTR lpbstrPathName) {
  if (lpbstrPathName == nullptr) return E_INVALIDARG;
  *lpbstrPathName = nullptr;
  std::u16string version;
  if (!FindVersion(guid, wMaj, wMin, &version)) return TYPE_E_LIBNOTREGISTERED;
  // The locale asked for, its language alone, then the neutral one.
  const LCID locales[] = {lcid, (LCID)PRIMARYLANGID(lcid), 0};
  // For 0x409 the locales tried are 409, 9 and 0, and within each one win64 comes before win32. An
  // empty path counts as no entry and the search goes on. The caller frees the returned string
  // with SysFreeString.
  for (LCID locale : locales) {
    for (const char16_t* platform : {u"win64", u"win32"}) {
      std::u16string path;
      if (!GetValue(version + u"\\" + Hex(locale) + u"\\" + platform, &path) || path.empty()) continue;
      *lpbstrPathName = SysAllocString((const OLECHAR*)path.c_str());
      return *lpbstrPathName != nullptr ? S_OK : E_OUTOFMEMORY;
    }
  }
  return TYPE_E_LIBNOTREGISTERED;
}
