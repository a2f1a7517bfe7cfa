// The filter mapper and the system device enumerator: what a registration writes to the registry,
// and a category enumerated as monikers that create the filter and read its values. Under Wine the
// peers are its quartz and devenum.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <strmif.h>
#include <uuids.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/test_server.h"

#ifndef _WIN32
#include "pl_classes.h"
#endif

namespace {

// {3B7C1F48-0D2E-4A95-8E6B-5C1D7F9A2Exx}: categories of the tests' own, one per test, as the
// tests run at once in processes of their own.
CLSID TestCategory(BYTE n) { return {0x3B7C1F48, 0x0D2E, 0x4A95, {0x8E, 0x6B, 0x5C, 0x1D, 0x7F, 0x9A, 0x2E, n}}; }
// {6C1E3A52-94D7-4B1F-8E25-3F0A9D7C4Bxx}: filter classes of the tests, none of them the one the
// in-process server tests register.
CLSID TestFilter(BYTE n) { return {0x6C1E3A52, 0x94D7, 0x4B1F, {0x8E, 0x25, 0x3F, 0x0A, 0x9D, 0x7C, 0x4B, n}}; }
const WCHAR kInstance[] = OLESTR("Lvp test instance");

std::string Text(REFGUID guid) {
  OLECHAR wide[39];
  StringFromGUID2(guid, wide, 39);
  std::string text;
  for (int i = 0; i < 38; ++i) text += (char)wide[i];
  return text;
}

std::string Narrow(const WCHAR* wide) {
  std::string text;
  for (; *wide; ++wide) text += (char)*wide;
  return text;
}

std::string InstanceKey(REFCLSID category, const std::string& instance) {
  return "CLSID\\" + Text(category) + "\\Instance\\" + instance;
}

bool ReadValue(const std::string& key, const char* name, DWORD* type, std::vector<BYTE>* data) {
  HKEY hkey;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  bool ok = RegQueryValueExA(hkey, name, nullptr, type, nullptr, &size) == ERROR_SUCCESS;
  data->assign(size, 0);
  ok = ok && RegQueryValueExA(hkey, name, nullptr, type, data->data(), &size) == ERROR_SUCCESS;
  RegCloseKey(hkey);
  return ok;
}
std::string ReadString(const std::string& key, const char* name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!ReadValue(key, name, &type, &data) || type != REG_SZ || data.empty()) return "<none>";
  return std::string(data.begin(), data.end() - 1);
}

bool KeyExists(const std::string& key) {
  HKEY hkey;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return false;
  RegCloseKey(hkey);
  return true;
}

std::vector<BYTE> Dwords(std::initializer_list<DWORD> values) {
  std::vector<BYTE> out;
  for (DWORD v : values)
    for (int i = 0; i < 4; ++i) out.push_back((BYTE)(v >> (8 * i)));
  return out;
}
void Append(std::vector<BYTE>& out, const GUID& guid) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&guid);
  out.insert(out.end(), p, p + sizeof guid);
}

// Runs body in a multithreaded apartment of a thread of its own, with the mapper.
template <typename F>
void WithMapper(F body) {
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    IFilterMapper2* mapper = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                               reinterpret_cast<void**>(&mapper)),
              S_OK);
    if (mapper != nullptr) {
      body(mapper);
      mapper->Release();
    }
    CoUninitialize();
  }).join();
}

TEST(FilterMapperTest, ACategoryAndAFilterInItAsWindowsStoresThem) {
  const CLSID kTestCategory = TestCategory(1), kFilter = TestFilter(1);
  const std::string category = InstanceKey(CLSID_ActiveMovieCategories, Text(kTestCategory));
  const std::string instance = InstanceKey(kTestCategory, Narrow(kInstance));
  WithMapper([&](IFilterMapper2* mapper) {
    ASSERT_EQ(mapper->CreateCategory(kTestCategory, MERIT_NORMAL, OLESTR("Lvp Test Category")), S_OK);
    EXPECT_EQ(ReadString(category, "FriendlyName"), "Lvp Test Category");
    EXPECT_EQ(ReadString(category, "CLSID"), Text(kTestCategory));
    DWORD type = 0;
    std::vector<BYTE> merit;
    ASSERT_TRUE(ReadValue(category, "Merit", &type, &merit));
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    EXPECT_EQ(merit, Dwords({MERIT_NORMAL}));

    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = MERIT_DO_NOT_USE;
    IMoniker* moniker = nullptr;
    ASSERT_EQ(mapper->RegisterFilter(kFilter, OLESTR("Lvp Test Filter"), &moniker, &kTestCategory, kInstance,
                                     &rf2),
              S_OK);
    ASSERT_NE(moniker, nullptr);
    moniker->Release();
    EXPECT_EQ(ReadString(instance, "FriendlyName"), "Lvp Test Filter");
    EXPECT_EQ(ReadString(instance, "CLSID"), Text(kFilter));
    std::vector<BYTE> filterData;
    ASSERT_TRUE(ReadValue(instance, "FilterData", &type, &filterData));
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    EXPECT_EQ(filterData, Dwords({2, MERIT_DO_NOT_USE, 0, 0})) << "version 2 data, whatever version was given";

    EXPECT_EQ(mapper->UnregisterFilter(&kTestCategory, kInstance, kFilter), S_OK);
    EXPECT_FALSE(KeyExists(instance));
    EXPECT_EQ(mapper->UnregisterFilter(&kTestCategory, kInstance, kFilter),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  });
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + Text(kTestCategory)).c_str()), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, category.c_str()), ERROR_SUCCESS);
}

