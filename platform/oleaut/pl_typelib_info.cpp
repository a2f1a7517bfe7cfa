// ITypeLib and ITypeInfo over a loaded library (pl_typelib_objects.h). The type information
// objects are part of their library: they share its reference count, so a type information
// keeps its library alive and asking twice gives the same pointer. Attribute and function
// descriptions point into the model, which does not change while the library lives; the
// Release functions for them have nothing to free.
#include "com/pl_refcounted.h"
#include "pl_typelib_objects.h"

#include <objbase.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pl_typelib {
namespace {

// Declared ahead because the table below and CTypeInfo hold pointers to it. The CTypeInfo methods
// that use the library are defined after the full class for the same reason.
class CTypeLib;

// The libraries loaded and still alive, by what they were loaded from: loading one again while
// it lives gives the same object, as the system's loader does, so its type information stays
// one pointer for every caller.
std::mutex g_loadedLock;
// Access needs g_loadedLock. The pointers carry no reference, so an entry does not keep its
// library alive; CTypeLib::Release removes it when the last reference goes.
std::map<std::u16string, CTypeLib*>& Loaded() {
  static std::map<std::u16string, CTypeLib*> loaded;
  return loaded;
}

// An href to a type of the same library is the type's number times this size: 0xc8 stands for type
// 2. ResolveHref divides it out again.
constexpr size_t kTypeRecordSize = 0x64;

// COM interfaces have no virtual destructor; these objects are deleted as themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CTypeInfo final : public ITypeInfo {
 public:
  // Takes no reference on the library. The library owns this object, so a reference held here
  // would keep the library alive forever.
  CTypeInfo(CTypeLib* lib, size_t index) : m_lib(lib), m_index(index) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetTypeAttr(TYPEATTR** ppTypeAttr) override;
  STDMETHODIMP GetTypeComp(ITypeComp** ppTComp) override {
    if (ppTComp != nullptr) *ppTComp = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override;
  STDMETHODIMP GetVarDesc(UINT index, VARDESC** ppVarDesc) override;
  STDMETHODIMP GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override;
  STDMETHODIMP GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
  STDMETHODIMP GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override;
  STDMETHODIMP GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override;
  STDMETHODIMP Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                      EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  STDMETHODIMP GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                BSTR* pBstrHelpFile) override;
  STDMETHODIMP GetDllEntry(MEMBERID, INVOKEKIND, BSTR* pBstrDllName, BSTR* pBstrName, WORD* pwOrdinal) override;
  STDMETHODIMP GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
  STDMETHODIMP AddressOfMember(MEMBERID, INVOKEKIND, PVOID* ppv) override {
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) override;
  STDMETHODIMP GetMops(MEMBERID, BSTR* pBstrMops) override {
    if (pBstrMops == nullptr) return E_INVALIDARG;
    *pBstrMops = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
  STDMETHODIMP_(void) ReleaseTypeAttr(TYPEATTR*) override {}
  STDMETHODIMP_(void) ReleaseFuncDesc(FUNCDESC*) override {}
  STDMETHODIMP_(void) ReleaseVarDesc(VARDESC*) override {}

  const Type& Model() const;
  const Library& LibraryModel() const;

 private:
  // The function of this type, or of the interfaces it derives from, with this member id.
  const Func* FindFunc(MEMBERID memid, const Type** owner) const;
  const Func* FindFuncByName(const OLECHAR* name) const;
  ITypeInfo* BaseInfo() const;

  // Valid without a reference, because the library destroys this object along with itself.
  CTypeLib* m_lib;
  size_t m_index;
};

class CTypeLib final : public ITypeLib {
 public:
  // The methods read through model; owned merely keeps it alive and is null for the standard
  // library. One object is made for each entry of types, not just for the first count of them,
  // because ResolveHref also reaches entries through other. Making them up front means later
  // lookups change nothing and need no lock.
  CTypeLib(std::unique_ptr<Library> owned, const Library* model, bool permanent)
      : m_owned(std::move(owned)), m_model(model), m_permanent(permanent) {
    for (size_t i = 0; i < m_model->types.size(); ++i) m_infos.emplace_back(new CTypeInfo(this, i));
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return PlAnswerInterface(this, riid, ppv, {&IID_IUnknown, &IID_ITypeLib});
  }
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&m_refs);
    // Between the drop to zero and the lock, FindLoaded can still come across the entry, but
    // AddRefIfAlive refuses it, so the object cannot be revived. The delete comes after the entry
    // is removed, so the table does not lead to a destroyed object.
    if (n == 0 && !m_permanent) {
      if (m_loaded) {
        std::lock_guard<std::mutex> hold(g_loadedLock);
        auto it = Loaded().find(m_key);
        // A newer library loaded from the same string may have taken over the key by now, and its
        // entry has to stay.
        if (it != Loaded().end() && it->second == this) Loaded().erase(it);
      }
      delete this;
    }
    // n was saved from the decrement because the members may be gone at this point.
    return (ULONG)n;
  }

  // A new reference unless the last one has already gone (the object is on its way out).
  bool AddRefIfAlive() {
    LONG n = m_refs;
    // A plain increment could raise the count from 0 to 1 while Release is already on its way to
    // the delete. The exchange stores n + 1 if the count is still n; otherwise the loop goes on
    // with the value it saw. The caller must hold g_loadedLock, which Release needs before it can
    // free a listed object.
    while (n > 0) {
      const LONG seen = InterlockedCompareExchange(&m_refs, n + 1, n);
      if (seen == n) return true;
      n = seen;
    }
    return false;
  }
  // Called under g_loadedLock as the table entry is made. From then on Release knows that it has
  // an entry to remove, and under which key.
  void MarkLoaded(const std::u16string& key) {
    m_key = key;
    m_loaded = true;
  }

  STDMETHODIMP_(UINT) GetTypeInfoCount() override { return m_model->count; }
  STDMETHODIMP GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override {
    if (ppTInfo == nullptr) return E_INVALIDARG;
    *ppTInfo = nullptr;
    // Index lookups are bounded by count, while m_infos has types.size() objects, so the model
    // must not have a count above that size.
    if (index >= m_model->count) return TYPE_E_ELEMENTNOTFOUND;
    *ppTInfo = Info(index);
    return S_OK;
  }
  STDMETHODIMP GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
    if (pTKind == nullptr) return E_INVALIDARG;
    if (index >= m_model->count) return TYPE_E_ELEMENTNOTFOUND;
    *pTKind = m_model->types[index].attr.typekind;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override {
    if (ppTinfo == nullptr) return E_INVALIDARG;
    *ppTinfo = nullptr;
    // If several types share a GUID, the one with the lowest index is returned.
    for (UINT i = 0; i < m_model->count; ++i) {
      if (m_model->types[i].attr.guid != guid) continue;
      *ppTinfo = Info(i);
      return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  STDMETHODIMP GetLibAttr(TLIBATTR** ppTLibAttr) override {
    if (ppTLibAttr == nullptr) return E_INVALIDARG;
    *ppTLibAttr = const_cast<TLIBATTR*>(&m_model->attr);
    return S_OK;
  }
  STDMETHODIMP GetTypeComp(ITypeComp** ppTComp) override {
    if (ppTComp != nullptr) *ppTComp = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                BSTR* pBstrHelpFile) override {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < -1 || (index >= 0 && (UINT)index >= m_model->count)) return TYPE_E_ELEMENTNOTFOUND;
    if (index == -1)
      return Describe(m_model->name, m_model->doc, m_model->hasDoc, m_model->helpContext, pBstrName,
                      pBstrDocString, pdwHelpContext, pBstrHelpFile);
    const Type& type = m_model->types[(size_t)index];
    return Describe(type.name, type.doc, type.hasDoc, type.helpContext, pBstrName, pBstrDocString,
                    pdwHelpContext, pBstrHelpFile);
  }
  STDMETHODIMP IsName(LPOLESTR szNameBuf, ULONG, BOOL* pfName) override {
    if (szNameBuf == nullptr || pfName == nullptr) return E_INVALIDARG;
    *pfName = FALSE;
    const std::u16string* found = nullptr;
    // Parameter names are searched as well, and the first type that declares the name ends the
    // loop.
    for (UINT i = 0; i < m_model->count && found == nullptr; ++i) found = NameIn(m_model->types[i], szNameBuf, true);
    if (found == nullptr) return S_OK;
    // The name as the library spells it.
    for (size_t c = 0; c < found->size(); ++c) szNameBuf[c] = (OLECHAR)(*found)[c];
    *pfName = TRUE;
    return S_OK;
  }
  // Reports at most one hit for a type: its own name, with MEMBERID_NIL, or else its first
  // function of that name, with the member id. *pcFound is the capacity of both arrays on entry
  // and the number of hits on return. Parameter names are not searched.
  STDMETHODIMP FindName(LPOLESTR szNameBuf, ULONG, ITypeInfo** ppTInfo, MEMBERID* rgMemId, USHORT* pcFound) override {
    if (szNameBuf == nullptr || ppTInfo == nullptr || rgMemId == nullptr || pcFound == nullptr) return E_INVALIDARG;
    USHORT found = 0;
    for (UINT i = 0; i < m_model->count && found < *pcFound; ++i) {
      const Type& type = m_model->types[i];
      MEMBERID memid = MEMBERID_NIL;
      bool match = SameName(type.name, szNameBuf);
      for (size_t f = 0; !match && f < type.funcs.size(); ++f) {
        match = SameName(type.funcs[f].names[0], szNameBuf);
        // Assigned in each round but used on a match alone; the loop ends right after that one, so
        // it holds the matching function's id.
        memid = type.funcs[f].desc.memid;
      }
      if (!match) continue;
      ppTInfo[found] = Info(i);
      rgMemId[found] = memid;
      ++found;
    }
    *pcFound = found;
    return S_OK;
  }
  STDMETHODIMP_(void) ReleaseTLibAttr(TLIBATTR*) override {}

  // One of this library's type information objects, with a reference added.
  ITypeInfo* Info(size_t index) {
    // index counts into types and is not checked here; callers test it against count or take it
    // from the model's own other.
    ITypeInfo* info = m_infos[index].get();
    info->AddRef();
    return info;
  }
  const Library& Model() const { return *m_model; }

  HRESULT ResolveHref(const Type& from, HREFTYPE href, ITypeInfo** out);

  // Documentation outputs: the name, the help string (null without one), the help context and
  // the library's help file; each output is optional.
  HRESULT Describe(const std::u16string& name, const std::u16string& doc, bool hasDoc, DWORD helpContext,
                   BSTR* pName, BSTR* pDoc, DWORD* pContext, BSTR* pFile) const;

 private:
  // Private, so code outside the class cannot delete the object and has to go through Release.
  ~CTypeLib() = default;

  // A name the type declares (its own, a member's or, when asked, a parameter's).
  static const std::u16string* NameIn(const Type& type, const OLECHAR* name, bool params) {
    if (SameName(type.name, name)) return &type.name;
    for (const Func& func : type.funcs) {
      // names[0] is the function's own name and the rest are its parameters'. Without params the
      // loop stops after the first. Unnamed parameters have empty names and are skipped.
      for (size_t n = 0; n < (params ? func.names.size() : 1); ++n)
        if (!func.names[n].empty() && SameName(func.names[n], name)) return &func.names[n];
    }
    return nullptr;
  }

  // Starts at 1 for whoever creates the library. References to its type information objects are
  // counted here as well.
  LONG volatile m_refs = 1;
  std::unique_ptr<Library> m_owned;
  const Library* m_model;
  bool m_permanent;
  bool m_loaded = false;
  std::u16string m_key;
  std::vector<std::unique_ptr<CTypeInfo>> m_infos;
};

