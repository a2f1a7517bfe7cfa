// The factory-template scheme of an in-process server: a table of creatable classes, a class
// factory per DllGetClassObject call, and the counts that decide whether the module may unload.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <strmif.h>

#include <atomic>

#include "framework/com_base.h"

// Filter registration data as the base classes describe a filter.
typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;
typedef struct _AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const WCHAR* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
} AMOVIESETUP_FILTER, *PAMOVIESETUP_FILTER, *LPAMOVIESETUP_FILTER;

// Creates an object: returns it (or null) and may set *phr; the object is not AddRef'd.
typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

class CFactoryTemplate {
 public:
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
  CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

LVP_BEGIN_COM_CLASSES

class CClassFactory : public IClassFactory, public CBaseObject {
 public:
  explicit CClassFactory(const CFactoryTemplate* pTemplate);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
  STDMETHODIMP LockServer(BOOL fLock) override;

  static BOOL IsLocked() { return m_cLocked.load() > 0; }

  // DllGetClassObject over a template table: E_NOINTERFACE for an interface other than
  // IUnknown/IClassFactory (tested first), CLASS_E_CLASSNOTAVAILABLE for a class not in the
  // table, E_OUTOFMEMORY; otherwise a new factory with one reference.
  static HRESULT GetClassObject(const CFactoryTemplate* pTemplates, int cTemplates, REFCLSID rclsid, REFIID riid,
                                void** ppv);
  // DllCanUnloadNow's test: S_OK when no server lock is held and no base-class object lives.
  static HRESULT CanUnloadNow();

 private:
  const CFactoryTemplate* const m_pTemplate;
  std::atomic<LONG> m_cRef{0};
  static std::atomic<LONG> m_cLocked;
};

LVP_END_COM_CLASSES
