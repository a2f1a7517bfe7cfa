// Help page names, the About link and the help lookup (see help.h).
#include "about/help.h"

#include <htmlhelp.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "about/about_texts.h"
#include "framework/module_state.h"

namespace XRCommon {

namespace {

// The family's filters whose help pages are not named after their display names. This one's is.
struct HelpAlias {
  const char* displayName;
  const char* helpName;
};
const HelpAlias kHelpAliases[] = {
    {"Ostrel Video Live Processor (x64)", "Ostrel Video Live Processor"},
    {"Ostrel MF Video Encoder Wrapper", "Ostrel MF Video Encoder"},
    {"Ostrel Audio Live Processor (x64)", "Ostrel Audio Live Processor"},
};

const char kRemoved[] = "\\/:*?\"<>|()-";
const char kHelpPathKey[] = "SOFTWARE\\Ostrel\\DShow\\Help";
const char kHtmlHelpControlKey[] = "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";
const DWORD kHelpPathBytes = 2600;

// Appends text to a terminated string in a buffer of size characters; FALSE (and the buffer as
// it was) when it does not fit.
BOOL Append(LPSTR buffer, int size, LPCSTR text) {
  size_t have = strlen(buffer), add = strlen(text);
  if (have + add + 1 > (size_t)size) return FALSE;
  memcpy(buffer + have, text, add + 1);
  return TRUE;
}

BOOL Join(LPSTR buffer, int size, LPCSTR a, LPCSTR b, LPCSTR c = "", LPCSTR d = "") {
  if (size <= 0) return FALSE;
  buffer[0] = 0;
  if (Append(buffer, size, a) && Append(buffer, size, b) && Append(buffer, size, c) && Append(buffer, size, d))
    return TRUE;
  buffer[0] = 0;
  return FALSE;
}

bool IsRemoved(char c) { return c != 0 && strchr(kRemoved, c) != nullptr; }

// Copies name into out, collapsing " MF " to a blank when asked; FALSE if it does not fit.
BOOL CollapseMF(LPCSTR name, BOOL collapse, LPSTR out, int outSize) {
  int n = 0;
  for (const char* p = name; *p; p++) {
    // The blank after "MF" stays and stands for the pair of blanks.
    if (collapse && strncmp(p, " MF ", 4) == 0) {
      p += 2;
      continue;
    }
    if (n + 1 >= outSize) return FALSE;
    out[n++] = *p;
  }
  out[n] = 0;
  return TRUE;
}

// Failure leaves an empty name, so that nothing is ever built from half of one.
BOOL Fail(LPSTR out, int outSize) {
  if (outSize > 0) out[0] = 0;
  return FALSE;
}

char Bracket(char c) { return c == '[' ? '(' : c == ']' ? ')' : c; }

BOOL FileExists(LPCSTR path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

BOOL OpenDocument(LPCSTR path) {
  return (INT_PTR)ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOW) > 32;
}

// The first of the two local pages that exists in folder, opened.
BOOL OpenLocalPage(LPCSTR folder, LPCSTR page, LPCSTR pageUI) {
  char path[kHelpTextMax];
  for (LPCSTR relative : {page, pageUI}) {
    if (Join(path, kHelpTextMax, folder, relative) && FileExists(path)) {
      OpenDocument(path);
      return TRUE;
    }
  }
  return FALSE;
}

// The registry's list of help folders, terminated; FALSE when the key or value is missing.
BOOL ReadHelpPathList(char* list, DWORD size) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHelpPathKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  DWORD type = 0, bytes = size - 1;
  LONG status = RegQueryValueExA(key, "Path", nullptr, &type, (LPBYTE)list, &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return FALSE;
  // The value need not carry its terminator.
  list[bytes < size ? bytes : size - 1] = 0;
  return TRUE;
}

// Local lookup over the registry's folders, then the module's own (steps a to c per folder).
int ShowLocalHelp(LPCSTR name, BOOL transform) {
  char local[kHelpTextMax];
  if (strlen(name) > (size_t)kHelpTextMax || !LocalHelpPageName(name, transform, local, kHelpTextMax))
    return kHelpNameTooLong;
  char page[kHelpTextMax], pageUI[kHelpTextMax], topic[kHelpTextMax];
  if (!Join(page, kHelpTextMax, "Filters\\", local, ".htm") ||
      !Join(pageUI, kHelpTextMax, "Filters\\", local, "_UI", ".htm") ||
      !Join(topic, kHelpTextMax, "::/Filters/", local, ".htm"))
    return kHelpNameTooLong;

  char list[kHelpPathBytes];
  if (!ReadHelpPathList(list, sizeof list)) return kHelpNoPathList;
  size_t length = strlen(list);
  int count = 1;
  for (size_t i = 0; i < length; i++) count += list[i] == ';';
  if (length > 0 && list[length - 1] == ';') count--;

  const char* helpFile = transform ? "XrTransforms.chm" : "xrfilters.chm";
  const char* cursor = list;
  for (int i = 0; i < count; i++) {
    const char* end = strchr(cursor, ';');
    size_t n = end ? (size_t)(end - cursor) : strlen(cursor);
    char folder[kHelpTextMax];
    if (n + 2 <= sizeof folder) {
      memcpy(folder, cursor, n);
      folder[n] = 0;
      if (n == 0 || folder[n - 1] != '\\') Append(folder, kHelpTextMax, "\\");
      char chm[kHelpTextMax], shown[kHelpTextMax];
      if (Join(chm, kHelpTextMax, folder, helpFile) && FileExists(chm)) {
        if (Join(shown, kHelpTextMax, chm, topic)) CallHtmlHelp(GetDesktopWindow(), shown, HH_DISPLAY_TOPIC, 0);
        return kHelpShown;
      }
      if (OpenLocalPage(folder, page, pageUI)) return kHelpShown;
    }
    if (end == nullptr) break;
    cursor = end + 1;
  }

  // Beside the module: drive and folder of its path.
  char module[kHelpTextMax];
  DWORD got = GetModuleFileNameA(g_hInst, module, kHelpTextMax);
  if (got > 0 && got < (DWORD)kHelpTextMax) {
    char* slash = strrchr(module, '\\');
    char* forward = strrchr(module, '/');
    if (forward > slash) slash = forward;
    if (slash != nullptr) {
      slash[1] = 0;
      if (OpenLocalPage(module, page, pageUI)) return kHelpShown;
    }
  }

  char message[3 * kHelpTextMax];
  snprintf(message, sizeof message,
           "The following help files were not found in the help path(s): \n\n- ...\\%s\n- ...\\%s\n- "
           "...\\xrfilters.chm\n",
           page, pageUI);
  MessageBoxA(nullptr, message, name, MB_OK);
  return kHelpNotFound;
}

typedef HWND(WINAPI* HtmlHelpEntry)(HWND, LPCSTR, UINT, DWORD_PTR);
// Module state without a lock: help runs on the property sheet's thread.
HMODULE g_hHtmlHelp = nullptr;
BOOL g_bHtmlHelpFailed = FALSE;
HtmlHelpEntry g_pHtmlHelp = nullptr;

// The path of the registered HTML Help control, expanded; FALSE when none is registered.
BOOL RegisteredHtmlHelpControl(LPSTR path, DWORD size) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kHtmlHelpControlKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  char raw[kHelpTextMax];
  DWORD type = 0, bytes = sizeof raw - 1;
  LONG status = RegQueryValueExA(key, nullptr, nullptr, &type, (LPBYTE)raw, &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return FALSE;
  raw[bytes < sizeof raw ? bytes : sizeof raw - 1] = 0;
  if (type == REG_EXPAND_SZ) {
    DWORD needed = ExpandEnvironmentStringsA(raw, path, size);
    return needed > 0 && needed <= size;
  }
  path[0] = 0;
  return Append(path, (int)size, raw) && path[0] != 0;
}

}  // namespace

BOOL LocalHelpPageName(LPCSTR name, BOOL transform, LPSTR out, int outSize) {
  if (name == nullptr || out == nullptr || !CollapseMF(name, transform, out, outSize)) return Fail(out, outSize);
  int n = 0;
  for (const char* p = out; *p; p++)
    if (*p != ' ' && !IsRemoved(*p)) out[n++] = *p;
  out[n] = 0;
  return TRUE;
}

BOOL OnlineHelpPageName(LPCSTR name, BOOL transform, LPSTR out, int outSize) {
  if (name == nullptr || out == nullptr || !CollapseMF(name, transform, out, outSize)) return Fail(out, outSize);
  int n = 0;
  for (const char* p = out; *p; p++) {
    if (IsRemoved(*p)) continue;
    out[n++] = (*p == ' ' || *p == '.') ? '-' : Bracket(*p);
  }
  out[n] = 0;
  return TRUE;
}

void LinkCampaignName(LPCSTR name, LPSTR out, int outSize) {
  if (out == nullptr || outSize <= 0) return;
  out[0] = 0;
  if (name == nullptr) return;
  size_t length = strlen(name);
  const char* paren = strchr(name, '(');
  if (paren != nullptr) {
    length = (size_t)(paren - name);
    while (length > 0 && name[length - 1] == ' ') length--;
  }
  size_t limit = (size_t)(outSize < kCampaignMax ? outSize : kCampaignMax) - 1;
  if (length > limit) length = limit;
  for (size_t i = 0; i < length; i++) {
    char c = name[i];
    out[i] = (c == ' ' || c == '/' || c == '.') ? '-' : Bracket(c);
  }
  out[length] = 0;
}

void BuildLinkAddress(LPCSTR name, LPSTR out, int outSize) {
  if (out == nullptr || outSize <= 0) return;
  char campaign[kCampaignMax];
  LinkCampaignName(name, campaign, kCampaignMax);
  snprintf(out, (size_t)outSize, "%s?utm_source=XMSDK&utm_medium=about_dialog&utm_campaign=%s&SrcOrigin=%s",
           XR_PRODUCT_SITE_ROOT, campaign, campaign);
}

int ShowFilterHelp(LPCSTR name, BOOL transform) {
  if (name == nullptr) name = "";
  for (const HelpAlias& alias : kHelpAliases)
    if (strcmp(name, alias.displayName) == 0) name = alias.helpName;

  // Online first; the registry is not read when that works.
  if (strlen(name) > (size_t)kHelpTextMax) return kHelpNameTooLong;
  char online[kHelpTextMax], address[kHelpTextMax];
  if (OnlineHelpPageName(name, transform, online, kHelpTextMax) &&
      Join(address, kHelpTextMax, XR_ONLINE_HELP_ROOT XR_ONLINE_HELP_VERSION,
           transform ? "/multimedia/transforms/" : "/multimedia/filters/", online, ".html") &&
      strlen(address) >= 4 && OpenDocument(address))
    return kHelpShown;
  return ShowLocalHelp(name, transform);
}

HWND CallHtmlHelp(HWND caller, LPCSTR file, UINT command, DWORD_PTR data) {
  if (g_hHtmlHelp == nullptr && !g_bHtmlHelpFailed) {
    char path[kHelpTextMax];
    if (RegisteredHtmlHelpControl(path, sizeof path)) g_hHtmlHelp = LoadLibraryExA(path, nullptr, 0);
    if (g_hHtmlHelp == nullptr) g_hHtmlHelp = LoadLibraryExA("hhctrl.ocx", nullptr, 0);
    if (g_hHtmlHelp == nullptr) g_bHtmlHelpFailed = TRUE;
  }
  if (g_hHtmlHelp == nullptr) return nullptr;
  if (g_pHtmlHelp == nullptr) g_pHtmlHelp = (HtmlHelpEntry)(void*)GetProcAddress(g_hHtmlHelp, MAKEINTRESOURCEA(14));
  if (g_pHtmlHelp == nullptr) return nullptr;
  return g_pHtmlHelp(caller, file, command, data);
}

void ForgetHtmlHelpControlForTesting() {
  if (g_hHtmlHelp != nullptr) FreeLibrary(g_hHtmlHelp);
  g_hHtmlHelp = nullptr;
  g_pHtmlHelp = nullptr;
  g_bHtmlHelpFailed = FALSE;
}

}  // namespace XRCommon
