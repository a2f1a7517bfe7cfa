// Native stand-in for <strmif.h>: media types and the DirectShow stream interfaces.
#pragma once
#include "objbase.h"
#include "pl_dshow.h"
#include "pl_dshow_strmif.h"
#include "pl_dshow_mapper.h"
