// The ITypeLib and ITypeInfo objects over a loaded library (private to platform/).
#pragma once
#include <memory>
#include <string>

#include "pl_typelib_model.h"

namespace pl_typelib {

// A library object (one reference) that owns the model.
HRESULT CreateTypeLib(std::unique_ptr<Library> model, ITypeLib** out);

// The library last loaded from `key` (a path as the caller gave it) with a new reference, while
// it lives; null otherwise.
ITypeLib* FindLoaded(const std::u16string& key);
// Makes `lib`, made by CreateTypeLib, the one FindLoaded answers for `key` until its end.
void RememberLoaded(const std::u16string& key, ITypeLib* lib);

// ITypeInfo::Invoke of a type of `lib` (pl_typelib_invoke.cpp).
HRESULT InvokeMember(const Library& lib, const Type& type, void* instance, MEMBERID memid,
                     WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError);

}  // namespace pl_typelib