#pragma GCC diagnostic pop

// The length is passed explicitly, so an empty text gives an empty BSTR; null is left to mean that
// memory ran out.
BSTR Allocate(const std::u16string& text) {
  return SysAllocStringLen((const OLECHAR*)text.data(), (UINT)text.size());
}

HRESULT CTypeLib::Describe(const std::u16string& name, const std::u16string& doc, bool hasDoc, DWORD helpContext,
                           BSTR* pName, BSTR* pDoc, DWORD* pContext, BSTR* pFile) const {
  const Library* lib = m_model;
  // The strings are made here first and handed out after the last allocation has succeeded.
  // Running out of memory thus leaves the outputs untouched, and the strings made so far are
  // freed; SysFreeString accepts the entries that are still null.
  BSTR values[3] = {};
  bool wanted[3] = {pName != nullptr, pDoc != nullptr && hasDoc, pFile != nullptr && lib->hasHelpFile};
  const std::u16string* texts[3] = {&name, &doc, &lib->helpFile};
  for (int i = 0; i < 3; ++i) {
    if (!wanted[i]) continue;
    values[i] = Allocate(*texts[i]);
    if (values[i] == nullptr) {
      for (BSTR value : values) SysFreeString(value);
      return E_OUTOFMEMORY;
    }
  }
  // An output that was asked for but has no text receives null, since its entry was not filled. A
  // help string that exists but is empty gives an empty BSTR instead.
  if (pName != nullptr) *pName = values[0];
  if (pDoc != nullptr) *pDoc = values[1];
  if (pFile != nullptr) *pFile = values[2];
  if (pContext != nullptr) *pContext = helpContext;
  return S_OK;
}

