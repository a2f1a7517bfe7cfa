// Native stand-in for <control.h>: the DirectShow application control interfaces.
#pragma once
#include "objbase.h"
#include "pl_dshow_control.h"
