// Native stand-in for <amvideo.h>: the DirectShow declarations live in pl_dshow.h.
#pragma once
#include "windows.h"
#include "pl_dshow.h"
