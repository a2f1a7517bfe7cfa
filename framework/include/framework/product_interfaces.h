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

// The filter's output configuration by name. An empty Format or FrameRate text and a Width or
// Height of 0 mean that part is left open (the input's own); Format is a format name of the
// list ("I420", "RGB24", ...), FrameRate a rate text ("30000/1001", "29.97", "25").
DECLARE_INTERFACE_(IXMVLiveProcOutput, IDispatch) {
  STDMETHOD(get_Format)(THIS_ BSTR * pbstrFormat) PURE;
  STDMETHOD(put_Format)(THIS_ BSTR bstrFormat) PURE;
  STDMETHOD(get_Width)(THIS_ LONG * pnWidth) PURE;
  STDMETHOD(put_Width)(THIS_ LONG nWidth) PURE;
  STDMETHOD(get_Height)(THIS_ LONG * pnHeight) PURE;
  STDMETHOD(put_Height)(THIS_ LONG nHeight) PURE;
  STDMETHOD(get_FrameRate)(THIS_ BSTR * pbstrRate) PURE;
  STDMETHOD(put_FrameRate)(THIS_ BSTR bstrRate) PURE;
  STDMETHOD(get_VideoInfo2)(THIS_ VARIANT_BOOL * pbVideoInfo2) PURE;
  STDMETHOD(put_VideoInfo2)(THIS_ VARIANT_BOOL bVideoInfo2) PURE;
  STDMETHOD(SetOutput)(THIS_ BSTR bstrFormat, LONG nWidth, LONG nHeight, BSTR bstrRate) PURE;
  STDMETHOD(ClearOutput)(THIS) PURE;
};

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
