// The product's identity: its name, its settings key and the identifiers of its own classes,
// interfaces, type library and filter categories, chosen once and used by every module of the
// family that names them. The type library source (server/) repeats the identifiers; a test
// compares the two. The texts are macros so that resource scripts read them too.
#pragma once

// The filter's name, as hosts list it and the version resource shows it.
#define LVP_COMPANY_NAME "Ostrel"
#define LVP_PRODUCT_NAME "Ostrel Video Live Processor"
// The filter's per-user settings, under HKEY_CURRENT_USER.
#define LVP_SETTINGS_KEY "SOFTWARE\\Ostrel\\DShow\\Filters\\XMVLiveProc"

#ifndef RC_INVOKED
#include <windows.h>
#include <objbase.h>

// OLESTR of a text macro: OLESTR itself pastes its argument as written.
#define LVP_OLESTR(text) OLESTR(text)

// The filter (also the type library's coclass XMVLiveProc), its About page and its Output page.
EXTERN_C const CLSID CLSID_XMVLiveProc;
EXTERN_C const CLSID CLSID_XMVLiveProcAboutPage;
EXTERN_C const CLSID CLSID_XMVLiveProcOutputPage;
// Type library XMVLiveProcLib 1.0.
EXTERN_C const GUID LIBID_XMVLiveProcLib;
// Dual interfaces of the filter and of the family's common interface; IXMAVBase gives the
// display name to property pages.
EXTERN_C const IID IID_IXMVLiveProc;
// The filter's output configuration by name, for scripts.
EXTERN_C const IID IID_IXMVLiveProcOutput;
EXTERN_C const IID IID_IXMMCommon;
EXTERN_C const IID IID_IXMMCommon1;
EXTERN_C const IID IID_IXMAVBase;
// Filter categories of the family ("XRMM Audio Processors", "XRMM Video Processors").
EXTERN_C const CLSID CLSID_XRMMAudioProcessorsCategory;
EXTERN_C const CLSID CLSID_XRMMVideoProcessorsCategory;

#endif  // RC_INVOKED
