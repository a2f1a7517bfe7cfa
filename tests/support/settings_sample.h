// An object with real settings for the settings library's tests and fuzz targets: a scalar of
// every automation type a setting can have, strings (plain, empty, non-ASCII), a VT_BSTR scalar
// and a binary block. Header only, so that the fuzz targets share it without the test library.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <string>

#include "settings/archive.h"

namespace lvp_test {

// The groups of settings a CSettingsSample moves: backends that cannot hold one leave it out
// (INI files keep no blocks; the stream format has no meaning for a BSTR pointer).
enum SampleFields : unsigned {
  kSampleScalars = 1u << 0,
  kSampleStrings = 1u << 1,
  kSampleBstr = 1u << 2,
  kSampleBlock = 1u << 3,
  kSampleAll = kSampleScalars | kSampleStrings | kSampleBstr | kSampleBlock,
};

// ANSI text (thread code page) of UTF-16 text, as an object would hold it.
inline std::string AnsiOf(const OLECHAR* text) {
  std::string out;
  const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n > 1) {
    out.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
  }
  return out;
}

class CSettingsSample : public XRCommon::IXRSerializable {
 public:
  static constexpr LONG kBlockSize = 100;
  static constexpr LONG kTextSize = 64;

  explicit CSettingsSample(unsigned fields = kSampleAll) : m_fields(fields) { Clear(); }
  virtual ~CSettingsSample() { SysFreeString(m_bstrName); }
  CSettingsSample(const CSettingsSample&) = delete;
  CSettingsSample& operator=(const CSettingsSample&) = delete;

  // Values whose texts survive every backend (doubles of at most 15 significant digits, times
  // to the second, strings without surrounding blanks).
  void Fill() {
    m_cI1 = -100;
    m_bUI1 = 200;
    m_sI2 = -30000;
    m_usUI2 = 60000;
    m_lI4 = -2000000000;
    m_ulUI4 = 4000000000u;
    m_llI8 = -9000000000000000000LL;
    m_ullUI8 = 18000000000000000000ULL;
    m_nInt = -12345;
    m_uUint = 3000000000u;
    m_fR4 = 3.5f;
    m_dR8 = -1234.5678;
    m_bBool = VARIANT_TRUE;
    m_cy.int64 = 123456789;  // 12345.6789
    m_date = 36527.5625;  // 1/2/2000 1:30:00 PM, exact in binary
    SysFreeString(m_bstrName);
    m_bstrName = SysAllocString(OLESTR("Ostrel Video"));
    SetText(m_szText, "Live source 1");
    SetText(m_szEmpty, "");
    SetText(m_szNonAscii, AnsiOf(OLESTR("K\u00e4se \u00e0 20 \u20ac")).c_str());
    for (LONG i = 0; i < kBlockSize; ++i) m_abBlock[i] = static_cast<BYTE>(i * 7 + 3);
  }

  // Changes every value but keeps the strings' lengths, so that the object still serializes to
  // the length Fill gave it (the buffer and registry-value forms size their storage that way).
  void Scramble() {
    m_cI1 = static_cast<CHAR>(m_cI1 + 1);
    m_bUI1 = static_cast<BYTE>(m_bUI1 + 1);
    m_sI2 = static_cast<SHORT>(m_sI2 + 1);
    m_usUI2 = static_cast<USHORT>(m_usUI2 + 1);
    ++m_lI4;
    ++m_ulUI4;
    ++m_llI8;
    ++m_ullUI8;
    ++m_nInt;
    ++m_uUint;
    m_fR4 += 1;
    m_dR8 += 1;
    m_bBool = m_bBool ? VARIANT_FALSE : VARIANT_TRUE;
    ++m_cy.int64;
    m_date += 1;
    SysFreeString(m_bstrName);
    m_bstrName = nullptr;
    for (char* text : {m_szText, m_szEmpty, m_szNonAscii})
      for (char* p = text; *p != 0; ++p)
        if (static_cast<unsigned char>(*p) < 0x80) *p = '?';  // multi-byte characters stay whole
    for (BYTE& b : m_abBlock) b = static_cast<BYTE>(~b);
  }

  void Clear() {
    m_cI1 = 0;
    m_bUI1 = 0;
    m_sI2 = 0;
    m_usUI2 = 0;
    m_lI4 = 0;
    m_ulUI4 = 0;
    m_llI8 = 0;
    m_ullUI8 = 0;
    m_nInt = 0;
    m_uUint = 0;
    m_fR4 = 0;
    m_dR8 = 0;
    m_bBool = VARIANT_FALSE;
    m_cy.int64 = 0;
    m_date = 0;
    SysFreeString(m_bstrName);
    m_bstrName = nullptr;
    std::memset(m_szText, 'x', sizeof(m_szText));
    m_szText[sizeof(m_szText) - 1] = 0;
    std::memset(m_szEmpty, 'x', sizeof(m_szEmpty));
    m_szEmpty[sizeof(m_szEmpty) - 1] = 0;
    std::memset(m_szNonAscii, 'x', sizeof(m_szNonAscii));
    m_szNonAscii[sizeof(m_szNonAscii) - 1] = 0;
    std::memset(m_abBlock, 0, sizeof(m_abBlock));
  }

