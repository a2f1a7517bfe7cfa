// The standard OLE library (stdole2) as this layer describes it: IUnknown and IDispatch with the
// functions, parameter names and types the published library gives them. Libraries import their
// base interfaces from it; there is no stdole2.tlb to read natively.
#include "pl_typelib_model.h"

#include <cctype>

namespace pl_typelib {

// {00020430-0000-0000-C000-000000000046}
const GUID kStandardLibraryId = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// A parameter type: VT_PTR entries point at the next one; VT_USERDEFINED ends with its reference.
struct StdType {
  // Read from the left up to the first entry that is not VT_PTR. {VT_PTR, VT_PTR, VT_I1} is a
  // pointer to a pointer to a char, and entries left out of an initializer are 0 and are not
  // reached.
  VARTYPE vt[3];
  // Used only when the chain ends in VT_USERDEFINED; 0 elsewhere.
  HREFTYPE href;
};

struct StdParam {
  const char16_t* name;
  StdType type;
  USHORT flags;
};

struct StdFunc {
  const char16_t* name;
  VARTYPE result;
  int params;
  // Invoke fills all eight places. A longer signature needs a larger array here.
  StdParam param[8];
};

constexpr StdType kGuidPtr = {{VT_PTR, VT_USERDEFINED}, kHrefBuiltinGuid};
constexpr StdType kObjectOut = {{VT_PTR, VT_PTR, VT_VOID}, 0};

const StdFunc kUnknownFuncs[] = {
    {u"QueryInterface", VT_HRESULT, 2,
     {{u"riid", kGuidPtr, PARAMFLAG_FIN}, {u"ppvObj", kObjectOut, PARAMFLAG_FOUT}}},
    {u"AddRef", VT_UI4, 0, {}},
    {u"Release", VT_UI4, 0, {}},
};

const StdFunc kDispatchFuncs[] = {
    {u"GetTypeInfoCount", VT_HRESULT, 1, {{u"pctinfo", {{VT_PTR, VT_UINT}, 0}, PARAMFLAG_FOUT}}},
    {u"GetTypeInfo", VT_HRESULT, 3,
     {{u"itinfo", {{VT_UINT}, 0}, PARAMFLAG_FIN},
      {u"lcid", {{VT_UI4}, 0}, PARAMFLAG_FIN},
      {u"pptinfo", kObjectOut, PARAMFLAG_FOUT}}},
    {u"GetIDsOfNames", VT_HRESULT, 5,
     {{u"riid", kGuidPtr, PARAMFLAG_FIN},
      {u"rgszNames", {{VT_PTR, VT_PTR, VT_I1}, 0}, PARAMFLAG_FIN},
      {u"cNames", {{VT_UINT}, 0}, PARAMFLAG_FIN},
      {u"lcid", {{VT_UI4}, 0}, PARAMFLAG_FIN},
      {u"rgdispid", {{VT_PTR, VT_I4}, 0}, PARAMFLAG_FOUT}}},
    {u"Invoke", VT_HRESULT, 8,
     {{u"dispidMember", {{VT_I4}, 0}, PARAMFLAG_FIN},
      {u"riid", kGuidPtr, PARAMFLAG_FIN},
      {u"lcid", {{VT_UI4}, 0}, PARAMFLAG_FIN},
      {u"wFlags", {{VT_UI2}, 0}, PARAMFLAG_FIN},
      {u"pdispparams", {{VT_PTR, VT_USERDEFINED}, kHrefBuiltinDispParams}, PARAMFLAG_FIN},
      {u"pvarResult", {{VT_PTR, VT_VARIANT}, 0}, PARAMFLAG_FOUT},
      {u"pexcepinfo", {{VT_PTR, VT_USERDEFINED}, kHrefBuiltinExcepInfo}, PARAMFLAG_FOUT},
      {u"puArgErr", {{VT_PTR, VT_UINT}, 0}, PARAMFLAG_FOUT}}},
};

// Member ids run up from these bases in table order: Release is 0x60000002 and Invoke 0x60010003.
// Reordering a table changes both the ids and the vtable offsets.
constexpr MEMBERID kUnknownIds = 0x60000000;
constexpr MEMBERID kDispatchIds = 0x60010000;

// Unrolls the flat list into linked TYPEDESCs. The first goes into *out and each further level
// into lib->typedescs, so the result is valid only as long as lib lives.
void SetType(Library* lib, const StdType& type, TYPEDESC* out) {
  TYPEDESC* at = out;
  for (VARTYPE vt : type.vt) {
    at->vt = vt;
    if (vt == VT_USERDEFINED) {
      at->hreftype = type.href;
      return;
    }
    if (vt != VT_PTR) return;
    // Addresses of earlier elements are already stored in lptdesc fields, so this container must
    // not move its elements when it grows.
    lib->typedescs.emplace_back();
    at->lptdesc = &lib->typedescs.back();
    at = at->lptdesc;
  }
}

// Follows the library's target system and not the running process, so a 64-bit process can
// describe a 32-bit library.
WORD PointerSize(const Library& lib) { return lib.attr.syskind == SYS_WIN64 ? 8 : 4; }

// firstSlot counts vtable slots, not bytes. The four IDispatch functions start at slot 3, after
// those of IUnknown, so GetTypeInfoCount gets oVft 24 in a 64-bit library and 12 in a 32-bit one.
void AppendFuncs(Library* lib, bool dispatchSide, const StdFunc* table, size_t count, MEMBERID firstId,
                 int firstSlot, std::vector<Func>* out) {
  for (size_t i = 0; i < count; ++i) {
    const StdFunc& row = table[i];
    Func func;
    FUNCDESC& desc = func.desc;
    desc.memid = firstId + (MEMBERID)i;
    desc.funckind = dispatchSide ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
    desc.invkind = INVOKE_FUNC;
    desc.callconv = CC_STDCALL;
    desc.cParams = (SHORT)row.params;
    desc.oVft = (SHORT)((firstSlot + (int)i) * PointerSize(*lib));
    desc.wFuncFlags = FUNCFLAG_FRESTRICTED;
    // On the dispatch side an HRESULT result is shown as void. Other results stay: AddRef and
    // Release keep VT_UI4.
    desc.elemdescFunc.tdesc.vt = dispatchSide && row.result == VT_HRESULT ? (VARTYPE)VT_VOID : row.result;
    // names[0] is the function, and the parameter names follow in order, so names holds one entry
    // more than params.
    func.names.emplace_back(row.name);
    func.params.resize((size_t)row.params);
    for (int p = 0; p < row.params; ++p) {
      SetType(lib, row.param[p].type, &func.params[(size_t)p].tdesc);
      func.params[(size_t)p].paramdesc.wParamFlags = row.param[p].flags;
      func.names.emplace_back(row.param[p].name);
    }
    // Points into the vector's own buffer, so it is taken after resize and the loop; a later
    // change of size in params would leave it dangling.
    desc.lprgelemdescParam = func.params.empty() ? nullptr : func.params.data();
    out->push_back(std::move(func));
  }
}

Type StandardType(Library* lib, const char16_t* name, const GUID& iid, WORD flags, UINT index) {
  Type type;
  type.name = name;
  type.index = index;
  TYPEATTR& attr = type.attr;
  attr.guid = iid;
  attr.typekind = TKIND_INTERFACE;
  attr.memidConstructor = MEMBERID_NIL;
  attr.memidDestructor = MEMBERID_NIL;
  attr.wTypeFlags = flags;
  attr.cbAlignment = PointerSize(*lib);
  attr.cbSizeInstance = PointerSize(*lib);
  return type;
}

Library* BuildStandardLibrary() {
  Library* lib = new Library;
  lib->attr.guid = kStandardLibraryId;
  // Must be set before the calls below, since StandardType and AppendFuncs read it through
  // PointerSize.
  lib->attr.syskind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
  lib->attr.wMajorVerNum = 2;
  lib->attr.wLibFlags = LIBFLAG_FHASDISKIMAGE;
  lib->name = u"stdole";
  lib->doc = u"OLE Automation";
  lib->hasDoc = true;
  lib->count = 2;

  Type unknown = StandardType(lib, u"IUnknown", IID_IUnknown, TYPEFLAG_FHIDDEN, 0);
  AppendFuncs(lib, false, kUnknownFuncs, 3, kUnknownIds, 0, &unknown.funcs);
  unknown.attr.cFuncs = 3;
  unknown.attr.cbSizeVft = (WORD)(3 * PointerSize(*lib));

  Type dispatch = StandardType(lib, u"IDispatch", IID_IDispatch, TYPEFLAG_FRESTRICTED, 1);
  AppendFuncs(lib, false, kDispatchFuncs, 4, kDispatchIds, 3, &dispatch.funcs);
  // cFuncs counts the four functions declared here, while cbSizeVft covers the three inherited
  // slots too: 7 slots, 56 bytes with 8-byte pointers.
  dispatch.attr.cFuncs = 4;
  dispatch.attr.cImplTypes = 1;
  dispatch.attr.cbSizeVft = (WORD)(7 * PointerSize(*lib));
  dispatch.impls.push_back(Impl{kHrefBuiltinUnknown, 0});

  lib->types.push_back(std::move(unknown));
  lib->types.push_back(std::move(dispatch));
  // The functions have been moved since AppendFuncs set these pointers, so they are set again once
  // the types rest in lib->types.
  for (Type& type : lib->types)
    for (Func& func : type.funcs) func.desc.lprgelemdescParam = func.params.empty() ? nullptr : func.params.data();
  return lib;
}

}  // namespace

