// Native only: the DirectShow run-time objects this layer provides as built-in classes, the filter
// graph manager (CLSID_FilterGraph) and the system reference clock (CLSID_SystemClock). Their
// rows are in pl_classes.cpp; what the graph supports is described in pl_graph.cpp.
#pragma once
#include "pl_com.h"

HRESULT PlCreateFilterGraph(IUnknown* pUnkOuter, REFIID riid, void** ppv);
HRESULT PlCreateSystemClock(IUnknown* pUnkOuter, REFIID riid, void** ppv);
