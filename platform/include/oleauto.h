// Native stand-in for <oleauto.h>: OLE Automation (BSTR, VARIANT functions).
#pragma once
#include "objbase.h"
#include "pl_oleauto.h"
#include "pl_variant.h"
#include "pl_typelib.h"
