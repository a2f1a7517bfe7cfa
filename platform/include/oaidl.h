// Native stand-in for <oaidl.h>: VARIANT, IDispatch and the type-library interfaces.
#pragma once
#include "objbase.h"
