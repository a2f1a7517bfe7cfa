// ITypeInfo::Invoke (pl_typelib_objects.h): a member found by id and invocation kind, its
// arguments coerced to the parameter types, and a call through the object's vtable.
//
// The call is made with every argument in an integer register or stack slot, as the native
// calling convention passes integers and pointers: up to 8 arguments after the object, each an
// integer type, VARIANT_BOOL, BSTR, an interface or a pointer (an [out] or [in] pointer, the
// [retval] slot), and an integer or HRESULT result. Anything else (floating point or VARIANT
// arguments by value, records) is refused with DISP_E_BADCALLEE before any call is made.
#include "pl_typelib_objects.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace pl_typelib {
namespace {

constexpr size_t kMaxArgs = 8;

bool IsIntegerType(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_BOOL: case VT_ERROR: case VT_HRESULT:
      return true;
    default:
      return false;
  }
}

// A scalar's value as its register holds it: sign or zero extended to 64 bits.
uint64_t RegisterValue(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return (uint64_t)(int64_t)v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: case VT_BOOL: return (uint64_t)(int64_t)v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: case VT_INT: case VT_ERROR: case VT_HRESULT: return (uint64_t)(int64_t)v.lVal;
    case VT_UI4: case VT_UINT: return v.ulVal;
    case VT_I8: case VT_UI8: return v.ullVal;
    default: return (uint64_t)(uintptr_t)v.byref;
  }
}

// A result register's value as a VARIANT of the declared type.
void ResultValue(VARTYPE vt, uint64_t value, VARIANT* out) {
  VariantInit(out);
  out->vt = vt;
  switch (vt) {
    case VT_I1: case VT_UI1: out->bVal = (BYTE)value; break;
    case VT_I2: case VT_UI2: case VT_BOOL: out->uiVal = (USHORT)value; break;
    case VT_I8: case VT_UI8: out->ullVal = value; break;
    default: out->ulVal = (ULONG)value; break;
  }
}

using Word = uint64_t;

#if defined(__x86_64__) || defined(__aarch64__)
// Integer and pointer arguments go in registers, then the stack, one 64-bit slot each, the same
// whether the callee declared them narrower (they arrive extended as the convention wants them).
Word CallSlot(void* object, void* target, const Word* a, size_t n) {
  switch (n) {
    case 0: return ((Word(*)(void*))target)(object);
    case 1: return ((Word(*)(void*, Word))target)(object, a[0]);
    case 2: return ((Word(*)(void*, Word, Word))target)(object, a[0], a[1]);
    case 3: return ((Word(*)(void*, Word, Word, Word))target)(object, a[0], a[1], a[2]);
    case 4: return ((Word(*)(void*, Word, Word, Word, Word))target)(object, a[0], a[1], a[2], a[3]);
    case 5: return ((Word(*)(void*, Word, Word, Word, Word, Word))target)(object, a[0], a[1], a[2], a[3], a[4]);
    case 6:
      return ((Word(*)(void*, Word, Word, Word, Word, Word, Word))target)(object, a[0], a[1], a[2], a[3], a[4], a[5]);
    case 7:
      return ((Word(*)(void*, Word, Word, Word, Word, Word, Word, Word))target)(object, a[0], a[1], a[2], a[3], a[4],
                                                                               a[5], a[6]);
    default:
      return ((Word(*)(void*, Word, Word, Word, Word, Word, Word, Word, Word))target)(object, a[0], a[1], a[2], a[3],
                                                                                     a[4], a[5], a[6], a[7]);
  }
}
constexpr bool kCallsSupported = true;
#else
Word CallSlot(void*, void*, const Word*, size_t) { return 0; }
constexpr bool kCallsSupported = false;
#endif

// One argument on its way to the call: the value handed over and what must be freed after it.
struct Argument {
  VARIANT temp;    // a coerced copy, or the [retval] slot
  Word word = 0;
  bool retval = false;
};

class Call {
 public:
  Call(const Library& lib, const Func& func, WORD flags, DISPPARAMS* params, UINT* argError)
      : m_lib(lib), m_func(func), m_flags(flags), m_params(params), m_argError(argError) {}
  ~Call() {
    for (size_t i = 0; i < m_count; ++i)
      if (!m_args[i].retval || !m_resultTaken) VariantClear(&m_args[i].temp);
  }

  HRESULT Run(void* instance, VARIANT* result, EXCEPINFO* exception);

