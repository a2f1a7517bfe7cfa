// The About property page of the family's filters: the filter's name, a notice, a link to the
// product web site, and the filter's help on F1 anywhere in the property sheet.
#pragma once
#include <windows.h>
#include <strmif.h>

#include "framework/property_page.h"

LVP_BEGIN_COM_CLASSES

class CAboutProperties : public CBasePropertyPage {
 public:
  // The creation function of the class factory's template row: the object or null, with
  // E_OUTOFMEMORY in *phr when it cannot be allocated.
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  // The same for the page of a filter the module knows: its help is that filter's until the page
  // is connected (a property frame asks for the page's help file before it gives the objects).
  static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr, LPCWSTR pszFilterName);

  // pszFilterName: the display name of the filter whose page this is, or null for the family's
  // default name.
  CAboutProperties(LPUNKNOWN pUnk, HRESULT* phr, LPCWSTR pszFilterName = nullptr);

  STDMETHODIMP GetPageInfo(LPPROPPAGEINFO pPageInfo) override;
  STDMETHODIMP Help(LPCOLESTR pszHelpDir) override;

  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  INT_PTR OnSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam);

  IBaseFilter* m_pFilter = nullptr;  // only while connecting
  BOOL m_bLinkHover = FALSE;
  HCURSOR m_hSavedCursor = nullptr;
  BOOL m_bLinkPressed = FALSE;
  char m_szCaption[MAX_PATH] = {0};
  char m_szHelpName[MAX_PATH] = {0};
  char m_szLinkAddress[MAX_PATH] = {0};
};

LVP_END_COM_CLASSES

namespace XRCommon {

// The display name of a filter, in ANSI text (at most outSize - 1 characters): its own
// (IXMAVBase), else its class's registered name, else its name in the graph. S_FALSE with the
// family's default name when none of them is there.
HRESULT GetFilterDisplayName(IBaseFilter* pFilter, LPSTR out, int outSize);

// The frame-wide help hook: F1 anywhere in the property sheet frame opens the help of name.
// One hook per frame, whichever page of the family installs it; the first to remove it does.
HRESULT InstallHelpHook(HWND frame, LPCSTR name, HWND page, BOOL transform);
void RemoveHelpHook(HWND frame);

}  // namespace XRCommon