TEST(FilterMapperTest, PinsOfEitherVersionGiveTheSameFilterData) {
  const CLSID kTestCategory = TestCategory(2), kFilter = TestFilter(2);
  const REGPINTYPES types[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
  WCHAR pinName[] = OLESTR("Output");
  const REGFILTERPINS pins1[] = {{pinName, FALSE, TRUE, FALSE, TRUE, nullptr, nullptr, 2, types}};
  // A version 1 pin becomes a version 2 pin of one instance.
  const REGFILTERPINS2 pins2[] = {{REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_MANY, 1, 2, types, 0, nullptr, nullptr}};
  REGFILTER2 v1 = {}, v2 = {};
  v1.dwVersion = 1;
  v1.dwMerit = MERIT_UNLIKELY;
  v1.cPins = 1;
  v1.rgPins = pins1;
  v2.dwVersion = 2;
  v2.dwMerit = MERIT_UNLIKELY;
  v2.cPins2 = 1;
  v2.rgPins2 = pins2;

  // Header, one pin record, two media type records, then each GUID once.
  std::vector<BYTE> expected = Dwords({2, MERIT_UNLIKELY, 1, 0});
  const DWORD guids = 16 + 24 + 2 * 16;
  const std::vector<BYTE> pin = Dwords({0x3369'7030, REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_MANY, 1, 2, 0, 0});
  expected.insert(expected.end(), pin.begin(), pin.end());
  const std::vector<BYTE> type0 = Dwords({0x3379'7430, 0, guids, guids + 16});
  const std::vector<BYTE> type1 = Dwords({0x3379'7431, 0, guids, guids + 32});
  expected.insert(expected.end(), type0.begin(), type0.end());
  expected.insert(expected.end(), type1.begin(), type1.end());
  Append(expected, MEDIATYPE_Video);
  Append(expected, MEDIASUBTYPE_YUY2);
  Append(expected, MEDIASUBTYPE_RGB24);

  const std::string key = InstanceKey(kTestCategory, Narrow(kInstance));
  WithMapper([&](IFilterMapper2* mapper) {
    for (const REGFILTER2* rf2 : {&v1, &v2}) {
      ASSERT_EQ(mapper->RegisterFilter(kFilter, OLESTR("Lvp Test Filter"), nullptr, &kTestCategory, kInstance,
                                       rf2),
                S_OK);
      DWORD type = 0;
      std::vector<BYTE> filterData;
      ASSERT_TRUE(ReadValue(key, "FilterData", &type, &filterData));
      EXPECT_EQ(filterData, expected) << "version " << rf2->dwVersion;
      EXPECT_EQ(mapper->UnregisterFilter(&kTestCategory, kInstance, kFilter), S_OK);
    }
  });
  RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + Text(kTestCategory)).c_str());
}

TEST(FilterMapperTest, DefaultsAreTheLegacyCategoryAndTheClassAsInstance) {
  const CLSID kFilter = TestFilter(3);
  const std::string key = InstanceKey(CLSID_LegacyAmFilterCategory, Text(kFilter));
  WithMapper([&](IFilterMapper2* mapper) {
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = MERIT_DO_NOT_USE;
    ASSERT_EQ(mapper->RegisterFilter(kFilter, OLESTR("Lvp Default Filter"), nullptr, nullptr, nullptr, &rf2),
              S_OK);
    EXPECT_EQ(ReadString(key, "FriendlyName"), "Lvp Default Filter");
    EXPECT_EQ(mapper->UnregisterFilter(nullptr, nullptr, kFilter), S_OK);
    EXPECT_FALSE(KeyExists(key));
  });
}

TEST(FilterMapperTest, TheOlderMapperWritesTheFilterKey) {
  const CLSID kFilter = TestFilter(4);
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    IFilterMapper* mapper = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                               reinterpret_cast<void**>(&mapper)),
              S_OK);
    ASSERT_EQ(mapper->RegisterFilter(kFilter, OLESTR("Lvp Old Filter"), MERIT_UNLIKELY), S_OK);
    EXPECT_EQ(ReadString("Filter\\" + Text(kFilter), ""), "Lvp Old Filter");
    DWORD type = 0;
    std::vector<BYTE> merit;
    EXPECT_TRUE(ReadValue("CLSID\\" + Text(kFilter), "Merit", &type, &merit));
    EXPECT_EQ(merit, Dwords({MERIT_UNLIKELY}));
    EXPECT_EQ(mapper->UnregisterFilter(kFilter), S_OK);
    EXPECT_FALSE(KeyExists("Filter\\" + Text(kFilter)));
    mapper->Release();
    CoUninitialize();
  }).join();
  RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + Text(kFilter)).c_str());
}

