// CBasePropertyPage: a property page over a dialog resource of the module. The property frame
// hands it a site, the objects it shows and a parent window; the page creates its dialog as a
// child of that window and passes every message of it to OnReceiveMessage.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>

#include "framework/com_base.h"

LVP_BEGIN_COM_CLASSES

class CBasePropertyPage : public IPropertyPage, public CUnknown {
 public:
  // DialogId names the dialog template, TitleId the string resource of the page's title.
  CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId);
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // The last release lets go of the site and the objects before the page goes.
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // IPropertyPage
  STDMETHODIMP SetPageSite(LPPROPERTYPAGESITE pPageSite) override;
  STDMETHODIMP Activate(HWND hwndParent, LPCRECT prect, BOOL fModal) override;
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(LPPROPPAGEINFO pPageInfo) override;
  STDMETHODIMP SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) override;
  STDMETHODIMP Show(UINT nCmdShow) override;
  STDMETHODIMP Move(LPCRECT prect) override;
  STDMETHODIMP IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(LPMSG) override { return E_NOTIMPL; }

  // What a page adds: the object it shows arrives and leaves, the dialog exists, changes are
  // applied, and the dialog's messages (the default is the default window procedure).
  virtual HRESULT OnConnect(IUnknown*) { return S_OK; }
  virtual HRESULT OnDisconnect() { return S_OK; }
  virtual HRESULT OnActivate() { return S_OK; }
  virtual HRESULT OnDeactivate() { return S_OK; }
  virtual HRESULT OnApplyChanges() { return S_OK; }
  virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

 protected:
  // The dialog procedure of every page; the page is the dialog's DWLP_USER value.
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // The size in pixels of a dialog of the module, made invisibly on the desktop to measure it.
  static BOOL GetDialogSize(int iResourceID, DLGPROC pDlgProc, LPARAM lParam, SIZE* pResult);

  HWND m_hwnd = nullptr;  // the page's dialog while active
  HWND m_Dlg = nullptr;   // the same dialog, known from its first message on
  LPPROPERTYPAGESITE m_pPageSite = nullptr;
  BOOL m_bDirty = FALSE;

 private:
  BOOL m_bObjectSet = FALSE;
  const int m_TitleId;
  const int m_DialogId;
};

LVP_END_COM_CLASSES
