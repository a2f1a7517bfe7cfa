// The identifiers of the product's own classes, interfaces, type library and filter categories,
// chosen once and used by every module of the family that names them. The type library source
// (server/) repeats them; a test compares the two.
#pragma once
#include <windows.h>
#include <objbase.h>

// The filter (also the type library's coclass XMVLiveProc) and its About page.
EXTERN_C const CLSID CLSID_XMVLiveProc;
EXTERN_C const CLSID CLSID_XMVLiveProcAboutPage;
// Type library XMVLiveProcLib 1.0.
EXTERN_C const GUID LIBID_XMVLiveProcLib;
// Dual interfaces of the filter and of the family's common interface; IXMAVBase gives the
// display name to property pages.
EXTERN_C const IID IID_IXMVLiveProc;
EXTERN_C const IID IID_IXMMCommon;
EXTERN_C const IID IID_IXMMCommon1;
EXTERN_C const IID IID_IXMAVBase;
// Filter categories of the family ("XRMM Audio Processors", "XRMM Video Processors").
EXTERN_C const CLSID CLSID_XRMMAudioProcessorsCategory;
EXTERN_C const CLSID CLSID_XRMMVideoProcessorsCategory;
