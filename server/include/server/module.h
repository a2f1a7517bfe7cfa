// Module-wide values of the in-process server: its handle, its table of creatable classes and
// the filter's registration data.
#pragma once
#include <windows.h>
#include <strmif.h>

#include "framework/class_factory.h"

// This module, stored first thing at process attach (the base classes keep the same value in
// g_hInst).
extern HINSTANCE g_hModule;

// The creatable classes: the filter, its About page, its Output page.
constexpr int kTemplateCount = 3;
extern const CFactoryTemplate g_Templates[kTemplateCount];
extern const int g_cTemplates;

// The merit the family registers its filters and categories with: 0x00200000. Published headers
// call that value MERIT_DO_NOT_USE (MERIT_NORMAL is 0x00600000); the family's registrations have
// always carried 0x00200000, so a processor is only used where an application puts it, never
// inserted by a graph builder on its own.
constexpr DWORD kFamilyMerit = 0x00200000;
static_assert(kFamilyMerit == MERIT_DO_NOT_USE, "the family's merit is the do-not-use merit");

// The filter as the filter mapper registers it: no pins, media types settle at connection.
extern const AMOVIESETUP_FILTER g_sudXMVLiveProc;

