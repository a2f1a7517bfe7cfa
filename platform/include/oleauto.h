// Native stand-in for <oleauto.h>: OLE Automation (BSTR so far).
#pragma once
#include "objbase.h"
#include "pl_oleauto.h"
