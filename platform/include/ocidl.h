// Native stand-in for <ocidl.h>: the OLE control interfaces the product uses, property pages.
#pragma once
#include "objbase.h"

// The window message a page translates (complete in <winuser.h>).
typedef struct tagMSG MSG;
typedef MSG* LPMSG;

// A counted array of GUIDs allocated with CoTaskMemAlloc; the caller frees pElems.
typedef struct tagCAUUID {
  ULONG cElems;
  GUID* pElems;
} CAUUID, *LPCAUUID;

typedef struct tagPROPPAGEINFO {
  ULONG cb;  // sizeof(PROPPAGEINFO)
  LPOLESTR pszTitle;
  SIZE size;
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
} PROPPAGEINFO, *LPPROPPAGEINFO;

// IPropertyPageSite::OnStatusChange flags.
typedef enum tagPROPPAGESTATUS { PROPPAGESTATUS_DIRTY = 0x01, PROPPAGESTATUS_VALIDATE = 0x02, PROPPAGESTATUS_CLEAN = 0x04 } PROPPAGESTATUS;

// The type information of an object's coclass, for scripting hosts.
EXTERN_C const IID IID_IProvideClassInfo;
DECLARE_INTERFACE_(IProvideClassInfo, IUnknown) {
  STDMETHOD(GetClassInfo)(THIS_ ITypeInfo * *ppTI) PURE;
};
typedef IProvideClassInfo* LPPROVIDECLASSINFO;

EXTERN_C const IID IID_ISpecifyPropertyPages;
DECLARE_INTERFACE_(ISpecifyPropertyPages, IUnknown) {
  STDMETHOD(GetPages)(THIS_ CAUUID * pPages) PURE;
};
typedef ISpecifyPropertyPages* LPSPECIFYPROPERTYPAGES;

EXTERN_C const IID IID_IPropertyPageSite;
DECLARE_INTERFACE_(IPropertyPageSite, IUnknown) {
  STDMETHOD(OnStatusChange)(THIS_ DWORD dwFlags) PURE;
  STDMETHOD(GetLocaleID)(THIS_ LCID * pLocaleID) PURE;
  STDMETHOD(GetPageContainer)(THIS_ IUnknown * *ppUnk) PURE;
  STDMETHOD(TranslateAccelerator)(THIS_ MSG * pMsg) PURE;
};
typedef IPropertyPageSite* LPPROPERTYPAGESITE;

EXTERN_C const IID IID_IPropertyPage;
DECLARE_INTERFACE_(IPropertyPage, IUnknown) {
  STDMETHOD(SetPageSite)(THIS_ IPropertyPageSite * pPageSite) PURE;
  STDMETHOD(Activate)(THIS_ HWND hWndParent, LPCRECT pRect, BOOL bModal) PURE;
  STDMETHOD(Deactivate)(THIS) PURE;
  STDMETHOD(GetPageInfo)(THIS_ PROPPAGEINFO * pPageInfo) PURE;
  STDMETHOD(SetObjects)(THIS_ ULONG cObjects, IUnknown * *ppUnk) PURE;
  STDMETHOD(Show)(THIS_ UINT nCmdShow) PURE;
  STDMETHOD(Move)(THIS_ LPCRECT pRect) PURE;
  STDMETHOD(IsPageDirty)(THIS) PURE;
  STDMETHOD(Apply)(THIS) PURE;
  STDMETHOD(Help)(THIS_ LPCOLESTR pszHelpDir) PURE;
  STDMETHOD(TranslateAccelerator)(THIS_ MSG * pMsg) PURE;
};
typedef IPropertyPage* LPPROPERTYPAGE;
