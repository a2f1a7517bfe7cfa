// Resource identifiers of the Output page, shared by the code and the resource script.
#pragma once

#define IDD_OUTPUT_PAGE 5250
#define IDC_OUTPUT_FORMAT 5251
#define IDC_OUTPUT_WIDTH 5252
#define IDC_OUTPUT_HEIGHT 5253
#define IDC_OUTPUT_RATE 5254
#define IDC_OUTPUT_VIDEOINFO2 5255
#define IDC_OUTPUT_CLEAR 5256
#define IDC_OUTPUT_STATE 5257
#define IDC_OUTPUT_MESSAGE 5258
#define IDC_OUTPUT_SET 5259
#define IDS_OUTPUT_TITLE 2
