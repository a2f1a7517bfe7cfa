// Native stand-in for <htmlhelp.h>: the HTML Help commands and entry points. The layer's HTML
// Help control shows nothing; it records its calls (pl_user_record.h).
#pragma once
#include "windows.h"

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_FINDER 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_DISPLAY_INDEX 0x0002
#define HH_DISPLAY_SEARCH 0x0003
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012

extern "C" {
HWND HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);
HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data);
}

#define HtmlHelp HtmlHelpA
