// CAboutProperties, the filter display name and the frame's help hook (see about_page.h).
#include "about/about_page.h"

#include <shellapi.h>

#include <cstring>
#include <new>

#include "about/about_resource.h"
#include "about/about_texts.h"
#include "about/help.h"
#include "framework/product_interfaces.h"

namespace XRCommon {

namespace {

const char kCantFindHelp[] = "Can't find help file.";
// Begins every help hook block of the family's pages, in whichever module they live.
const DWORD kHelpHookMarker = 0x4F535452;  // "OSTR"

struct HelpHookBlock {
  DWORD marker;
  char helpName[MAX_PATH];
  HWND page;
  WNDPROC previousProc;
  LONG_PTR previousUserData;
  BOOL transform;
};

HelpHookBlock* HookBlockOf(HWND frame) {
  HelpHookBlock* block = reinterpret_cast<HelpHookBlock*>(GetWindowLongPtrA(frame, GWLP_USERDATA));
  return (block != nullptr && block->marker == kHelpHookMarker) ? block : nullptr;
}

void CopyName(LPSTR out, int outSize, LPCSTR name) {
  size_t n = strnlen(name, (size_t)outSize - 1);
  memcpy(out, name, n);
  out[n] = 0;
}

// UTF-16 to ANSI into out; FALSE for an empty or unconvertible text.
BOOL Narrow(LPCWSTR text, LPSTR out, int outSize) {
  if (text == nullptr || text[0] == 0) return FALSE;
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, out, outSize, nullptr, nullptr) > 0) return TRUE;
  // Longer than the buffer: what fits, terminated.
  out[outSize - 1] = 0;
  return out[0] != 0;
}

LRESULT CALLBACK HelpHookProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  HelpHookBlock* block = HookBlockOf(hwnd);
  if (block == nullptr) return DefWindowProcA(hwnd, uMsg, wParam, lParam);
  if (uMsg == WM_HELP) {
    if (ShowFilterHelp(block->helpName, block->transform) < 0)
      MessageBoxA(nullptr, kCantFindHelp, block->helpName, MB_OK);
    return 1;
  }
  return CallWindowProcA(block->previousProc, hwnd, uMsg, wParam, lParam);
}

}  // namespace

HRESULT GetFilterDisplayName(IBaseFilter* pFilter, LPSTR out, int outSize) {
  if (out == nullptr || outSize <= 0) return E_POINTER;
  CopyName(out, outSize, XR_DEFAULT_COMPONENT_NAME);
  if (pFilter == nullptr) return S_FALSE;

  IXMAVBase* pBase = nullptr;
  if (SUCCEEDED(pFilter->QueryInterface(IID_IXMAVBase, (void**)&pBase)) && pBase != nullptr) {
    BSTR name = nullptr;
    HRESULT hr = pBase->GetDisplayName(&name);
    pBase->Release();
    BOOL got = SUCCEEDED(hr) && Narrow(name, out, outSize);
    SysFreeString(name);
    if (got) return S_OK;
    CopyName(out, outSize, XR_DEFAULT_COMPONENT_NAME);
  }

  CLSID clsid;
  if (SUCCEEDED(pFilter->GetClassID(&clsid))) {
    WCHAR key[64] = {'C', 'L', 'S', 'I', 'D', '\\'};
    if (StringFromGUID2(clsid, key + 6, 40) > 0) {
      HKEY hkey;
      if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &hkey) == ERROR_SUCCESS) {
        WCHAR value[MAX_PATH + 1] = {0};
        DWORD type = 0, bytes = MAX_PATH * sizeof(WCHAR);
        LONG status = RegQueryValueExW(hkey, nullptr, nullptr, &type, (LPBYTE)value, &bytes);
        RegCloseKey(hkey);
        if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && Narrow(value, out, outSize))
          return S_OK;
        CopyName(out, outSize, XR_DEFAULT_COMPONENT_NAME);
      }
    }
  }

  FILTER_INFO info;
  if (FAILED(pFilter->QueryFilterInfo(&info))) return S_FALSE;
  if (info.pGraph != nullptr) info.pGraph->Release();
  info.achName[MAX_FILTER_NAME - 1] = 0;
  if (Narrow(info.achName, out, outSize)) return S_OK;
  CopyName(out, outSize, XR_DEFAULT_COMPONENT_NAME);
  return S_FALSE;
}

HRESULT InstallHelpHook(HWND frame, LPCSTR name, HWND page, BOOL transform) {
  if (frame == nullptr) return E_INVALIDARG;
  if (HookBlockOf(frame) != nullptr) return S_OK;
  HelpHookBlock* block = new (std::nothrow) HelpHookBlock;
  if (block == nullptr) return E_OUTOFMEMORY;
  block->marker = kHelpHookMarker;
  CopyName(block->helpName, MAX_PATH, name ? name : "");
  block->page = page;
  block->transform = transform;
  block->previousUserData = SetWindowLongPtrA(frame, GWLP_USERDATA, (LONG_PTR)block);
  block->previousProc = (WNDPROC)SetWindowLongPtrA(frame, GWLP_WNDPROC, (LONG_PTR)HelpHookProc);
  return S_OK;
}

void RemoveHelpHook(HWND frame) {
  if (frame == nullptr) return;
  HelpHookBlock* block = HookBlockOf(frame);
  if (block == nullptr) return;
  SetWindowLongPtrA(frame, GWLP_WNDPROC, (LONG_PTR)block->previousProc);
  SetWindowLongPtrA(frame, GWLP_USERDATA, block->previousUserData);
  delete block;
}

}  // namespace XRCommon

using namespace XRCommon;

CUnknown* CALLBACK CAboutProperties::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  return CreateInstance(pUnk, phr, nullptr);
}

