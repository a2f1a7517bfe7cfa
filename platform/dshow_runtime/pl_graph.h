// Native only: the DirectShow run-time objects, which CoCreateInstance finds as built-in classes
// of a program that links this library (pl_dshow_runtime.cpp adds their rows): the filter graph
// manager (CLSID_FilterGraph; what it supports is described in pl_graph.cpp), the system
// reference clock (CLSID_SystemClock), the filter mapper (CLSID_FilterMapper2, CLSID_FilterMapper)
// and the system device enumerator (CLSID_SystemDeviceEnum; both in pl_dshow_mapper.h).
#pragma once
#include "pl_com.h"

HRESULT PlCreateFilterGraph(IUnknown* pUnkOuter, REFIID riid, void** ppv);
HRESULT PlCreateSystemClock(IUnknown* pUnkOuter, REFIID riid, void** ppv);
HRESULT PlCreateFilterMapper(IUnknown* pUnkOuter, REFIID riid, void** ppv);
HRESULT PlCreateSystemDeviceEnum(IUnknown* pUnkOuter, REFIID riid, void** ppv);
