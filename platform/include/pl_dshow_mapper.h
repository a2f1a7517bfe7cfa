// The filter mapper and the system device enumerator of the native layer (included by
// <strmif.h>): filter registrations stored in the registry as Windows stores them, and the
// monikers that enumerate a category.
//
// HKEY_CLASSES_ROOT\CLSID\{category}\Instance\{instance}: FriendlyName (REG_SZ), CLSID (REG_SZ)
// and FilterData (REG_BINARY: version 2, merit, pin count, 0, then each pin and its media types).
// A category made with CreateCategory is an instance of CLSID_ActiveMovieCategories (CLSID,
// FriendlyName, Merit). The older IFilterMapper writes HKEY_CLASSES_ROOT\Filter\{clsid} and the
// class key's Merit value. Matching enumeration (EnumMatchingFilters) and the older mapper's
// instance and pin registrations give E_NOTIMPL.
#pragma once
#include "pl_dshow_strmif.h"

DEFINE_GUID(CLSID_FilterMapper, 0xE436EBB2, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(CLSID_FilterMapper2, 0xCDA42200, 0xBD88, 0x11D0, 0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_SystemDeviceEnum, 0x62BE5D10, 0x60EB, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_CDeviceMoniker, 0x4315D437, 0x5B8C, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_ActiveMovieCategories, 0xDA4E3DA0, 0xD07D, 0x11D0, 0xBD, 0x50, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_LegacyAmFilterCategory, 0x083863F1, 0x70DE, 0x11D0, 0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_VideoInputDeviceCategory, 0x860BB310, 0x5D01, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_AudioInputDeviceCategory, 0x33D9A762, 0x90C8, 0x11D0, 0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_VideoCompressorCategory, 0x33D9A760, 0x90C8, 0x11D0, 0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(IID_IFilterMapper, 0x56A868A3, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IFilterMapper2, 0xB79BB0B0, 0x33C1, 0x11D1, 0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
DEFINE_GUID(IID_ICreateDevEnum, 0x29840822, 0x5B84, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(IID_IEnumRegFilters, 0x56A868A4, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);

enum {
  MERIT_PREFERRED = 0x800000,
  MERIT_NORMAL = 0x600000,
  MERIT_UNLIKELY = 0x400000,
  MERIT_DO_NOT_USE = 0x200000,
  MERIT_SW_COMPRESSOR = 0x100000,
  MERIT_HW_COMPRESSOR = 0x100050
};

#define REG_PINFLAG_B_ZERO 0x1
#define REG_PINFLAG_B_RENDERER 0x2
#define REG_PINFLAG_B_MANY 0x4
#define REG_PINFLAG_B_OUTPUT 0x8

typedef struct {
  CLSID clsMedium;
  DWORD dw1;
  DWORD dw2;
} REGPINMEDIUM;

typedef struct {
  DWORD dwFlags;
  UINT cInstances;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
  UINT nMediums;
  const REGPINMEDIUM* lpMedium;
  const CLSID* clsPinCategory;
} REGFILTERPINS2;

typedef struct {
  DWORD dwVersion;
  DWORD dwMerit;
  union {
    struct {
      ULONG cPins;
      const REGFILTERPINS* rgPins;
    };
    struct {
      ULONG cPins2;
      const REGFILTERPINS2* rgPins2;
    };
  };
} REGFILTER2;

typedef struct {
  CLSID Clsid;
  LPWSTR Name;
} REGFILTER;

DECLARE_INTERFACE_(IEnumRegFilters, IUnknown) {
  STDMETHOD(Next)(THIS_ ULONG cFilters, REGFILTER * *apRegFilter, ULONG * pcFetched) PURE;
  STDMETHOD(Skip)(THIS_ ULONG cFilters) PURE;
  STDMETHOD(Reset)(THIS) PURE;
  STDMETHOD(Clone)(THIS_ IEnumRegFilters * *ppEnum) PURE;
};

DECLARE_INTERFACE_(IFilterMapper, IUnknown) {
  STDMETHOD(RegisterFilter)(THIS_ CLSID clsid, LPCWSTR Name, DWORD dwMerit) PURE;
  STDMETHOD(RegisterFilterInstance)(THIS_ CLSID clsid, LPCWSTR Name, CLSID * MRId) PURE;
  STDMETHOD(RegisterPin)(THIS_ CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero, BOOL bMany,
                         CLSID ConnectsToFilter, LPCWSTR ConnectsToPin) PURE;
  STDMETHOD(RegisterPinType)(THIS_ CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType, CLSID clsSubType) PURE;
  STDMETHOD(UnregisterFilter)(THIS_ CLSID Filter) PURE;
  STDMETHOD(UnregisterFilterInstance)(THIS_ CLSID MRId) PURE;
  STDMETHOD(UnregisterPin)(THIS_ CLSID Filter, LPCWSTR Name) PURE;
  STDMETHOD(EnumMatchingFilters)(THIS_ IEnumRegFilters * *ppEnum, DWORD dwMerit, BOOL bInputNeeded, CLSID clsInMaj,
                                 CLSID clsInSub, BOOL bRender, BOOL bOututNeeded, CLSID clsOutMaj,
                                 CLSID clsOutSub) PURE;
};

DECLARE_INTERFACE_(IFilterMapper2, IUnknown) {
  STDMETHOD(CreateCategory)(THIS_ REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) PURE;
  STDMETHOD(UnregisterFilter)(THIS_ const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) PURE;
  STDMETHOD(RegisterFilter)(THIS_ REFCLSID clsidFilter, LPCWSTR Name, IMoniker * *ppMoniker,
                            const CLSID* pclsidCategory, LPCOLESTR szInstance, const REGFILTER2* prf2) PURE;
  STDMETHOD(EnumMatchingFilters)(THIS_ IEnumMoniker * *ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit,
                                 BOOL bInputNeeded, DWORD cInputTypes, const GUID* pInputTypes,
                                 const REGPINMEDIUM* pMedIn, const CLSID* pPinCategoryIn, BOOL bRender,
                                 BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes,
                                 const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) PURE;
};

#define CDEF_CLASS_DEFAULT 0x0001
#define CDEF_BYPASS_CLASS_MANAGER 0x0002
#define CDEF_MERIT_ABOVE_DO_NOT_USE 0x0008
#define CDEF_DEVMON_CMGR_DEVICE 0x0010
#define CDEF_DEVMON_DMO 0x0020
#define CDEF_DEVMON_PNP_DEVICE 0x0040
#define CDEF_DEVMON_FILTER 0x0080
#define CDEF_DEVMON_SELECTIVE_MASK 0x00F0

// An empty or unknown category gives S_FALSE and no enumerator, as on Windows.
DECLARE_INTERFACE_(ICreateDevEnum, IUnknown) {
  STDMETHOD(CreateClassEnumerator)(THIS_ REFCLSID clsidDeviceClass, IEnumMoniker * *ppEnumMoniker,
                                   DWORD dwFlags) PURE;
};
