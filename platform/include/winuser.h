// Native stand-in for <winuser.h>: the headless windowing subset.
#pragma once
#include "windows.h"
