// The one definition of the DirectShow GUIDs of the native build (Windows: strmiids).
#include <initguid.h>
#include "pl_dshow.h"

// Windows' strmiids library defines this subtype although MinGW's headers do not declare it;
// framework/media_guids.h declares it for both targets.
PL_FOURCC_GUID(MEDIASUBTYPE_I420, 0x30323449);
