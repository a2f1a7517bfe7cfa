// Renderer interfaces that video sources look for on a renderer's input pin and that MinGW's
// headers do not declare: the overlay mixer's pin configuration and the video port
// notifications. Declared here for both targets from the DirectShow reference; the identifiers
// come from strmiids on Windows and from the platform layer natively.
#pragma once
#include <windows.h>
#include <strmif.h>

typedef enum _AM_ASPECT_RATIO_MODE {
  AM_ARMODE_STRETCHED = 0,
  AM_ARMODE_LETTER_BOX = 1,
  AM_ARMODE_CROP = 2,
  AM_ARMODE_STRETCHED_AS_PRIMARY = 3
} AM_ASPECT_RATIO_MODE;

typedef enum _AMVP_MODE {
  AMVP_MODE_WEAVE = 0,
  AMVP_MODE_BOBINTERLEAVED = 1,
  AMVP_MODE_BOBNONINTERLEAVED = 2,
  AMVP_MODE_SKIPEVEN = 3,
  AMVP_MODE_SKIPODD = 4
} AMVP_MODE;

extern "C" const IID IID_IMixerPinConfig;
extern "C" const IID IID_IVPNotify;

// COM interfaces have no virtual destructor; the system headers are exempt from the warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
DECLARE_INTERFACE_(IMixerPinConfig, IUnknown) {
  STDMETHOD(SetRelativePosition)(THIS_ DWORD dwLeft, DWORD dwTop, DWORD dwRight, DWORD dwBottom) PURE;
  STDMETHOD(GetRelativePosition)(THIS_ DWORD * pdwLeft, DWORD * pdwTop, DWORD * pdwRight, DWORD * pdwBottom) PURE;
  STDMETHOD(SetZOrder)(THIS_ DWORD dwZOrder) PURE;
  STDMETHOD(GetZOrder)(THIS_ DWORD * pdwZOrder) PURE;
  STDMETHOD(SetColorKey)(THIS_ COLORKEY * pColorKey) PURE;
  STDMETHOD(GetColorKey)(THIS_ COLORKEY * pColorKey, DWORD * pColor) PURE;
  STDMETHOD(SetBlendingParameter)(THIS_ DWORD dwBlendingParameter) PURE;
  STDMETHOD(GetBlendingParameter)(THIS_ DWORD * pdwBlendingParameter) PURE;
  STDMETHOD(SetAspectRatioMode)(THIS_ AM_ASPECT_RATIO_MODE amAspectRatioMode) PURE;
  STDMETHOD(GetAspectRatioMode)(THIS_ AM_ASPECT_RATIO_MODE * pamAspectRatioMode) PURE;
  STDMETHOD(SetStreamTransparent)(THIS_ BOOL bStreamTransparent) PURE;
  STDMETHOD(GetStreamTransparent)(THIS_ BOOL * pbStreamTransparent) PURE;
};

// No identifier of its own is published for the base; sources ask for IVPNotify.
DECLARE_INTERFACE_(IVPBaseNotify, IUnknown) {
  STDMETHOD(RenegotiateVPParameters)(THIS) PURE;
};

DECLARE_INTERFACE_(IVPNotify, IVPBaseNotify) {
  STDMETHOD(SetDeinterlaceMode)(THIS_ AMVP_MODE mode) PURE;
  STDMETHOD(GetDeinterlaceMode)(THIS_ AMVP_MODE * pMode) PURE;
};
#pragma GCC diagnostic pop
