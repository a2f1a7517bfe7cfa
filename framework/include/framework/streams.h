// Every base class of the framework, for filters that use many of them.
#pragma once
#include "framework/allocator.h"
#include "framework/base_filter.h"
#include "framework/class_factory.h"
#include "framework/com_base.h"
#include "framework/media_sample.h"
#include "framework/media_type.h"
#include "framework/module_state.h"
#include "framework/output_queue.h"
#include "framework/pos_passthru.h"
#include "framework/property_page.h"
#include "framework/transform_filter.h"
