// Native stand-in for <winreg.h> (included by <windows.h>): the registry functions.
#pragma once
#include "windows.h"
