// The native type-library reader on arbitrary bytes: a file that does not hold together is
// refused, and what it accepts can be walked (every type, function, name, documentation, base
// and referenced type) without a read outside the file or the model built from it.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/oleaut/pl_typelib_objects.h"

namespace {

void FreeNames(BSTR* names, UINT count) {
  for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
}

void WalkType(ITypeInfo* info, int depth);

void WalkReferences(ITypeInfo* info, const TYPEATTR* attr, int depth) {
  for (UINT i = 0; i < attr->cImplTypes; ++i) {
    HREFTYPE href = 0;
    INT flags = 0;
    info->GetImplTypeFlags(i, &flags);
    if (FAILED(info->GetRefTypeOfImplType(i, &href))) continue;
    ITypeInfo* base = nullptr;
    if (SUCCEEDED(info->GetRefTypeInfo(href, &base)) && base != nullptr) {
      WalkType(base, depth + 1);
      base->Release();
    }
  }
  // The other side of a dual interface.
  HREFTYPE other = 0;
  ITypeInfo* side = nullptr;
  if (SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &other)) &&
      SUCCEEDED(info->GetRefTypeInfo(other, &side)) && side != nullptr) {
    if (depth == 0) WalkType(side, depth + 1);
    side->Release();
  }
}

void WalkType(ITypeInfo* info, int depth) {
  if (depth > 4) return;  // base chains of a hostile file may loop
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr)) || attr == nullptr) return;
  BSTR name = nullptr, doc = nullptr;
  DWORD context = 0;
  info->GetDocumentation(MEMBERID_NIL, &name, &doc, &context, nullptr);
  SysFreeString(name);
  SysFreeString(doc);
  for (UINT f = 0; f < attr->cFuncs; ++f) {
    FUNCDESC* func = nullptr;
    if (FAILED(info->GetFuncDesc(f, &func)) || func == nullptr) continue;
    BSTR names[16] = {};
    UINT count = 0;
    if (SUCCEEDED(info->GetNames(func->memid, names, 16, &count))) {
      MEMBERID ids[16] = {};
      if (count > 0) info->GetIDsOfNames(names, count, ids);
      FreeNames(names, count);
    }
    for (SHORT p = 0; p < func->cParams; ++p) {
      const TYPEDESC* t = &func->lprgelemdescParam[p].tdesc;
      for (int hops = 0; hops < 8 && t != nullptr && (t->vt == VT_PTR || t->vt == VT_SAFEARRAY); ++hops)
        t = t->lptdesc;
      if (t != nullptr && t->vt == VT_USERDEFINED) {
        ITypeInfo* ref = nullptr;
        if (SUCCEEDED(info->GetRefTypeInfo(t->hreftype, &ref)) && ref != nullptr) ref->Release();
      }
    }
    name = doc = nullptr;
    info->GetDocumentation(func->memid, &name, &doc, &context, nullptr);
    SysFreeString(name);
    SysFreeString(doc);
    info->ReleaseFuncDesc(func);
  }
  WalkReferences(info, attr, depth);
  ITypeLib* lib = nullptr;
  UINT index = 0;
  if (SUCCEEDED(info->GetContainingTypeLib(&lib, &index)) && lib != nullptr) lib->Release();
  info->ReleaseTypeAttr(attr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that the sanitizer sees any read past the file.
  const std::vector<uint8_t> bytes(data, data + size);
  std::unique_ptr<pl_typelib::Library> model(new pl_typelib::Library);
  if (FAILED(pl_typelib::ReadLibrary(bytes.data(), bytes.size(), model.get()))) return 0;
  ITypeLib* lib = nullptr;
  if (FAILED(pl_typelib::CreateTypeLib(std::move(model), &lib)) || lib == nullptr) return 0;
  TLIBATTR* attr = nullptr;
  if (SUCCEEDED(lib->GetLibAttr(&attr))) lib->ReleaseTLibAttr(attr);
  BSTR name = nullptr, doc = nullptr, file = nullptr;
  DWORD context = 0;
  lib->GetDocumentation(-1, &name, &doc, &context, &file);
  SysFreeString(name);
  SysFreeString(doc);
  SysFreeString(file);
  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    TYPEKIND kind;
    lib->GetTypeInfoType(i, &kind);
    ITypeInfo* info = nullptr;
    if (SUCCEEDED(lib->GetTypeInfo(i, &info)) && info != nullptr) {
      WalkType(info, 0);
      info->Release();
    }
  }
  OLECHAR probe[] = {'I', 'U', 'n', 'k', 'n', 'o', 'w', 'n', 0};
  BOOL found = FALSE;
  lib->IsName(probe, 0, &found);
  lib->Release();
  return 0;
}
