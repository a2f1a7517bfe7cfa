#include "framework/dispatch.h"

#include "framework/dll_entry.h"

HRESULT CModuleTypeLibrary::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTypeInfo) {
  CheckPointer(ppTypeInfo, E_POINTER);
  *ppTypeInfo = nullptr;
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(g_hInst, path, MAX_PATH);
  // A cut path would name another file.
  if (length == 0 || length >= MAX_PATH) return HResultFromLastError(ERROR_FILENAME_EXCED_RANGE);
  WCHAR widePath[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) == 0) {
    return HResultFromLastError(ERROR_NO_UNICODE_TRANSLATION);
  }
  ITypeLib* pTypeLib = nullptr;
  HRESULT hr = LoadTypeLib(widePath, &pTypeLib);
  if (FAILED(hr)) return hr;
  hr = pTypeLib->GetTypeInfoOfGuid(guid, ppTypeInfo);
  pTypeLib->Release();
  return hr;
}
