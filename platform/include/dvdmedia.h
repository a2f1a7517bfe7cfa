// Native stand-in for <dvdmedia.h>: the DirectShow declarations live in pl_dshow.h.
#pragma once
#include "windows.h"
#include "pl_dshow.h"
