// Type libraries of the native layer (included by <oleauto.h>), read from the files widl and
// MIDL write ("MSFT"; see platform/oleaut/pl_typelib_reader.cpp).
//
// LoadTypeLib(Ex) takes a .tlb file, a module (its resource "TYPELIB" 1, read as data) or
// "module\N" for resource N. A missing file, a file that is neither, or a module without the
// resource: TYPE_E_CANTLOADLIBRARY; a read error TYPE_E_IOERROR; a library whose offsets or counts
// do not hold together TYPE_E_INVDATAREAD; another format (SLTG) or what the reader does not
// describe (array types in signatures) TYPE_E_UNSUPFORMAT; a dual interface that derives from an
// interface of another library than stdole2: TYPE_E_LIBNOTREGISTERED. REGKIND_DEFAULT does not
// register, as today's Windows does not. The standard library stdole2 is built in: it describes
// IUnknown and IDispatch (GetRefTypeInfo of its GUID, DISPPARAMS and EXCEPINFO gives E_NOTIMPL).
//
// RegisterTypeLib writes what Windows writes: TypeLib\{libid}\<major>.<minor> (hexadecimal) with
// the help string (or the name) as value, <lcid>\win32 or win64 with the path, FLAGS, HELPDIR
// (the given folder, else the path's), and Interface\{iid} (name, ProxyStubClsid(32), TypeLib with
// Version) for dispinterfaces and dual or automation interfaces. UnRegisterTypeLib removes the
// platform key, the Interface keys that still name this library, and the parents left empty;
// E_INVALIDARG when the registration is not there (as oleaut32 answers). LoadRegTypeLib and
// QueryPathOfRegTypeLib take the same major version with the highest minor version not below the
// one asked for, the locale, then its primary language, then the neutral one; win64, then win32.
//
// ITypeLib and ITypeInfo answer as Windows' oleaut32: a dual interface is seen from the library
// (and GetTypeInfoOfGuid) as its dispatch side (TKIND_DISPATCH listing IUnknown's and IDispatch's
// functions, then every inherited and own function in dispatch form), and through
// GetRefTypeOfImplType(-1) as its vtable side (TKIND_INTERFACE with its own functions). The
// descriptions GetTypeAttr, GetFuncDesc and GetLibAttr give are the library's own (valid while it
// is loaded). Not supported: ITypeComp (E_NOTIMPL), variable descriptions (GetVarDesc E_NOTIMPL),
// module entry points, AddressOfMember.
//
// ITypeInfo::Invoke (and DispInvoke, CreateStdDispatch) calls the vtable slot with integer and
// pointer arguments only, up to 8 of them: integer types, VARIANT_BOOL, BSTR, interfaces, [in]
// pointers (to the caller's reference or a coerced copy), [out] references, and a [retval]
// (returned in the result); other signatures give DISP_E_BADCALLEE without a call. Arguments are
// coerced with VariantChangeType (DISP_E_TYPEMISMATCH with the argument's index); a method's
// failure is DISP_E_EXCEPTION with the code as the EXCEPINFO's scode.
#pragma once
#include "pl_oleauto.h"

typedef enum tagREGKIND { REGKIND_DEFAULT = 0, REGKIND_REGISTER = 1, REGKIND_NONE = 2 } REGKIND;

WINOLEAUTAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
WINOLEAUTAPI LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib);
WINOLEAUTAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);
WINOLEAUTAPI QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, LPBSTR lpbstrPathName);
WINOLEAUTAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
WINOLEAUTAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
WINOLEAUTAPI DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid);
WINOLEAUTAPI DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                        VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr);
WINOLEAUTAPI CreateStdDispatch(IUnknown* punkOuter, void* pvThis, ITypeInfo* ptinfo, IUnknown** ppunkStdDisp);
