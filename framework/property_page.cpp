// CBasePropertyPage (see property_page.h).
#include "framework/property_page.h"

#include "framework/module_state.h"

namespace {

// A page's title as a new task-allocator string: wide from the resource where the system loads
// strings wide, converted from the ANSI resource text elsewhere.
LPOLESTR LoadTitle(int id) {
  WCHAR wide[MAX_PATH] = {0};
  if (g_amPlatform == VER_PLATFORM_WIN32_NT) {
    LoadStringW(g_hInst, (UINT)id, wide, MAX_PATH);
  } else {
    char narrow[MAX_PATH] = {0};
    LoadStringA(g_hInst, (UINT)id, narrow, MAX_PATH);
    MultiByteToWideChar(CP_ACP, 0, narrow, -1, wide, MAX_PATH);
  }
  int length = WideLength(wide);
  LPOLESTR title = (LPOLESTR)CoTaskMemAlloc(((size_t)length + 1) * sizeof(WCHAR));
  if (title != nullptr) WideCopyTruncated(title, length + 1, wide);
  return title;
}

}  // namespace

CBasePropertyPage::CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId)
    : CUnknown(pName, pUnk), m_TitleId(TitleId), m_DialogId(DialogId) {}

CBasePropertyPage::~CBasePropertyPage() {
  if (m_hwnd != nullptr) DestroyWindow(m_hwnd);
  if (m_pPageSite != nullptr) m_pPageSite->Release();
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePropertyPage::NonDelegatingRelease() {
  LONG count = --m_cRef;
  if (count != 0) return (ULONG)(count > 0 ? count : 0);
  // Held alive while the site and the object are let go, which may call back into the page.
  ++m_cRef;
  SetPageSite(nullptr);
  SetObjects(0, nullptr);
  delete this;
  return 0;
}

STDMETHODIMP CBasePropertyPage::SetPageSite(LPPROPERTYPAGESITE pPageSite) {
  if (pPageSite != nullptr) {
    if (m_pPageSite != nullptr) return E_UNEXPECTED;
    m_pPageSite = pPageSite;
    m_pPageSite->AddRef();
    return S_OK;
  }
  if (m_pPageSite == nullptr) return E_UNEXPECTED;
  m_pPageSite->Release();
  m_pPageSite = nullptr;
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND hwndParent, LPCRECT prect, BOOL fModal) {
  (void)fModal;
  CheckPointer(prect, E_POINTER);
  // A page shows an object: it must have one, and only one dialog at a time.
  if (!m_bObjectSet || m_hwnd != nullptr) return E_UNEXPECTED;
  HWND hwnd = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), hwndParent, DialogProc, (LPARAM)this);
  if (hwnd == nullptr) return E_OUTOFMEMORY;
  m_hwnd = hwnd;
  OnActivate();
  Move(prect);
  return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
  if (m_hwnd == nullptr) return E_UNEXPECTED;
  OnDeactivate();
  // The control-parent style comes off before the dialog goes (the rule that keeps it on is
  // off while m_hwnd is null).
  HWND hwnd = m_hwnd;
  m_hwnd = nullptr;
  SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) & ~WS_EX_CONTROLPARENT);
  DestroyWindow(hwnd);
  m_Dlg = nullptr;
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(LPPROPPAGEINFO pPageInfo) {
  CheckPointer(pPageInfo, E_POINTER);
  LPOLESTR title = LoadTitle(m_TitleId);
  if (title == nullptr) return E_OUTOFMEMORY;
  pPageInfo->cb = sizeof(PROPPAGEINFO);
  pPageInfo->pszTitle = title;
  pPageInfo->pszDocString = nullptr;
  pPageInfo->pszHelpFile = nullptr;
  pPageInfo->dwHelpContext = 0;
  pPageInfo->size.cx = 340;
  pPageInfo->size.cy = 150;
  GetDialogSize(m_DialogId, DialogProc, 0, &pPageInfo->size);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) {
  if (cObjects == 1) {
    if (ppUnk == nullptr || *ppUnk == nullptr) return E_POINTER;
    m_bObjectSet = TRUE;
    return OnConnect(*ppUnk);
  }
  if (cObjects == 0) {
    m_bObjectSet = FALSE;
    return OnDisconnect();
  }
  // A page shows one object.
  return E_UNEXPECTED;
}

STDMETHODIMP CBasePropertyPage::Show(UINT nCmdShow) {
  if (m_hwnd == nullptr) return E_UNEXPECTED;
  if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_HIDE) return E_INVALIDARG;
  ShowWindow(m_hwnd, (int)nCmdShow);
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT prect) {
  CheckPointer(prect, E_POINTER);
  if (m_hwnd == nullptr) return E_UNEXPECTED;
  MoveWindow(m_hwnd, prect->left, prect->top, prect->right - prect->left, prect->bottom - prect->top, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Apply() {
  if (!m_bObjectSet || m_pPageSite == nullptr) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;
  m_bDirty = FALSE;
  HRESULT hr = OnApplyChanges();
  if (FAILED(hr)) m_bDirty = TRUE;
  return hr;
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return (INT_PTR)DefWindowProcW(hwnd, uMsg, wParam, lParam);
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CBasePropertyPage* page;
  if (uMsg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    page = reinterpret_cast<CBasePropertyPage*>(lParam);
    if (page == nullptr) return TRUE;
    page->m_Dlg = hwnd;
  }
  page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (page == nullptr) return FALSE;
  // The property frame clears the control-parent style of its pages, which would leave the tab
  // key stuck in the frame: an active page keeps it.
  if (uMsg == WM_STYLECHANGING && wParam == (WPARAM)GWL_EXSTYLE && page->m_hwnd != nullptr) {
    reinterpret_cast<LPSTYLESTRUCT>(lParam)->styleNew |= WS_EX_CONTROLPARENT;
    return 0;
  }
  return page->OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

BOOL CBasePropertyPage::GetDialogSize(int iResourceID, DLGPROC pDlgProc, LPARAM lParam, SIZE* pResult) {
  HWND hwnd = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(iResourceID), GetDesktopWindow(), pDlgProc, lParam);
  if (hwnd == nullptr) return FALSE;
  RECT rc;
  GetWindowRect(hwnd, &rc);
  pResult->cx = rc.right - rc.left;
  pResult->cy = rc.bottom - rc.top;
  DestroyWindow(hwnd);
  return TRUE;
}
