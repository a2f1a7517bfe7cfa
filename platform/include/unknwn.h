// Native stand-in for <unknwn.h>: IUnknown and IClassFactory.
#pragma once
#include "pl_com.h"
