// The DirectShow application control interfaces of <control.h> for the native build: graph
// state, events and the Automation-style position interface. Dual interfaces, declared from the
// DirectShow reference; their IDispatch half is declared in pl_oaidl.h.
#pragma once
#include "pl_base.h"
#include "pl_com.h"
#include "pl_oaidl.h"

typedef LONG OAFilterState;  // a FILTER_STATE value
typedef LONG_PTR OAEVENT;    // an event handle
typedef LONG_PTR OAHWND;
typedef double REFTIME;      // seconds

// IMediaEventEx::SetNotifyFlags.
#define AM_MEDIAEVENT_NONOTIFY 0x01

DEFINE_GUID(IID_IMediaControl, 0x56A868B1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IMediaControl, IDispatch) {
  STDMETHOD(Run)(THIS) PURE;
  STDMETHOD(Pause)(THIS) PURE;
  STDMETHOD(Stop)(THIS) PURE;
  STDMETHOD(GetState)(THIS_ LONG msTimeout, OAFilterState * pfs) PURE;
  STDMETHOD(RenderFile)(THIS_ BSTR strFilename) PURE;
  STDMETHOD(AddSourceFilter)(THIS_ BSTR strFilename, IDispatch * *ppUnk) PURE;
  STDMETHOD(get_FilterCollection)(THIS_ IDispatch * *ppUnk) PURE;
  STDMETHOD(get_RegFilterCollection)(THIS_ IDispatch * *ppUnk) PURE;
  STDMETHOD(StopWhenReady)(THIS) PURE;
};

DEFINE_GUID(IID_IMediaEvent, 0x56A868B6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IMediaEvent, IDispatch) {
  STDMETHOD(GetEventHandle)(THIS_ OAEVENT * hEvent) PURE;
  STDMETHOD(GetEvent)(THIS_ LONG * lEventCode, LONG_PTR * lParam1, LONG_PTR * lParam2, LONG msTimeout) PURE;
  STDMETHOD(WaitForCompletion)(THIS_ LONG msTimeout, LONG * pEvCode) PURE;
  STDMETHOD(CancelDefaultHandling)(THIS_ LONG lEvCode) PURE;
  STDMETHOD(RestoreDefaultHandling)(THIS_ LONG lEvCode) PURE;
  STDMETHOD(FreeEventParams)(THIS_ LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) PURE;
};

DEFINE_GUID(IID_IMediaEventEx, 0x56A868C0, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IMediaEventEx, IMediaEvent) {
  STDMETHOD(SetNotifyWindow)(THIS_ OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) PURE;
  STDMETHOD(SetNotifyFlags)(THIS_ LONG lNoNotifyFlags) PURE;
  STDMETHOD(GetNotifyFlags)(THIS_ LONG * lplNoNotifyFlags) PURE;
};

DEFINE_GUID(IID_IMediaPosition, 0x56A868B2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DECLARE_INTERFACE_(IMediaPosition, IDispatch) {
  STDMETHOD(get_Duration)(THIS_ REFTIME * plength) PURE;
  STDMETHOD(put_CurrentPosition)(THIS_ REFTIME llTime) PURE;
  STDMETHOD(get_CurrentPosition)(THIS_ REFTIME * pllTime) PURE;
  STDMETHOD(get_StopTime)(THIS_ REFTIME * pllTime) PURE;
  STDMETHOD(put_StopTime)(THIS_ REFTIME llTime) PURE;
  STDMETHOD(get_PrerollTime)(THIS_ REFTIME * pllTime) PURE;
  STDMETHOD(put_PrerollTime)(THIS_ REFTIME llTime) PURE;
  STDMETHOD(put_Rate)(THIS_ double dRate) PURE;
  STDMETHOD(get_Rate)(THIS_ double* pdRate) PURE;
  STDMETHOD(CanSeekForward)(THIS_ LONG * pCanSeekForward) PURE;
  STDMETHOD(CanSeekBackward)(THIS_ LONG * pCanSeekBackward) PURE;
};
