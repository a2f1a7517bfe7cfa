// A library in the place of the HTML Help control that has no HtmlHelpA entry point.
#include <windows.h>

extern "C" int HhEmptyMarker() { return 14; }
