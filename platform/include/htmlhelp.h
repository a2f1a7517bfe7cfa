// Native stand-in for <htmlhelp.h>: the HTML Help commands. The control itself (hhctrl.ocx, whose
// ordinal 14 is HtmlHelpA) is not part of this layer: a program loads whichever control is
// registered, as on Windows.
#pragma once
#include "windows.h"

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_FINDER 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_DISPLAY_INDEX 0x0002
#define HH_DISPLAY_SEARCH 0x0003
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012