// The reference stays valid until the process ends, and the static initializer runs once even if
// several threads arrive together.
const Library& StandardLibrary() {
  // Built once and kept for the process, as the system's stdole2 stays loaded.
  static const Library* lib = BuildStandardLibrary();
  return *lib;
}

// Adds the base functions to a list of the caller's, three or, with IDispatch, seven. Their
// pointer types are stored in lib, and the offsets follow lib's pointer size.
void AppendStandardFunctions(Library* lib, bool dispatchSide, bool withDispatch, std::vector<Func>* out) {
  AppendFuncs(lib, dispatchSide, kUnknownFuncs, 3, kUnknownIds, 0, out);
  if (withDispatch) AppendFuncs(lib, dispatchSide, kDispatchFuncs, 4, kDispatchIds, 3, out);
}

// b must end in a NUL. The test for y == 0 stops the loop at that end, so a longer a never reads
// past it. Case is folded for ASCII letters only; other characters must match exactly.
bool SameName(const std::u16string& a, const OLECHAR* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    const char16_t x = a[i], y = (char16_t)b[i];
    if (y == 0) return false;
    const char16_t lx = x < 0x80 ? (char16_t)tolower((int)x) : x;
    const char16_t ly = y < 0x80 ? (char16_t)tolower((int)y) : y;
    if (lx != ly) return false;
  }
  return b[i] == 0;
}

}  // namespace pl_typelib
