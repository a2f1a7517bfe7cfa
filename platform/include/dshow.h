// Native stand-in for <dshow.h>: everything an application of DirectShow includes.
#pragma once
#include "objbase.h"
#include "strmif.h"
#include "control.h"
#include "evcode.h"
#include "uuids.h"
#include "amvideo.h"
#include "vfwmsgs.h"
