// The ITypeLib and ITypeInfo objects over a loaded library (private to platform/).
#pragma once
#include <memory>

#include "pl_typelib_model.h"

namespace pl_typelib {

// A library object (one reference) that owns the model.
HRESULT CreateTypeLib(std::unique_ptr<Library> model, ITypeLib** out);

// ITypeInfo::Invoke of a type of `lib` (pl_typelib_invoke.cpp).
HRESULT InvokeMember(const Library& lib, const Type& type, void* instance, MEMBERID memid,
                     WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError);

}  // namespace pl_typelib
