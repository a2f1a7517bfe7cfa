// Native stand-in for <winver.h> (included by <windows.h>): file version information.
#pragma once
#include "windows.h"
