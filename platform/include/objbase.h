// Native stand-in for <objbase.h>: the COM core over the Windows base.
#pragma once
#include "windows.h"
#include "pl_com.h"