 private:
  HRESULT Prepare();
  HRESULT Bind(size_t param, const VARIANT* arg, UINT argIndex);
  HRESULT Missing(size_t param);
  void SetArgError(UINT index) {
    if (m_argError != nullptr) *m_argError = index;
  }

  HRESULT IndexResult(VARIANT* result, EXCEPINFO* exception);

  const Library& m_lib;
  const Func& m_func;
  WORD m_flags;
  DISPPARAMS* m_params;
  UINT* m_argError;
  Argument m_args[kMaxArgs];
  size_t m_count = 0;
  int m_retval = -1;
  bool m_resultTaken = false;
  UINT m_extra = 0;  // arguments beyond a property get's: an index into its value
};

// The vtable function's parameters the caller supplies: all but the locale and the [retval].
HRESULT Call::Prepare() {
  const FUNCDESC& desc = m_func.desc;
  if (desc.cParams < 0 || (size_t)desc.cParams > kMaxArgs) return DISP_E_BADCALLEE;
  m_count = (size_t)desc.cParams;
  for (size_t p = 0; p < m_count; ++p) VariantInit(&m_args[p].temp);
  const bool hresult = desc.elemdescFunc.tdesc.vt == VT_HRESULT;
  std::vector<size_t> visible;
  for (size_t p = 0; p < m_count; ++p) {
    const ELEMDESC& elem = desc.lprgelemdescParam[p];
    const USHORT flags = elem.paramdesc.wParamFlags;
    if (flags & PARAMFLAG_FLCID) {
      m_args[p].word = 0;
      continue;
    }
    if ((flags & PARAMFLAG_FRETVAL) && hresult && p + 1 == m_count && elem.tdesc.vt == VT_PTR) {
      m_retval = (int)p;
      continue;
    }
    visible.push_back(p);
  }

  const UINT cArgs = m_params->cArgs;
  const UINT cNamed = m_params->cNamedArgs;
  if (cNamed > cArgs || (cArgs > 0 && m_params->rgvarg == nullptr) ||
      (cNamed > 0 && m_params->rgdispidNamedArgs == nullptr))
    return E_INVALIDARG;
  // A property's new value is the named argument DISPID_PROPERTYPUT.
  if ((m_flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) &&
      (cNamed != 1 || m_params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
    return DISP_E_PARAMNOTFOUND;
  UINT positional = cArgs - cNamed;
  if (cArgs > visible.size()) {
    // More arguments than a property get takes index the value it gives.
    if (desc.invkind != INVOKE_PROPERTYGET || cNamed != 0) return DISP_E_BADPARAMCOUNT;
    m_extra = cArgs - (UINT)visible.size();
    positional = (UINT)visible.size();
  }
  std::vector<bool> bound(visible.size(), false);
  for (UINT i = 0; i < positional; ++i) {
    const UINT argIndex = cArgs - 1 - i;
    HRESULT hr = Bind(visible[i], &m_params->rgvarg[argIndex], argIndex);
    if (FAILED(hr)) return hr;
    bound[i] = true;
  }
  for (UINT k = 0; k < cNamed; ++k) {
    const DISPID id = m_params->rgdispidNamedArgs[k];
    if (id < 0 && id != DISPID_PROPERTYPUT) {
      SetArgError(k);
      return DISP_E_PARAMNOTFOUND;
    }
    const size_t position = id == DISPID_PROPERTYPUT ? visible.size() - 1 : (size_t)id;
    if (position >= visible.size() || bound[position]) {
      SetArgError(k);
      return DISP_E_PARAMNOTFOUND;
    }
    HRESULT hr = Bind(visible[position], &m_params->rgvarg[k], k);
    if (FAILED(hr)) return hr;
    bound[position] = true;
  }
  for (size_t i = 0; i < visible.size(); ++i) {
    if (bound[i]) continue;
    HRESULT hr = Missing(visible[i]);
    if (FAILED(hr)) return hr;
  }
  if (m_retval >= 0) {
    Argument& slot = m_args[(size_t)m_retval];
    const TYPEDESC& target = *desc.lprgelemdescParam[m_retval].tdesc.lptdesc;
    if (target.vt == VT_VARIANT) {
      slot.word = (Word)(uintptr_t)&slot.temp;
    } else if (IsIntegerType(target.vt) || target.vt == VT_BSTR || target.vt == VT_R4 || target.vt == VT_R8 ||
               target.vt == VT_DATE || target.vt == VT_CY || target.vt == VT_DISPATCH || target.vt == VT_UNKNOWN) {
      slot.temp.vt = target.vt;
      slot.word = (Word)(uintptr_t)&slot.temp.llVal;
    } else {
      return DISP_E_BADCALLEE;
    }
    slot.retval = true;
  }
  return S_OK;
}

// A parameter without an argument: its default value, "no value" for an optional one.
HRESULT Call::Missing(size_t param) {
  const ELEMDESC& elem = m_func.desc.lprgelemdescParam[param];
  const USHORT flags = elem.paramdesc.wParamFlags;
  // The argument's own copy, so that a VARIANT* parameter points at it.
  VARIANT& value = m_args[param].temp;
  if ((flags & PARAMFLAG_FHASDEFAULT) && elem.paramdesc.pparamdescex != nullptr) {
    if (FAILED(VariantCopy(&value, &elem.paramdesc.pparamdescex->varDefaultValue))) return E_OUTOFMEMORY;
  } else if (flags & PARAMFLAG_FOPT) {
    value.vt = VT_ERROR;
    value.scode = DISP_E_PARAMNOTFOUND;
  } else {
    return DISP_E_BADPARAMCOUNT;
  }
  return Bind(param, &value, (UINT)-1);
}

HRESULT Call::Bind(size_t param, const VARIANT* arg, UINT argIndex) {
  const ELEMDESC& elem = m_func.desc.lprgelemdescParam[param];
  Argument& out = m_args[param];
  const TYPEDESC& type = elem.tdesc;
  // A reference to a VARIANT stands for the value it holds.
  const VARIANT* value = arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal != nullptr ? arg->pvarVal : arg;

  if (type.vt == VT_PTR) {
    const TYPEDESC& target = *type.lptdesc;
    if (target.vt == VT_VARIANT) {
      // VARIANT*: the caller's reference, or the argument itself.
      out.word = (Word)(uintptr_t)(arg->vt == (VT_BYREF | VT_VARIANT) ? arg->pvarVal : arg);
      return S_OK;
    }
    if (target.vt == VT_USERDEFINED || target.vt == VT_PTR || target.vt == VT_SAFEARRAY) return DISP_E_BADCALLEE;
    if (value->vt == (VT_BYREF | target.vt)) {
      out.word = (Word)(uintptr_t)value->byref;
      return S_OK;
    }
    // A pointer given a value points at a coerced copy (what an [out] one receives is lost).
    if (!(value->vt & VT_BYREF)) {
      if (FAILED(VariantChangeType(&out.temp, value, 0, target.vt))) {
        SetArgError(argIndex);
        return DISP_E_TYPEMISMATCH;
      }
      out.word = (Word)(uintptr_t)&out.temp.llVal;
      return S_OK;
    }
    SetArgError(argIndex);
    return DISP_E_TYPEMISMATCH;
  }

  VARTYPE vt = type.vt;
  if (vt == VT_USERDEFINED) {
    // An enumeration is passed as its 32-bit value.
    const HREFTYPE href = type.hreftype;
    const size_t index = href / 0x64;
    if ((href & 3) != 0 || index >= m_lib.count || m_lib.types[index].attr.typekind != TKIND_ENUM)
      return DISP_E_BADCALLEE;
    vt = VT_I4;
  }
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    if (value->vt != vt && !(vt == VT_UNKNOWN && value->vt == VT_DISPATCH)) {
      SetArgError(argIndex);
      return DISP_E_TYPEMISMATCH;
    }
    out.word = (Word)(uintptr_t)value->punkVal;
    return S_OK;
  }
  if (!IsIntegerType(vt) && vt != VT_BSTR) return DISP_E_BADCALLEE;
  if (FAILED(VariantChangeType(&out.temp, value, 0, vt))) {
    SetArgError(argIndex);
    return DISP_E_TYPEMISMATCH;
  }
  out.word = RegisterValue(out.temp);
  return S_OK;
}

HRESULT Call::Run(void* instance, VARIANT* result, EXCEPINFO* exception) {
  const FUNCDESC& desc = m_func.desc;
  if (!kCallsSupported) return DISP_E_BADCALLEE;
  if (desc.funckind != FUNC_VIRTUAL && desc.funckind != FUNC_PUREVIRTUAL) return DISP_E_BADCALLEE;
  if (desc.callconv != CC_STDCALL && desc.callconv != CC_CDECL) return DISP_E_BADCALLEE;
  const VARTYPE returns = desc.elemdescFunc.tdesc.vt;
  if (returns != VT_VOID && !IsIntegerType(returns)) return DISP_E_BADCALLEE;
  // The slot as the library counts it: its pointers may be 4 bytes wide.
  const size_t pointer = m_lib.attr.syskind == SYS_WIN64 ? 8 : 4;
  if (desc.oVft < 0 || (size_t)desc.oVft % pointer != 0) return DISP_E_BADCALLEE;
  HRESULT hr = Prepare();
  if (FAILED(hr)) return hr;

  Word words[kMaxArgs] = {};
  for (size_t i = 0; i < m_count; ++i) words[i] = m_args[i].word;
  void* const* vtable = *static_cast<void* const* const*>(instance);
  const Word value = CallSlot(instance, vtable[(size_t)desc.oVft / pointer], words, m_count);

  if (returns == VT_HRESULT && FAILED((HRESULT)(uint32_t)value)) {
    // A failed method is an exception to the automation client, with the method's code.
    if (exception != nullptr) {
      memset(exception, 0, sizeof *exception);
      exception->scode = (HRESULT)(uint32_t)value;
    }
    return DISP_E_EXCEPTION;
  }
  if (m_extra > 0) return IndexResult(result, exception);
  if (result == nullptr) return S_OK;
  if (m_retval >= 0) {
    Argument& slot = m_args[(size_t)m_retval];
    *result = slot.temp;
    m_resultTaken = true;
  } else if (returns != VT_VOID && returns != VT_HRESULT) {
    ResultValue(returns, value, result);
  } else {
    VariantInit(result);
  }
  return S_OK;
}

// The property's value indexed by the remaining arguments: its default member's, when it is an
// object.
HRESULT Call::IndexResult(VARIANT* result, EXCEPINFO* exception) {
  if (m_retval < 0) return DISP_E_NOTACOLLECTION;
  const VARIANT& value = m_args[(size_t)m_retval].temp;
  if (value.vt != VT_DISPATCH || value.pdispVal == nullptr) return DISP_E_NOTACOLLECTION;
  DISPPARAMS index = {m_params->rgvarg, nullptr, m_extra, 0};
  return value.pdispVal->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &index, result, exception,
                                m_argError);
}

