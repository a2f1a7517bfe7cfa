// Module-wide values of the in-process server: its handle, its table of creatable classes and
// the filter's registration data.
#pragma once
#include <windows.h>

#include "framework/class_factory.h"

// This module, stored first thing at process attach (the base classes keep the same value in
// g_hInst).
extern HINSTANCE g_hModule;

// The creatable classes: the filter, then its About page.
constexpr int kTemplateCount = 2;
extern const CFactoryTemplate g_Templates[kTemplateCount];
extern const int g_cTemplates;

// The filter as the filter mapper registers it: no pins, media types settle at connection.
extern const AMOVIESETUP_FILTER g_sudXMVLiveProc;

