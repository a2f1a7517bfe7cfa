// Text for trace arguments: names of result codes, media type GUIDs and one-line descriptions
// of media types. Texts live in per-thread buffers and stay valid until the same buffer comes
// round again (four calls of one kind; the next fallback of the same form for result codes).
#pragma once
#include <windows.h>

#include <strmif.h>

// Empty text when the trace master switch of the options word is off.
LPCSTR GetResultCodeName(HRESULT hr);
LPCSTR GetMajorTypeName(REFGUID guid);
LPCSTR GetSubtypeName(REFGUID guid);
LPCSTR GetFormatTypeName(REFGUID guid);
LPCSTR GetGuidText(REFGUID guid);
// Reads no more of the format block than cbFormat gives; a null media type gives "NULL".
LPCSTR DescribeMediaType(const AM_MEDIA_TYPE* pmt);

// Major types and a subtype of the family's own. Ours is not the platform's MEDIATYPE_URL_STREAM,
// hence the name; it is shown as "MEDIATYPE_URL_STREAM".
extern const GUID MEDIATYPE_XMRT;
extern const GUID MEDIATYPE_XRUrlStream;
extern const GUID MEDIASUBTYPE_UDPStream;