bool Matches(const Func& func, MEMBERID memid, WORD flags) {
  return func.desc.memid == memid && (func.desc.invkind & flags) != 0;
}

}  // namespace

HRESULT InvokeMember(const Library& lib, const Type& type, void* instance, MEMBERID memid, WORD flags,
                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  if (instance == nullptr || params == nullptr) return E_INVALIDARG;
  // The vtable side's own functions, then those it inherits from interfaces of this library.
  const Type* at = &type;
  const Func* found = nullptr;
  for (size_t depth = 0; at != nullptr && found == nullptr && depth <= lib.types.size(); ++depth) {
    for (const Func& func : at->funcs) {
      if (!Matches(func, memid, flags)) continue;
      found = &func;
      break;
    }
    if (found != nullptr || at->attr.typekind != TKIND_INTERFACE || at->impls.empty()) break;
    const HREFTYPE href = at->impls[0].href;
    const size_t index = (href & ~kHrefVtableBit) / 0x64;
    if ((href & 1) != 0 || index >= lib.count) break;
    at = &lib.types[index];
    if ((href & kHrefVtableBit) && at->other >= 0) at = &lib.types[(size_t)at->other];
  }
  if (found == nullptr) return DISP_E_MEMBERNOTFOUND;

  if (at->attr.typekind == TKIND_DISPATCH && at->other < 0) {
    // A dispinterface of its own: the object's IDispatch does the work.
    IDispatch* dispatch = static_cast<IDispatch*>(instance);
    return dispatch->Invoke(memid, IID_NULL, 0, flags, params, result, exception, argError);
  }
  const Func* target = found;
  if (found->desc.funckind == FUNC_DISPATCH) {
    // IUnknown's and IDispatch's functions are not called through automation.
    if (found->vtableType < 0) return DISP_E_BADCALLEE;
    target = &lib.types[(size_t)found->vtableType].funcs[(size_t)found->vtableFunc];
  }
  Call call(lib, *target, flags, params, argError);
  return call.Run(instance, result, exception);
}

}  // namespace pl_typelib
