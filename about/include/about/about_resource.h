// Resource identifiers of the About page, shared by the code and the resource script.
#pragma once

#define IDD_ABOUT_PAGE 5240
#define IDI_ABOUT_PRODUCT 5241
#define IDC_ABOUT_LINK 5242
#define IDC_ABOUT_ICON 5243
#define IDC_ABOUT_NAME 5244
#define IDC_ABOUT_NOTICE 5245
#define IDS_ABOUT_TITLE 1
