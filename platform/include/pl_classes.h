// Native only: the table of classes that CoCreateInstance finds without the registry (the system
// components this layer stands in for, such as the filter graph manager), and a class factory for
// them. A piece of this library adds its row to the table in com/pl_classes.cpp; a library of
// system components linked into a program (dshow_runtime/) adds its rows when it loads.
#pragma once
#include "pl_com.h"

// Creates an object of a built-in class: the contract of IClassFactory::CreateInstance (null
// outer unless the class aggregates; *ppv null on failure).
typedef HRESULT (*PL_CREATE_OBJECT)(IUnknown* pUnkOuter, REFIID riid, void** ppv);

struct PlBuiltinClass {
  const CLSID* clsid;
  PL_CREATE_OBJECT create;
};

// The row of rclsid, or null.
const PlBuiltinClass* PlFindBuiltinClass(REFCLSID rclsid);
// Adds count rows (copied). Meant for the static initialisation of a library of components, so
// the rows are there before any object is asked for; a class already in the table keeps its row.
void PlAddBuiltinClasses(const PlBuiltinClass* rows, size_t count);
// Test-only, never called by product code: while hidden, a built-in class is one this system
// lacks. PlFindBuiltinClass passes it by, so CoCreateInstance looks it up in the registry as any
// other class (REGDB_E_CLASSNOTREG when nothing is registered for it). FALSE brings it back.
void PlSetBuiltinClassHiddenForTesting(REFCLSID rclsid, BOOL hidden);

// A new class factory (one reference) whose CreateInstance calls create; E_OUTOFMEMORY or
// E_NOINTERFACE as QueryInterface gives.
HRESULT PlCreateClassFactory(PL_CREATE_OBJECT create, REFIID riid, void** ppv);

// The class object of an in-process server registered for rclsid under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32. REGDB_E_CLASSNOTREG when none is registered.
HRESULT PlGetInprocClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
// Unloads the servers PlGetInprocClassObject loaded whose DllCanUnloadNow answers S_OK.
void PlFreeUnusedInprocServers();
