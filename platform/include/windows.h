// Native stand-in for <windows.h>: base types, kernel services, GDI structures and the windowing subset.
#pragma once
#include "pl_base.h"
#include "pl_kernel.h"
#include "pl_handle.h"
#include "pl_file.h"
#include "pl_mapping.h"
#include "pl_timerqueue.h"
#include "pl_time.h"
#include "pl_process.h"
#include "pl_sync.h"
#include "pl_stream_global.h"
#include "pl_registry.h"
#include "pl_user.h"
