// Native stand-in for <objidl.h>: the COM object interfaces (streams, persistence, monikers).
#pragma once
#include "objbase.h"
