// Native stand-in for <ocidl.h>: the OLE control interfaces.
#pragma once
#include "objbase.h"