#ifndef _WIN32
// The test hook that stands for a system without the newer mapper takes that class only, and
// only while it is on.
TEST(FilterMapperTest, AHiddenMapperClassIsOneTheSystemLacks) {
  std::thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    const auto create = [](REFCLSID clsid, REFIID iid) {
      IUnknown* unknown = nullptr;
      const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&unknown));
      if (unknown != nullptr) unknown->Release();
      return hr;
    };
    PlSetBuiltinClassHiddenForTesting(CLSID_FilterMapper2, TRUE);
    EXPECT_EQ(create(CLSID_FilterMapper2, IID_IFilterMapper2), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(create(CLSID_FilterMapper, IID_IFilterMapper), S_OK);
    PlSetBuiltinClassHiddenForTesting(CLSID_FilterMapper2, FALSE);
    EXPECT_EQ(create(CLSID_FilterMapper2, IID_IFilterMapper2), S_OK);
    CoUninitialize();
  }).join();
}
#endif

TEST(DeviceEnumeratorTest, MonikersCreateTheFilterAndReadItsValues) {
  const CLSID kTestCategory = TestCategory(5), kFilter = kTestServerOtherClass;
  const std::string server = "CLSID\\" + Text(kFilter) + "\\InprocServer32";
  const std::string path = ProgramFolder() + LVP_TEST_SERVER_FILE;
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, nullptr, 0, REG_SZ, (const BYTE*)path.c_str(), (DWORD)path.size() + 1);
  RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, (const BYTE*)"Both", 5);
  RegCloseKey(key);

  WithMapper([&](IFilterMapper2* mapper) {
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = MERIT_DO_NOT_USE;
    ASSERT_EQ(mapper->RegisterFilter(kFilter, OLESTR("Lvp Enumerated Filter"), nullptr, &kTestCategory,
                                     kInstance, &rf2),
              S_OK);
    ICreateDevEnum* devenum = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                               reinterpret_cast<void**>(&devenum)),
              S_OK);
    IEnumMoniker* monikers = nullptr;
    ASSERT_EQ(devenum->CreateClassEnumerator(kTestCategory, &monikers, 0), S_OK);
    ASSERT_NE(monikers, nullptr);
    IMoniker* moniker = nullptr;
    ULONG fetched = 0;
    ASSERT_EQ(monikers->Next(1, &moniker, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);

    IPropertyBag* bag = nullptr;
    ASSERT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(bag->Read(OLESTR("FriendlyName"), &value, nullptr), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(Narrow(value.bstrVal), "Lvp Enumerated Filter");
    VariantClear(&value);
    ASSERT_EQ(bag->Read(OLESTR("CLSID"), &value, nullptr), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(Narrow(value.bstrVal), Text(kFilter));
    VariantClear(&value);
    EXPECT_TRUE(FAILED(bag->Read(OLESTR("NoSuchValue"), &value, nullptr)));
    bag->Release();

    IPersist* filter = nullptr;
    ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IPersist, reinterpret_cast<void**>(&filter)), S_OK);
    CLSID clsid = {};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(clsid == kFilter) << "the registered class was created";
    filter->Release();
    moniker->Release();
    EXPECT_EQ(monikers->Next(1, &moniker, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    monikers->Release();

    EXPECT_EQ(mapper->UnregisterFilter(&kTestCategory, kInstance, kFilter), S_OK);
    monikers = reinterpret_cast<IEnumMoniker*>(1);
    EXPECT_EQ(devenum->CreateClassEnumerator(kTestCategory, &monikers, 0), S_FALSE) << "an empty category";
    EXPECT_EQ(monikers, nullptr);
    devenum->Release();
    // The test server the moniker loaded goes now, not with the process: the module tests
    // that share the process load it afresh.
    CoFreeUnusedLibraries();
  });
  RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + Text(kTestCategory)).c_str());
  RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + Text(kFilter)).c_str());
}

}  // namespace
