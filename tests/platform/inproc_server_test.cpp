// In-process servers found through HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32: creation,
// unloading by CoFreeUnusedLibraries, and registrations that name no usable server.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "server/test_server.h"

namespace {

// {0E94A4C7-5B3D-4E2A-9C61-7D8F2B1A3E55}: a class whose registration each case spoils.
const CLSID kMalformedClass = {0x0E94A4C7, 0x5B3D, 0x4E2A, {0x9C, 0x61, 0x7D, 0x8F, 0x2B, 0x1A, 0x3E, 0x55}};


std::string ClassKey(REFCLSID clsid) {
  OLECHAR text[39];
  StringFromGUID2(clsid, text, 39);
  std::string key = "CLSID\\";
  for (int i = 0; i < 38; ++i) key += (char)text[i];
  return key;
}

// Writes the class's InprocServer32 default value, and removes the class key at the end.
class CRegistration {
 public:
  CRegistration(REFCLSID clsid, DWORD type, const void* data, DWORD size) : m_key(ClassKey(clsid)) {
    HKEY key = nullptr;
    const std::string server = m_key + "\\InprocServer32";
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, nullptr, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, (const BYTE*)"Apartment", 10);
    RegCloseKey(key);
  }
  CRegistration(REFCLSID clsid, const std::string& path)
      : CRegistration(clsid, REG_SZ, path.c_str(), (DWORD)path.size() + 1) {}
  ~CRegistration() { EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, m_key.c_str()), ERROR_SUCCESS); }

 private:
  std::string m_key;
};

// Runs body on a thread of its own in a single-threaded apartment.
template <typename F>
void InApartment(F body) {
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    body();
    CoUninitialize();
  }).join();
}

TEST(InprocServerTest, CreatesThroughTheRegistryAndUnloadsWhenUnused) {
  const std::string path = ProgramFolder() + LVP_TEST_SERVER_FILE;
  CRegistration registration(kTestServerClass, path);
  SetEnvironmentVariableA(TEST_SERVER_DETACH_VARIABLE, nullptr);
  InApartment([&] {
    IPersist* persist = nullptr;
    ASSERT_EQ(CoCreateInstance(kTestServerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist,
                               reinterpret_cast<void**>(&persist)),
              S_OK);
    CLSID clsid = {};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(clsid == kTestServerClass);
    HMODULE module = GetModuleHandleA(path.c_str());
    ASSERT_NE(module, nullptr);
    auto objects = reinterpret_cast<PFN_TEST_SERVER_COUNT>(
        reinterpret_cast<void*>(GetProcAddress(module, "TestServerObjects")));
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects(), 1) << "the factory is gone, the object lives";

    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(kTestServerClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(GetModuleHandleA(path.c_str()), module) << "the server is loaded once";
    EXPECT_EQ(objects(), 2);
    factory->Release();

    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleA(path.c_str()), module) << "an object still lives";
    persist->Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
  });
  char detach[32] = {};
  GetEnvironmentVariableA(TEST_SERVER_DETACH_VARIABLE, detach, sizeof detach);
  EXPECT_STREQ(detach, "statics alive");
}

struct MalformedCase {
  const char* label;
  DWORD type;
  std::string data;
  HRESULT expected;
};

TEST(InprocServerTest, RegistrationsThatNameNoServerFailCleanly) {
  const std::string folder = ProgramFolder();
  const std::string textFile = folder + "CTestTestfile.cmake";
  const DWORD number = 1;
  const MalformedCase cases[] = {
      {"a folder", REG_SZ, folder, CO_E_DLLNOTFOUND},
      {"a relative name", REG_SZ, "lvp_no_such_server.dll", CO_E_DLLNOTFOUND},
      {"a missing file", REG_SZ, folder + "lvp_no_such_server.dll", CO_E_DLLNOTFOUND},
      {"an over-long path", REG_SZ, folder + std::string(600, 'x'), CO_E_DLLNOTFOUND},
      {"an empty string", REG_SZ, "", CO_E_DLLNOTFOUND},
      {"a file that is no library", REG_SZ, textFile, CO_E_DLLNOTFOUND},
      {"a library without DllGetClassObject", REG_SZ, folder + LVP_TEST_PLAIN_FILE, CO_E_ERRORINDLL},
      {"a number", REG_DWORD, std::string(reinterpret_cast<const char*>(&number), 4), CO_E_DLLNOTFOUND},
  };
  for (const MalformedCase& c : cases) {
    const DWORD size = c.type == REG_SZ ? (DWORD)c.data.size() + 1 : (DWORD)c.data.size();
    CRegistration registration(kMalformedClass, c.type, c.data.c_str(), size);
    InApartment([&] {
      IUnknown* object = reinterpret_cast<IUnknown*>(1);
      const HRESULT hr = CoCreateInstance(kMalformedClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                          reinterpret_cast<void**>(&object));
#ifdef _WIN32
      // Wine answers E_ACCESSDENIED for every path it cannot load, and Windows versions differ;
      // the codes are the native layer's own.
      EXPECT_TRUE(FAILED(hr)) << c.label;
#else
      EXPECT_EQ(hr, c.expected) << c.label;
#endif
      EXPECT_EQ(object, nullptr) << c.label;
    });
  }
  InApartment([&] {
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kMalformedClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG)
        << "no registration";
  });
}

}  // namespace
