// Native stand-in for <objidl.h>: the COM object interfaces (IMalloc so far).
#pragma once
#include "objbase.h"
