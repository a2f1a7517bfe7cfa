// COM apartments, object creation and VARIANT lifetime: the behaviour both targets share.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

const CLSID kUnregistered = {0x5C1B4E0A, 0x7D2F, 0x4A63, {0x9E, 0x41, 0x0B, 0x6A, 0x2C, 0x88, 0x13, 0x57}};

TEST(ComApartmentTest, InitialiseCountsAndRefusesTheOtherKind) {
  HRESULT results[4] = {};
  // A thread of its own, so the apartment starts uninitialised whatever ran before.
  std::thread([&] {
    results[0] = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    results[1] = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    results[2] = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CoUninitialize();
    CoUninitialize();
    results[3] = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CoUninitialize();
  }).join();
  EXPECT_EQ(results[0], S_OK);
  EXPECT_EQ(results[1], S_FALSE);
  EXPECT_EQ(results[2], RPC_E_CHANGED_MODE);
  EXPECT_EQ(results[3], S_OK) << "after the last CoUninitialize the thread may choose again";
}

TEST(ComCreationTest, UnknownClassAndUninitialisedThread) {
  HRESULT uninitialised = S_OK, unknown = S_OK;
  void* before = reinterpret_cast<void*>(1);
  void* after = reinterpret_cast<void*>(1);
  std::thread([&] {
    uninitialised = CoCreateInstance(kUnregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &before);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    unknown = CoCreateInstance(kUnregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &after);
    CoUninitialize();
  }).join();
  EXPECT_EQ(uninitialised, CO_E_NOTINITIALIZED);
  EXPECT_EQ(unknown, REGDB_E_CLASSNOTREG);
  EXPECT_EQ(before, nullptr);
  EXPECT_EQ(after, nullptr);
  EXPECT_EQ(CoCreateInstance(kUnregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

TEST(VariantTest, CopyDuplicatesStringsAndClearFreesThem) {
  VARIANT source;
  VariantInit(&source);
  EXPECT_EQ(source.vt, VT_EMPTY);
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocString(OLESTR("abc"));

  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  ASSERT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, source.bstrVal) << "a copy owns its own string";
  EXPECT_EQ(SysStringLen(copy.bstrVal), 3u);
  EXPECT_EQ(copy.bstrVal[2], u'c');

  EXPECT_EQ(VariantCopy(&copy, &copy), S_OK);
  EXPECT_EQ(VariantClear(&source), S_OK);
  EXPECT_EQ(source.vt, VT_EMPTY);
  EXPECT_EQ(copy.bstrVal[0], u'a') << "clearing the source leaves the copy";
  EXPECT_EQ(VariantClear(&copy), S_OK);

  VARIANT scalar;
  VariantInit(&scalar);
  scalar.vt = VT_I4;
  scalar.lVal = -7;
  ASSERT_EQ(VariantCopy(&copy, &scalar), S_OK);
  EXPECT_EQ(copy.vt, VT_I4);
  EXPECT_EQ(copy.lVal, -7);
}

}  // namespace
