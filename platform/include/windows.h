// Native stand-in for <windows.h>: base types, kernel services and GDI structures.
#pragma once
#include "pl_base.h"
#include "pl_kernel.h"
