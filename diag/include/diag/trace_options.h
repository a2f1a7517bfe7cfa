// The trace options word: which outputs the trace log has. It is fixed when a module is built;
// nothing changes it at run time. This program ships with every output off. Tests build the same
// sources with another value by defining LVP_TRACE_OPTIONS for the whole library
// (lvp_diag_variant in diag/CMakeLists.txt).
#pragma once
#include <windows.h>
#include <wtypes.h>

enum : DWORD {
  TRACE_OPT_FILE = 0x01,      // append lines to the trace file
  TRACE_OPT_TIME = 0x02,      // stamp lines with the time of day
  TRACE_OPT_THREAD = 0x04,    // stamp lines with the thread identifier
  TRACE_OPT_ENABLED = 0x08,   // master switch: messages are formatted, result codes named
  TRACE_OPT_HANDLES = 0x20,   // stamp lines with the process's handle count
  TRACE_OPT_DEBUGGER = 0x40,  // send lines to the debugger
};

#ifndef LVP_TRACE_OPTIONS
#define LVP_TRACE_OPTIONS 0x00000000
#endif
constexpr DWORD kTraceOptions = LVP_TRACE_OPTIONS;

// The trace file every module of the family appends to.
#define TRACE_FILE_PATH OLESTR("c:\\OstrelTrace.txt")
// Version of the layout of the shared block and the sink it points to; part of the block's name,
// so that modules of another layout never share a sink with this one. 322 is the family's layout
// whose sink leaves the file path to each module; ours carries the path in the sink, so that a
// module never loses lines to a path another module has moved, and has a number of its own.
// Tests build a module of another number by defining LVP_TRACE_LAYOUT.
#ifndef LVP_TRACE_LAYOUT
#define LVP_TRACE_LAYOUT 323
#endif
constexpr int kTraceLayoutNumber = LVP_TRACE_LAYOUT;
