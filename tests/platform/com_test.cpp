// COM core: GUID text in both directions, random GUIDs and the task allocator.
#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr int kGuidChars = 39;  // 38 characters and the terminator

const GUID kSample = {0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
const char kSampleText[] = "{01234567-89AB-CDEF-FEDC-BA9876543210}";

std::basic_string<WCHAR> Wide(const char* text) {
  std::basic_string<WCHAR> wide;
  for (const char* p = text; *p != 0; ++p) wide += (WCHAR)*p;
  return wide;
}

std::string Narrow(const WCHAR* text) {
  std::string narrow;
  for (const WCHAR* p = text; *p != 0; ++p) narrow += (char)*p;
  return narrow;
}

TEST(GuidTextTest, StringFromGuid2WritesRegistryForm) {
  WCHAR text[kGuidChars + 1];
  text[kGuidChars] = 0x5A;
  EXPECT_EQ(StringFromGUID2(kSample, text, kGuidChars), kGuidChars);
  EXPECT_EQ(Narrow(text), kSampleText);
  EXPECT_EQ(text[kGuidChars], 0x5A);

  WCHAR small[kGuidChars];
  small[0] = 0x5A;
  EXPECT_EQ(StringFromGUID2(kSample, small, kGuidChars - 1), 0);
  EXPECT_EQ(small[0], 0x5A) << "a too small buffer is left alone";
}

TEST(GuidTextTest, RoundTripsThroughClsidFromString) {
  const GUID guids[] = {GUID_NULL, IID_IUnknown, IID_IClassFactory, kSample,
                        {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};
  for (const GUID& guid : guids) {
    WCHAR text[kGuidChars];
    ASSERT_EQ(StringFromGUID2(guid, text, kGuidChars), kGuidChars);
    SCOPED_TRACE(Narrow(text));
    CLSID clsid = kSample;
    EXPECT_EQ(CLSIDFromString(text, &clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, guid));
    IID iid = kSample;
    EXPECT_EQ(IIDFromString(text, &iid), S_OK);
    EXPECT_TRUE(IsEqualGUID(iid, guid));
  }
}

TEST(GuidTextTest, ParsesLowerCaseDigits) {
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(CLSIDFromString(Wide("{01234567-89ab-cdef-fedc-ba9876543210}").c_str(), &clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, kSample));
}

TEST(GuidTextTest, RejectsMalformedText) {
  const char* malformed[] = {
      "{01234567-89AB-CDEF-FEDC-BA987654321}",    // one digit short
      "{01234567-89AB-CDEF-FEDC-BA987654321G}",   // not a hex digit
      "{01234567-89AB-CDEF-FEDCBA-9876543210}",   // hyphen misplaced
      "{01234567+89AB-CDEF-FEDC-BA9876543210}",   // not a hyphen
      "[01234567-89AB-CDEF-FEDC-BA9876543210]",   // not braces
      "{01234567-89AB-CDEF-FEDC-BA9876543210",    // no closing brace
  };
  for (const char* text : malformed) {
    SCOPED_TRACE(text);
    IID iid = kSample;
    const HRESULT hr = IIDFromString(Wide(text).c_str(), &iid);
#ifndef _WIN32
    EXPECT_EQ(hr, E_INVALIDARG);  // the documented code; Wine gives CO_E_IIDSTRING for some texts
#else
    EXPECT_TRUE(FAILED(hr));
#endif
    // CLSIDFromString would take a text without the opening brace for a program identifier.
    if (text[0] != '{') continue;
    CLSID clsid = kSample;
    EXPECT_EQ(CLSIDFromString(Wide(text).c_str(), &clsid), CO_E_CLASSSTRING);
  }
}

TEST(GuidTextTest, StringFromClsidAllocatesTheText) {
  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(kSample, &text), S_OK);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Narrow(text), kSampleText);
  CoTaskMemFree(text);
}

TEST(CoCreateGuidTest, MakesDistinctVersion4Guids) {
  GUID a, b;
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_FALSE(IsEqualGUID(a, b));
  for (const GUID& g : {a, b}) {
    EXPECT_EQ(g.Data3 >> 12, 4) << "version 4";
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80) << "RFC 4122 variant";
  }
}

TEST(TaskAllocatorTest, ReallocKeepsContentsAndZeroFrees) {
  BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(16));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) p[i] = (BYTE)i;
  p = static_cast<BYTE*>(CoTaskMemRealloc(p, 4096));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], i);
  EXPECT_EQ(CoTaskMemRealloc(p, 0), nullptr);  // p is freed

  void* fresh = CoTaskMemRealloc(nullptr, 8);  // a null block is a new allocation
  EXPECT_NE(fresh, nullptr);
  CoTaskMemFree(fresh);
  CoTaskMemFree(nullptr);
}

TEST(TaskAllocatorTest, CoGetMallocHandsOutTheSameAllocator) {
  IMalloc* pMalloc = nullptr;
  EXPECT_EQ(CoGetMalloc(0, &pMalloc), E_INVALIDARG);
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &pMalloc), S_OK);
  ASSERT_NE(pMalloc, nullptr);

  void* block = pMalloc->Alloc(100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(pMalloc->GetSize(block), (SIZE_T)100);
  CoTaskMemFree(block);  // the same allocator frees it

  IUnknown* pUnknown = nullptr;
  ASSERT_EQ(pMalloc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnknown)), S_OK);
  EXPECT_EQ(static_cast<IUnknown*>(pMalloc), pUnknown);
  pUnknown->Release();
  void* none = &pUnknown;
  EXPECT_EQ(pMalloc->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
#ifndef _WIN32
  // A refused query clears the out-pointer, as documented; Wine's task allocator leaves it.
  EXPECT_EQ(none, nullptr);
#endif
  pMalloc->Release();
}

}  // namespace
