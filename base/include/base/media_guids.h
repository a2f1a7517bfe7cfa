// Media GUIDs that the system uses and MinGW's headers do not declare. Used by both targets;
// media_guids.cpp defines the ones no platform library provides.
#pragma once
#include <windows.h>

// FourCC subtypes: the FourCC in Data1 on the common FourCC base.
#define LVP_FOURCC_SUBTYPE(name, fourcc) \
  DEFINE_GUID(name, fourcc, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71)

// Defined by the platform (strmiids on Windows), only the declaration is missing there.
extern "C" const GUID MEDIASUBTYPE_I420;

LVP_FOURCC_SUBTYPE(MEDIASUBTYPE_Y800, 0x30303859);  // 'Y800'
LVP_FOURCC_SUBTYPE(MEDIASUBTYPE_P010, 0x30313050);  // 'P010'
LVP_FOURCC_SUBTYPE(MEDIASUBTYPE_V210, 0x30313256);  // 'V210'
LVP_FOURCC_SUBTYPE(MEDIASUBTYPE_v210, 0x30313276);  // 'v210', written by some capture drivers
LVP_FOURCC_SUBTYPE(MEDIASUBTYPE_IYU1, 0x31555949);  // 'IYU1'
LVP_FOURCC_SUBTYPE(MEDIASUBTYPE_IYU2, 0x32555949);  // 'IYU2'
LVP_FOURCC_SUBTYPE(MEDIASUBTYPE_IY41, 0x31345949);  // 'IY41'
LVP_FOURCC_SUBTYPE(MEDIASUBTYPE_IUYV, 0x56595549);  // 'IUYV'
LVP_FOURCC_SUBTYPE(MEDIASUBTYPE_XGRY, 0x59524758);  // 'XGRY', extended grayscale

// Format type of the extended grayscale block; a GUID of our own, never to change.
// {E54D1846-FF5D-453C-8AB9-159DFFEBA28D}
DEFINE_GUID(FORMAT_XGRYVideoInfo, 0xE54D1846, 0xFF5D, 0x453C, 0x8A, 0xB9, 0x15, 0x9D, 0xFF, 0xEB, 0xA2, 0x8D);
