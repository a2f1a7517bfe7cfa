// The product family's own interfaces. IXMVLiveProc and IXMMCommon are dual interfaces described
// by the module's type library; their vtables here are the ones the library gives.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include "base/product_identity.h"

// COM interfaces are released through Release, never deleted through the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The display name a property page shows for the filter.
DECLARE_INTERFACE_(IXMAVBase, IUnknown) {
  STDMETHOD(GetDisplayName)(THIS_ BSTR * pbstrName) PURE;
};

// The filter's automation interface: no members beyond IDispatch.
DECLARE_INTERFACE_(IXMVLiveProc, IDispatch){};

// Pin, format and graph information, and the settings entry points. Index arguments are pin
// indexes, of which only 0 is valid.
DECLARE_INTERFACE_(IXMMCommon1, IDispatch) {
  STDMETHOD(GetFilterName)(THIS_ BSTR * pbstrName) PURE;
  STDMETHOD(SaveSettingsToFile)(THIS_ BSTR bstrFileName) PURE;
  STDMETHOD(LoadSettingsFromFile)(THIS_ BSTR bstrFileName) PURE;
  STDMETHOD(LoadSettingsFromRegistry)(THIS) PURE;
  STDMETHOD(SaveSettingsToRegistry)(THIS) PURE;
  STDMETHOD(LoadSettingsFromBuffer)(THIS_ BYTE * pBuffer) PURE;
  STDMETHOD(SaveSettingsToBuffer)(THIS_ BYTE * pBuffer, LONG * pnSize) PURE;
  STDMETHOD(GetGraphState)(THIS_ LONG * pnState) PURE;
  STDMETHOD(GetInputPinCount)(THIS_ LONG * pnCount) PURE;
  STDMETHOD(GetOutputPinCount)(THIS_ LONG * pnCount) PURE;
  STDMETHOD(GetInputPinName)(THIS_ LONG nIndex, BSTR * pbstrName) PURE;
  STDMETHOD(GetOutputPinName)(THIS_ LONG nIndex, BSTR * pbstrName) PURE;
  STDMETHOD(IsInputPinConnected)(THIS_ LONG nIndex, VARIANT_BOOL * pbConnected) PURE;
  STDMETHOD(IsOutputPinConnected)(THIS_ LONG nIndex, VARIANT_BOOL * pbConnected) PURE;
  STDMETHOD(GetInputPinCode)(THIS_ LONG nIndex, LONG * pnCode) PURE;
  STDMETHOD(GetOutputPinCode)(THIS_ LONG nIndex, LONG * pnCode) PURE;
  STDMETHOD(GetInputWidth)(THIS_ LONG nIndex, LONG * pnWidth) PURE;
  STDMETHOD(GetInputHeight)(THIS_ LONG nIndex, LONG * pnHeight) PURE;
  STDMETHOD(GetOutputWidth)(THIS_ LONG nIndex, LONG * pnWidth) PURE;
  STDMETHOD(GetOutputHeight)(THIS_ LONG nIndex, LONG * pnHeight) PURE;
  STDMETHOD(GetInputBitCount)(THIS_ LONG nIndex, LONG * pnBitCount) PURE;
  STDMETHOD(GetOutputBitCount)(THIS_ LONG nIndex, LONG * pnBitCount) PURE;
};

// Nine slots the family keeps for later members; every filter answers them with E_NOTIMPL.
DECLARE_INTERFACE_(IXMMCommon, IXMMCommon1) {
  STDMETHOD(Reserved1)(THIS_ LONG nIndex, LONG * pnValue) PURE;
  STDMETHOD(Reserved2)(THIS_ LONG nIndex, LONG * pnValue) PURE;
  STDMETHOD(Reserved3)(THIS_ LONG nIndex, LONG * pnValue) PURE;
  STDMETHOD(Reserved4)(THIS_ LONG nIndex, LONG * pnValue) PURE;
  STDMETHOD(Reserved5)(THIS_ LONG nIndex, LONG * pnValue) PURE;
  STDMETHOD(Reserved6)(THIS_ LONG nIndex, LONG * pnValue) PURE;
  STDMETHOD(Reserved7)(THIS_ LONG nIndex, LONG * pnValue) PURE;
  STDMETHOD(Reserved8)(THIS_ LONG nIndex, LONG * pnValue) PURE;
  STDMETHOD(Reserved9)(THIS_ LONG nIndex, LONG * pnValue) PURE;
};

#pragma GCC diagnostic pop
