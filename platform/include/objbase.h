// Native stand-in for <objbase.h>: the COM core over the Windows base, with the object
// interfaces of <objidl.h> and the automation types they use, as on Windows.
#pragma once
#include "windows.h"
#include "pl_com.h"
#include "pl_oaidl.h"
#include "pl_objidl.h"
#include "pl_stream.h"
