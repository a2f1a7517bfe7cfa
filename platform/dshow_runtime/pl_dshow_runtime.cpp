// The DirectShow runtime's classes, in the table CoCreateInstance reads. A program that links
// this library has them before main runs, as a system with quartz has them registered; the
// product never links it (a host brings its own).
#include <objbase.h>
#include <strmif.h>
#include <uuids.h>

#include <iterator>

#include "pl_classes.h"
#include "pl_graph.h"

namespace {

const PlBuiltinClass kRuntimeClasses[] = {
    {&CLSID_FilterMapper2, PlCreateFilterMapper},
    {&CLSID_FilterMapper, PlCreateFilterMapper},
    {&CLSID_SystemDeviceEnum, PlCreateSystemDeviceEnum},
    {&CLSID_FilterGraph, PlCreateFilterGraph},
    {&CLSID_FilterGraphNoThread, PlCreateFilterGraph},  // no window thread to differ by natively
    {&CLSID_SystemClock, PlCreateSystemClock},
};

struct CRuntimeClasses {
  CRuntimeClasses() { PlAddBuiltinClasses(kRuntimeClasses, std::size(kRuntimeClasses)); }
} g_runtimeClasses;

}  // namespace