CUnknown* CAboutProperties::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr, LPCWSTR pszFilterName) {
  CUnknown* page = new (std::nothrow) CAboutProperties(pUnk, phr, pszFilterName);
  if (page == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
  return page;
}

CAboutProperties::CAboutProperties(LPUNKNOWN pUnk, HRESULT* phr, LPCWSTR pszFilterName)
    : CBasePropertyPage("About", pUnk, IDD_ABOUT_PAGE, IDS_ABOUT_TITLE) {
  (void)phr;
  // The help name is known before any connection, so that no caller ever gets an empty page name.
  if (!Narrow(pszFilterName, m_szHelpName, MAX_PATH)) CopyName(m_szHelpName, MAX_PATH, XR_DEFAULT_COMPONENT_NAME);
}

STDMETHODIMP CAboutProperties::GetPageInfo(LPPROPPAGEINFO pPageInfo) {
  HRESULT hr = CBasePropertyPage::GetPageInfo(pPageInfo);
  if (FAILED(hr)) return hr;
  char local[MAX_PATH] = {0};
  LocalHelpPageName(m_szHelpName, FALSE, local, MAX_PATH - 4);
  strcat(local, ".htm");
  LPOLESTR helpFile = (LPOLESTR)CoTaskMemAlloc(MAX_PATH * sizeof(WCHAR));
  if (helpFile == nullptr) {
    CoTaskMemFree(pPageInfo->pszTitle);
    pPageInfo->pszTitle = nullptr;
    return E_OUTOFMEMORY;
  }
  if (MultiByteToWideChar(CP_ACP, 0, local, -1, helpFile, MAX_PATH) == 0) helpFile[0] = 0;
  pPageInfo->pszHelpFile = helpFile;
  pPageInfo->dwHelpContext = 0;
  return S_OK;
}

STDMETHODIMP CAboutProperties::Help(LPCOLESTR pszHelpDir) {
  (void)pszHelpDir;
  ShowFilterHelp(m_szHelpName, FALSE);
  return S_OK;
}

HRESULT CAboutProperties::OnConnect(IUnknown* pUnknown) {
  HRESULT hr = S_OK;
  CopyName(m_szHelpName, MAX_PATH, XR_DEFAULT_COMPONENT_NAME);
  if (pUnknown != nullptr && SUCCEEDED(pUnknown->QueryInterface(IID_IBaseFilter, (void**)&m_pFilter)) &&
      m_pFilter != nullptr) {
    hr = GetFilterDisplayName(m_pFilter, m_szHelpName, MAX_PATH);
  }
  CopyName(m_szCaption, MAX_PATH, m_szHelpName);
  BuildLinkAddress(m_szHelpName, m_szLinkAddress, MAX_PATH);
  if (m_pFilter != nullptr) {
    m_pFilter->Release();
    m_pFilter = nullptr;
  }
  return FAILED(hr) ? hr : S_OK;
}

// The property sheet frame is the page's top-level window: the property frame may put a dialog
// of its own between the two.
static HWND SheetFrame(HWND page) { return GetAncestor(page, GA_ROOT); }

HRESULT CAboutProperties::OnActivate() {
  m_bLinkHover = FALSE;
  m_bLinkPressed = FALSE;
  HRESULT hr = InstallHelpHook(SheetFrame(m_hwnd), m_szHelpName, m_hwnd, FALSE);
  SetDlgItemTextA(m_hwnd, IDC_ABOUT_NOTICE, XR_ABOUT_NOTICE_LINE);
  return hr;
}

HRESULT CAboutProperties::OnDeactivate() {
  RemoveHelpHook(SheetFrame(m_hwnd));
  return S_OK;
}

INT_PTR CAboutProperties::OnSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // wParam is the window the cursor is in; the high word of lParam the mouse message.
  HWND link = GetDlgItem(hwnd, IDC_ABOUT_LINK);
  UINT mouse = HIWORD(lParam);
  if (link != nullptr && (HWND)wParam == link) {
    if (!m_bLinkHover) {
      // With no class cursor the link's own default handling leaves the hand in place.
      SetClassLongPtrA(link, GCLP_HCURSOR, 0);
      m_hSavedCursor = SetCursor(LoadCursorA(nullptr, IDC_HAND));
      m_bLinkHover = TRUE;
    }
    if (mouse == WM_LBUTTONDOWN) {
      m_bLinkPressed = TRUE;
    } else if (mouse == WM_LBUTTONUP && m_bLinkPressed) {
      m_bLinkPressed = FALSE;
      ShellExecuteA(nullptr, "open", m_szLinkAddress, "", "", SW_SHOW);
    }
  } else {
    if (m_bLinkHover) {
      SetCursor(m_hSavedCursor);
      m_bLinkHover = FALSE;
    }
    if (mouse == WM_LBUTTONUP) m_bLinkPressed = FALSE;
  }
  return 1;
}

INT_PTR CAboutProperties::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_SHOWWINDOW:
      SetDlgItemTextA(hwnd, IDC_ABOUT_NAME, m_szCaption);
      return 0;
    case WM_SETCURSOR:
      return OnSetCursor(hwnd, wParam, lParam);
    case WM_HELP:
      if (ShowFilterHelp(m_szHelpName, FALSE) < 0) MessageBoxA(nullptr, kCantFindHelp, m_szHelpName, MB_OK);
      return 1;
    case WM_CTLCOLORSTATIC:
      if ((HWND)lParam == GetDlgItem(hwnd, IDC_ABOUT_LINK)) {
        SetTextColor((HDC)wParam, RGB(0, 0, 230));
        SetBkMode((HDC)wParam, TRANSPARENT);
        return (INT_PTR)GetSysColorBrush(COLOR_BTNFACE);
      }
      break;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}