  // The moved settings of both objects are equal.
  bool SameSettings(const CSettingsSample& o) const {
    if (m_fields & kSampleScalars) {
      if (m_cI1 != o.m_cI1 || m_bUI1 != o.m_bUI1 || m_sI2 != o.m_sI2 || m_usUI2 != o.m_usUI2 || m_lI4 != o.m_lI4 ||
          m_ulUI4 != o.m_ulUI4 || m_llI8 != o.m_llI8 || m_ullUI8 != o.m_ullUI8 || m_nInt != o.m_nInt ||
          m_uUint != o.m_uUint || m_fR4 != o.m_fR4 || m_dR8 != o.m_dR8 || m_bBool != o.m_bBool ||
          m_cy.int64 != o.m_cy.int64 || m_date != o.m_date)
        return false;
    }
    if ((m_fields & kSampleStrings) && (std::strcmp(m_szText, o.m_szText) != 0 || std::strcmp(m_szEmpty, o.m_szEmpty) != 0 ||
                                        std::strcmp(m_szNonAscii, o.m_szNonAscii) != 0))
      return false;
    if ((m_fields & kSampleBstr) && (SysStringLen(m_bstrName) != SysStringLen(o.m_bstrName) ||
                                     std::memcmp(m_bstrName, o.m_bstrName, SysStringByteLen(m_bstrName)) != 0))
      return false;
    if ((m_fields & kSampleBlock) && std::memcmp(m_abBlock, o.m_abBlock, sizeof(m_abBlock)) != 0) return false;
    return true;
  }

  HRESULT Serialize(XRCommon::CXRArchive& ar) override {
    using namespace XRCommon;
    ++m_nCalls;
    struct Item {
      unsigned group;
      void* data;
      LONG size;
      const char* name;
      LONG kind;
      VARTYPE vt;
    };
    const Item items[] = {
        {kSampleScalars, &m_cI1, sizeof(m_cI1), "I1", XR_VALUE_SCALAR, VT_I1},
        {kSampleScalars, &m_bUI1, sizeof(m_bUI1), "UI1", XR_VALUE_SCALAR, VT_UI1},
        {kSampleScalars, &m_sI2, sizeof(m_sI2), "I2", XR_VALUE_SCALAR, VT_I2},
        {kSampleScalars, &m_usUI2, sizeof(m_usUI2), "UI2", XR_VALUE_SCALAR, VT_UI2},
        {kSampleScalars, &m_lI4, sizeof(m_lI4), "I4", XR_VALUE_SCALAR, VT_I4},
        {kSampleScalars, &m_ulUI4, sizeof(m_ulUI4), "UI4", XR_VALUE_SCALAR, VT_UI4},
        {kSampleScalars, &m_llI8, sizeof(m_llI8), "I8", XR_VALUE_SCALAR, VT_I8},
        {kSampleScalars, &m_ullUI8, sizeof(m_ullUI8), "UI8", XR_VALUE_SCALAR, VT_UI8},
        {kSampleScalars, &m_nInt, sizeof(m_nInt), "Int", XR_VALUE_SCALAR, VT_INT},
        {kSampleScalars, &m_uUint, sizeof(m_uUint), "UInt", XR_VALUE_SCALAR, VT_UINT},
        {kSampleScalars, &m_fR4, sizeof(m_fR4), "R4", XR_VALUE_SCALAR, VT_R4},
        {kSampleScalars, &m_dR8, sizeof(m_dR8), "R8", XR_VALUE_SCALAR, VT_R8},
        {kSampleScalars, &m_bBool, sizeof(m_bBool), "Bool", XR_VALUE_SCALAR, VT_BOOL},
        {kSampleScalars, &m_cy, sizeof(m_cy), "Currency", XR_VALUE_SCALAR, VT_CY},
        {kSampleScalars, &m_date, sizeof(m_date), "Date", XR_VALUE_SCALAR, VT_DATE},
        {kSampleBstr, &m_bstrName, sizeof(m_bstrName), "Name", XR_VALUE_SCALAR, VT_BSTR},
        {kSampleStrings, m_szText, sizeof(m_szText), "Text", XR_VALUE_STRING, VT_EMPTY},
        {kSampleStrings, m_szEmpty, sizeof(m_szEmpty), "Empty", XR_VALUE_STRING, VT_EMPTY},
        {kSampleStrings, m_szNonAscii, sizeof(m_szNonAscii), "NonAscii", XR_VALUE_STRING, VT_EMPTY},
        {kSampleBlock, m_abBlock, sizeof(m_abBlock), "Block", XR_VALUE_BINARY, VT_EMPTY},
    };
    for (const Item& item : items) {
      if ((m_fields & item.group) == 0) continue;
      // A BSTR read replaces the pointer with a new string the object then owns.
      BSTR old = item.data == &m_bstrName && ar.IsLoading() ? m_bstrName : nullptr;
      const HRESULT hr = ar.Exchange(item.data, item.size, item.name, item.kind, item.vt);
      if (FAILED(hr)) return hr;
      if (old != nullptr && old != m_bstrName) SysFreeString(old);
    }
    return S_OK;
  }

  static void SetText(char* field, const char* text) { std::strcpy(field, text); }

  unsigned m_fields;
  int m_nCalls = 0;
  CHAR m_cI1;
  BYTE m_bUI1;
  SHORT m_sI2;
  USHORT m_usUI2;
  LONG m_lI4;
  ULONG m_ulUI4;
  LONGLONG m_llI8;
  ULONGLONG m_ullUI8;
  INT m_nInt;
  UINT m_uUint;
  FLOAT m_fR4;
  DOUBLE m_dR8;
  VARIANT_BOOL m_bBool;
  CY m_cy;
  DATE m_date;
  BSTR m_bstrName = nullptr;
  char m_szText[kTextSize];
  char m_szEmpty[8];
  char m_szNonAscii[kTextSize];
  BYTE m_abBlock[kBlockSize];
};

}  // namespace lvp_test
