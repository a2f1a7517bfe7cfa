// What the filter mapper and the device enumerator share (see pl_dshow_mapper.h).
#pragma once
#include <objbase.h>
#include <strmif.h>

#include <string>
#include <vector>

#include "pl_graph.h"

// "{XXXXXXXX-...}", the registry form.
std::u16string PlGuidText(REFGUID guid);
// "CLSID\{category}\Instance\<instance>" below HKEY_CLASSES_ROOT.
std::u16string PlInstancePath(REFCLSID category, const std::u16string& instance);
HRESULT PlCreateInstanceKey(REFCLSID category, const std::u16string& instance, HKEY* key);
HRESULT PlSetString(HKEY key, LPCWSTR name, const std::u16string& text);
// The FilterData value of a registration; false for a REGFILTER2 of another version or with
// null arrays.
bool PlFilterData(const REGFILTER2& rf2, std::vector<BYTE>* out);
// A moniker of one registration, as the device enumerator hands out.
HRESULT PlCreateDeviceMoniker(REFCLSID category, const std::u16string& instance, IMoniker** moniker);
