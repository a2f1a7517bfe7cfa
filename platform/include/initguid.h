// Included before the headers whose GUIDs a translation unit defines (see DEFINE_GUID).
#pragma once
#define INITGUID
#include "pl_base.h"
#undef DEFINE_GUID
#define DEFINE_GUID PL_GUID_DEFINITION
