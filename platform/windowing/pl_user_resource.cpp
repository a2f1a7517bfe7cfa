// The windowing functions that read a module's resources: dialog templates and icons.
#include <map>
#include <mutex>
#include <utility>

#include "pl_user_internal.h"

namespace {

// Icons are not drawn here: a handle stands for an icon resource that exists, one per module
// and name, so that loading it twice gives the same handle, as shared icons do.
struct IconTable {
  std::mutex lock;
  std::map<std::pair<HMODULE, ULONG_PTR>, HICON> icons;
  uintptr_t next = 0x60000;
};

HRSRC FindNamed(HINSTANCE instance, LPCWSTR name, LPCWSTR type) {
  if (!IS_INTRESOURCE(name)) return FindResourceW(instance, name, type);
  return FindResourceW(instance, MAKEINTRESOURCEW((WORD)(ULONG_PTR)name), type);
}

}  // namespace

extern "C" {

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam) {
  HRSRC found = FindNamed(instance, templateName, (LPCWSTR)RT_DIALOG);
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(instance, found);
  const BYTE* bytes = loaded ? (const BYTE*)LockResource(loaded) : nullptr;
  pl_user::DialogTemplate t;
  if (bytes == nullptr || !pl_user::ParseDialogTemplate(bytes, SizeofResource(instance, found), &t)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return pl_user::CreateDialogFromTemplate(instance, t, parent, dialogProc, initParam);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam) {
  if (IS_INTRESOURCE(templateName))
    return CreateDialogParamW(instance, (LPCWSTR)templateName, parent, dialogProc, initParam);
  std::u16string wide = pl_user::Wide(templateName);
  return CreateDialogParamW(instance, wide.c_str(), parent, dialogProc, initParam);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (instance == nullptr || !IS_INTRESOURCE(name)) {
    // System icons and icons by name are not kept here.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  if (FindNamed(instance, name, (LPCWSTR)RT_GROUP_ICON) == nullptr) return nullptr;
  IconTable& table = PlLasting<IconTable>();
  std::lock_guard<std::mutex> guard(table.lock);
  HICON& icon = table.icons[{instance, (ULONG_PTR)name}];
  if (icon == nullptr) {
    icon = (HICON)table.next;
    table.next += 4;
  }
  return icon;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  return LoadIconW(instance, (LPCWSTR)name);
}

}  // extern "C"
