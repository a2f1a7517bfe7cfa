// The one definition of the DirectShow GUIDs of the native build (Windows: strmiids).
#include <initguid.h>
#include "pl_dshow.h"
#include "pl_dshow_strmif.h"
#include "pl_dshow_control.h"

// Windows' strmiids library defines this subtype although MinGW's headers do not declare it;
// base/media_guids.h declares it for both targets.
PL_FOURCC_GUID(MEDIASUBTYPE_I420, 0x30323449);

// Likewise the renderer interfaces the filter's input pin answers, declared for both targets in
// framework/renderer_interfaces.h.
DEFINE_GUID(IID_IMixerPinConfig, 0x593CDDE1, 0x0759, 0x11D1, 0x9E, 0x69, 0x00, 0xC0, 0x4F, 0xD7, 0xC1, 0x5B);
DEFINE_GUID(IID_IVPNotify, 0xC76794A1, 0xD6C5, 0x11D0, 0x9E, 0x69, 0x00, 0xC0, 0x4F, 0xD7, 0xC1, 0x5B);