// ResolveHref relies on the model's order: IUnknown at index 0, IDispatch at index 1. The library
// is made on first use and is permanent, so Release does not delete it even at a count of zero.
CTypeLib* StandardTypeLib() {
  static CTypeLib* lib = new CTypeLib(nullptr, &StandardLibrary(), true);
  return lib;
}

// Turns an href into type information with a reference added. The special forms are tested first,
// because the last step treats what remains as a record offset. from matters for kHrefDualSide
// alone, which means the other half of the type being asked and so has no meaning apart from that
// type.
HRESULT CTypeLib::ResolveHref(const Type& from, HREFTYPE href, ITypeInfo** out) {
  *out = nullptr;
  if (href == kHrefDualSide) {
    // A negative other marks a type without a second half.
    if (from.other < 0) return TYPE_E_ELEMENTNOTFOUND;
    *out = Info((size_t)from.other);
    return S_OK;
  }
  if (IsBuiltinHref(href)) {
    if (href == kHrefBuiltinUnknown) return StandardTypeLib()->GetTypeInfo(0, out);
    if (href == kHrefBuiltinDispatch) return StandardTypeLib()->GetTypeInfo(1, out);
    // GUID, DISPPARAMS and EXCEPINFO are not described.
    return E_NOTIMPL;
  }
  if (IsImportHref(href)) {
    // Imports are resolved for IUnknown and IDispatch of the standard library; no other library is
    // loaded from here. A listed import of something else gives TYPE_E_LIBNOTREGISTERED, an href
    // that is not listed TYPE_E_ELEMENTNOTFOUND.
    for (const Import& import : m_model->imports) {
      if (import.href != href) continue;
      if (import.library == kStandardLibraryId && import.type == IID_IUnknown) return StandardTypeLib()->GetTypeInfo(0, out);
      if (import.library == kStandardLibraryId && import.type == IID_IDispatch) return StandardTypeLib()->GetTypeInfo(1, out);
      return TYPE_E_LIBNOTREGISTERED;
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  const HREFTYPE offset = href & ~kHrefVtableBit;
  // The offset has to fall on the start of a record: 0x12c is type 3, while 0x130 is refused.
  if (offset % kTypeRecordSize != 0 || offset / kTypeRecordSize >= m_model->count) return TYPE_E_ELEMENTNOTFOUND;
  size_t index = offset / kTypeRecordSize;
  const Type& type = m_model->types[index];
  // The bit asks for the other half of a dual type. A type that has none is returned itself.
  if ((href & kHrefVtableBit) && type.other >= 0) index = (size_t)type.other;
  *out = Info(index);
  return S_OK;
}

const Type& CTypeInfo::Model() const { return m_lib->Model().types[m_index]; }
const Library& CTypeInfo::LibraryModel() const { return m_lib->Model(); }

STDMETHODIMP CTypeInfo::QueryInterface(REFIID riid, void** ppv) {
  return PlAnswerInterface(this, riid, ppv, {&IID_IUnknown, &IID_ITypeInfo});
}
STDMETHODIMP_(ULONG) CTypeInfo::AddRef() { return m_lib->AddRef(); }
// Giving back the last reference through a type information deletes the library and this object
// with it, so nothing may touch the object afterwards.
STDMETHODIMP_(ULONG) CTypeInfo::Release() { return m_lib->Release(); }

STDMETHODIMP CTypeInfo::GetTypeAttr(TYPEATTR** ppTypeAttr) {
  if (ppTypeAttr == nullptr) return E_INVALIDARG;
  *ppTypeAttr = const_cast<TYPEATTR*>(&Model().attr);
  return S_OK;
}

STDMETHODIMP CTypeInfo::GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) {
  if (ppFuncDesc == nullptr) return E_INVALIDARG;
  const Type& type = Model();
  if (index >= type.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
  *ppFuncDesc = const_cast<FUNCDESC*>(&type.funcs[index].desc);
  return S_OK;
}

STDMETHODIMP CTypeInfo::GetVarDesc(UINT index, VARDESC** ppVarDesc) {
  if (ppVarDesc == nullptr) return E_INVALIDARG;
  *ppVarDesc = nullptr;
  // Variables (of records, enumerations, dispinterfaces) are counted, not described.
  return index >= Model().attr.cVars ? TYPE_E_ELEMENTNOTFOUND : E_NOTIMPL;
}

// The first implemented type is the base interface. The entries of a coclass are the interfaces it
// offers, not bases, so it is left out. Null also stands for an href that cannot be resolved;
// callers then report the member as unknown. A non-null result has to be released.
ITypeInfo* CTypeInfo::BaseInfo() const {
  const Type& type = Model();
  if (type.impls.empty() || type.attr.typekind == TKIND_COCLASS) return nullptr;
  ITypeInfo* base = nullptr;
  return SUCCEEDED(m_lib->ResolveHref(type, type.impls[0].href, &base)) ? base : nullptr;
}

// Looks at this type's own functions; callers turn to BaseInfo when it gives null. If several
// functions share an id, as a property's get and put do, the first is returned. *owner is not
// written when nothing is found.
const Func* CTypeInfo::FindFunc(MEMBERID memid, const Type** owner) const {
  const Type& type = Model();
  for (const Func& func : type.funcs) {
    if (func.desc.memid != memid) continue;
    *owner = &type;
    return &func;
  }
  return nullptr;
}

const Func* CTypeInfo::FindFuncByName(const OLECHAR* name) const {
  for (const Func& func : Model().funcs)
    if (SameName(func.names[0], name)) return &func;
  return nullptr;
}

STDMETHODIMP CTypeInfo::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) {
  if (rgBstrNames == nullptr || pcNames == nullptr) return E_INVALIDARG;
  *pcNames = 0;
  const Type* owner = nullptr;
  const Func* func = FindFunc(memid, &owner);
  if (func == nullptr) {
    // Inherited members are found through the base interface.
    ITypeInfo* base = BaseInfo();
    if (base == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    // The base repeats the same search with its own base, so the lookup climbs until the member is
    // found or no base is left.
    const HRESULT hr = base->GetNames(memid, rgBstrNames, cMaxNames, pcNames);
    base->Release();
    return hr;
  }
  // n ends as the number of names handed out. The first unnamed parameter ends the list: for
  // {"Add", "a", ""} and room for five names the answer is 2.
  UINT n = 0;
  for (; n < cMaxNames && n < func->names.size(); ++n) {
    if (n > 0 && func->names[n].empty()) break;
    rgBstrNames[n] = Allocate(func->names[n]);
    // The strings already handed out are freed again, and *pcNames is still 0, so the caller has
    // nothing to clean up.
    if (rgBstrNames[n] == nullptr) {
      while (n > 0) SysFreeString(rgBstrNames[--n]);
      return E_OUTOFMEMORY;
    }
  }
  *pcNames = n;
  return S_OK;
}

STDMETHODIMP CTypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
  if (pRefType == nullptr) return E_INVALIDARG;
  const Type& type = Model();
  // Index -1 asks for the other half of a dual interface. The href returned must go to
  // GetRefTypeInfo of this same object, since ResolveHref reads it relative to the type asked.
  if (index == (UINT)-1) {
    if (type.other < 0) return TYPE_E_ELEMENTNOTFOUND;
    *pRefType = kHrefDualSide;
    return S_OK;
  }
  if (index >= type.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
  *pRefType = type.impls[index].href;
  return S_OK;
}

STDMETHODIMP CTypeInfo::GetImplTypeFlags(UINT index, INT* pImplTypeFlags) {
  if (pImplTypeFlags == nullptr) return E_INVALIDARG;
  const Type& type = Model();
  if (index >= type.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
  *pImplTypeFlags = type.impls[index].flags;
  return S_OK;
}

STDMETHODIMP CTypeInfo::GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) {
  if (rgszNames == nullptr || pMemId == nullptr || cNames == 0) return E_INVALIDARG;
  // Filled before the first lookup, so a name that stays unresolved reads DISPID_UNKNOWN.
  for (UINT i = 0; i < cNames; ++i) pMemId[i] = DISPID_UNKNOWN;
  if (rgszNames[0] == nullptr) return E_INVALIDARG;
  const Func* func = FindFuncByName(rgszNames[0]);
  if (func == nullptr) {
    ITypeInfo* base = BaseInfo();
    if (base == nullptr) return DISP_E_UNKNOWNNAME;
    // The whole list goes to the base, because the parameter names belong to whichever function is
    // found there.
    const HRESULT hr = base->GetIDsOfNames(rgszNames, cNames, pMemId);
    base->Release();
    return hr;
  }
  pMemId[0] = func->desc.memid;
  HRESULT hr = S_OK;
  // The other names are the parameters': their positions.
  for (UINT i = 1; i < cNames; ++i) {
    // names[0] is the function, so parameter p has position p - 1: with {"Add", "a", "b"}, "b"
    // gives 1. A null or unknown name sets the failing result, but the remaining names are still
    // resolved.
    for (size_t p = 1; rgszNames[i] != nullptr && p < func->names.size(); ++p)
      if (!func->names[p].empty() && SameName(func->names[p], rgszNames[i])) pMemId[i] = (MEMBERID)(p - 1);
    if (pMemId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

STDMETHODIMP CTypeInfo::Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                               VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  // No step to BaseInfo is taken here, unlike in the name lookups; InvokeMember receives the
  // library's model along with the type's.
  return InvokeMember(LibraryModel(), Model(), pvInstance, memid, wFlags, pDispParams, pVarResult, pExcepInfo,
                      puArgErr);
}

STDMETHODIMP CTypeInfo::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                         BSTR* pBstrHelpFile) {
  const Type& type = Model();
  // MEMBERID_NIL asks for the type itself instead of a member.
  if (memid == MEMBERID_NIL)
    return m_lib->Describe(type.name, type.doc, type.hasDoc, type.helpContext, pBstrName, pBstrDocString,
                           pdwHelpContext, pBstrHelpFile);
  const Type* owner = nullptr;
  const Func* func = FindFunc(memid, &owner);
  if (func == nullptr) {
    ITypeInfo* base = BaseInfo();
    if (base == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    // The base answers through its own library, so the help file of an inherited member is the one
    // of the library that declares it.
    const HRESULT hr = base->GetDocumentation(memid, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
    base->Release();
    return hr;
  }
  return m_lib->Describe(func->names[0], func->doc, func->hasDoc, func->helpContext, pBstrName, pBstrDocString,
                         pdwHelpContext, pBstrHelpFile);
}

STDMETHODIMP CTypeInfo::GetDllEntry(MEMBERID, INVOKEKIND, BSTR* pBstrDllName, BSTR* pBstrName, WORD* pwOrdinal) {
  // Cleared first because both answers below are failures, and the caller should not find stale
  // pointers.
  if (pBstrDllName != nullptr) *pBstrDllName = nullptr;
  if (pBstrName != nullptr) *pBstrName = nullptr;
  if (pwOrdinal != nullptr) *pwOrdinal = 0;
  // Modules' entry points are not described.
  return Model().attr.typekind == TKIND_MODULE ? E_NOTIMPL : TYPE_E_BADMODULEKIND;
}

STDMETHODIMP CTypeInfo::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) {
  if (ppTInfo == nullptr) return E_INVALIDARG;
  return m_lib->ResolveHref(Model(), hRefType, ppTInfo);
}

STDMETHODIMP CTypeInfo::CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) {
  if (ppvObj == nullptr) return E_INVALIDARG;
  *ppvObj = nullptr;
  const Type& type = Model();
  // A coclass is the one kind whose GUID is a class id that CoCreateInstance can use.
  if (type.attr.typekind != TKIND_COCLASS) return TYPE_E_WRONGTYPEKIND;
  return CoCreateInstance(type.attr.guid, pUnkOuter, CLSCTX_ALL, riid, ppvObj);
}

STDMETHODIMP CTypeInfo::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
  if (ppTLib != nullptr) {
    // The reference belongs to the caller. Both outputs are optional.
    m_lib->AddRef();
    *ppTLib = m_lib;
  }
  if (pIndex != nullptr) *pIndex = Model().index;
  return S_OK;
}

}  // namespace

// Null also covers a library whose last reference has just gone; the caller then loads it anew.
// The lock is held across AddRefIfAlive, because Release has to take it before it frees a listed
// object.
ITypeLib* FindLoaded(const std::u16string& key) {
  std::lock_guard<std::mutex> hold(g_loadedLock);
  auto it = Loaded().find(key);
  return it != Loaded().end() && it->second->AddRefIfAlive() ? it->second : nullptr;
}

// lib has to come from CreateTypeLib, since the cast is not checked. If two threads load the same
// string at once, the later call replaces the entry and the earlier library lives on unlisted; the
// pointer comparison in Release keeps it from removing the newer entry.
void RememberLoaded(const std::u16string& key, ITypeLib* lib) {
  CTypeLib* object = static_cast<CTypeLib*>(lib);
  std::lock_guard<std::mutex> hold(g_loadedLock);
  object->MarkLoaded(key);
  Loaded()[key] = object;
}

HRESULT CreateTypeLib(std::unique_ptr<Library> model, ITypeLib** out) {
  *out = nullptr;
  try {
    // Taken before the move, because the order in which the constructor's arguments are evaluated
    // is not fixed and model may already be empty by then.
    const Library* view = model.get();
    *out = new CTypeLib(std::move(model), view, false);
  } catch (const std::bad_alloc&) {
    // The exception stops here and becomes an HRESULT; the model is freed by the unique_ptr that
    // holds it at that moment.
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace pl_typelib
