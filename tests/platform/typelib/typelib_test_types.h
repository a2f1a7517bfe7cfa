// The test type library's identifiers and interfaces (typelib_test.idl), an object that
// implements them, and helpers of the type library tests.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>

#include "../server/test_server.h"

// {6B1E5C2A-0D43-4E8F-9A27-3C5D7E9F1B02}
const GUID LIBID_LvpTypelibTestLib = {0x6B1E5C2A, 0x0D43, 0x4E8F, {0x9A, 0x27, 0x3C, 0x5D, 0x7E, 0x9F, 0x1B, 0x02}};
const GUID IID_ICounter = {0x6B1E5C2A, 0x0D43, 0x4E8F, {0x9A, 0x27, 0x3C, 0x5D, 0x7E, 0x9F, 0x1B, 0x03}};
const GUID IID_IEmpty = {0x6B1E5C2A, 0x0D43, 0x4E8F, {0x9A, 0x27, 0x3C, 0x5D, 0x7E, 0x9F, 0x1B, 0x04}};
const GUID CLSID_Counter = {0x6B1E5C2A, 0x0D43, 0x4E8F, {0x9A, 0x27, 0x3C, 0x5D, 0x7E, 0x9F, 0x1B, 0x05}};
const GUID IID_ICounter2 = {0x6B1E5C2A, 0x0D43, 0x4E8F, {0x9A, 0x27, 0x3C, 0x5D, 0x7E, 0x9F, 0x1B, 0x06}};
// {00020430-0000-0000-C000-000000000046}: the standard OLE library.
const GUID LIBID_StandardOle = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The slots after IDispatch's, in the library's order. COM interfaces have no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
DECLARE_INTERFACE_(ICounter, IDispatch) {
  STDMETHOD(Add)(THIS_ LONG a, LONG b, LONG * sum) PURE;
  STDMETHOD(get_Enabled)(THIS_ VARIANT_BOOL * value) PURE;
  STDMETHOD(put_Enabled)(THIS_ VARIANT_BOOL value) PURE;
  STDMETHOD(get_Title)(THIS_ BSTR * value) PURE;
  STDMETHOD(put_Title)(THIS_ BSTR value) PURE;
  STDMETHOD(Greet)(THIS_ BSTR name, BSTR * text) PURE;
  STDMETHOD(Fill)(THIS_ BYTE * buffer, LONG * size) PURE;
  STDMETHOD(Query)(THIS_ BSTR * text, VARIANT_BOOL * flag) PURE;
  STDMETHOD(Reset)(THIS) PURE;
  STDMETHOD(Fail)(THIS_ LONG code) PURE;
  STDMETHOD(Echo)(THIS_ VARIANT * value, VARIANT * copy) PURE;
  STDMETHOD(Pick)(THIS_ VARIANT * choice, LONG * kind) PURE;
};

DECLARE_INTERFACE_(ICounter2, ICounter) {
  STDMETHOD(Twice)(THIS_ LONG x, LONG * y) PURE;
};

#pragma GCC diagnostic pop

inline std::string Narrow(const OLECHAR* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) out += text[i] < 0x80 ? (char)text[i] : '?';
  return out;
}
inline std::string Narrow(BSTR text) { return text == nullptr ? "(null)" : Narrow(text, SysStringLen(text)); }

// ASCII text as OLE text.
inline std::basic_string<OLECHAR> Ole(const std::string& text) {
  std::basic_string<OLECHAR> out;
  for (char c : text) out += (OLECHAR)(unsigned char)c;
  return out;
}

inline std::string TypelibFilePath() { return ProgramFolder() + "lvp_typelib_test.tlb"; }
inline std::string TypelibModulePath() { return ProgramFolder() + LVP_TEST_TYPELIB_MODULE; }

// A counter that implements both test interfaces and keeps what its methods were given.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CCounter final : public ICounter2 {
 public:
  ~CCounter() { SysFreeString(m_title); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ICounter || riid == IID_ICounter2) {
      *ppv = static_cast<ICounter2*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
  // The tests call the type information directly.
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  STDMETHODIMP Add(LONG a, LONG b, LONG* sum) override {
    m_called = "Add";
    *sum = a + b;
    return S_OK;
  }
  STDMETHODIMP get_Enabled(VARIANT_BOOL* value) override {
    m_called = "get_Enabled";
    *value = m_enabled;
    return S_OK;
  }
  STDMETHODIMP put_Enabled(VARIANT_BOOL value) override {
    m_called = "put_Enabled";
    m_enabled = value;
    return S_OK;
  }
  STDMETHODIMP get_Title(BSTR* value) override {
    m_called = "get_Title";
    *value = SysAllocString(m_title);
    return S_OK;
  }
  STDMETHODIMP put_Title(BSTR value) override {
    m_called = "put_Title";
    SysFreeString(m_title);
    m_title = SysAllocString(value);
    return S_OK;
  }
  STDMETHODIMP Greet(BSTR name, BSTR* text) override {
    m_called = "Greet";
    const std::basic_string<OLECHAR> greeting = Ole("Hello, ") + std::basic_string<OLECHAR>(name, SysStringLen(name));
    *text = SysAllocStringLen(greeting.c_str(), (UINT)greeting.size());
    return S_OK;
  }
  STDMETHODIMP Fill(BYTE* buffer, LONG* size) override {
    m_called = "Fill";
    *size = buffer[0] + 100;
    return S_OK;
  }
  STDMETHODIMP Query(BSTR* text, VARIANT_BOOL* flag) override {
    m_called = "Query";
    *text = SysAllocString(Ole("query").c_str());
    *flag = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    m_called = "Reset";
    ++m_resets;
    return S_OK;
  }
  STDMETHODIMP Fail(LONG code) override {
    m_called = "Fail";
    return (HRESULT)code;
  }
  STDMETHODIMP Echo(VARIANT* value, VARIANT* copy) override {
    m_called = "Echo";
    return VariantCopy(copy, value);
  }
  // The type of the choice; -1 without one.
  STDMETHODIMP Pick(VARIANT* choice, LONG* kind) override {
    m_called = "Pick";
    *kind = choice->vt == VT_ERROR && choice->scode == DISP_E_PARAMNOTFOUND ? -1 : choice->vt;
    return S_OK;
  }
  STDMETHODIMP Twice(LONG x, LONG* y) override {
    m_called = "Twice";
    *y = 2 * x;
    return S_OK;
  }

  ULONG m_refs = 1;
  std::string m_called;
  VARIANT_BOOL m_enabled = VARIANT_FALSE;
  BSTR m_title = nullptr;
  int m_resets = 0;
};
#pragma GCC diagnostic pop
