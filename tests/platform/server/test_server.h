// The test servers built beside platform_tests: what the module and COM tests know of them.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <string>

// {6C1E3A52-94D7-4B1F-8E25-3F0A9D7C4B61}: the class lvp_test_server serves.
const CLSID kTestServerClass = {0x6C1E3A52, 0x94D7, 0x4B1F, {0x8E, 0x25, 0x3F, 0x0A, 0x9D, 0x7C, 0x4B, 0x61}};
// {6C1E3A52-94D7-4B1F-8E25-3F0A9D7C4B62}: a second class of it, for the device enumerator tests.
const CLSID kTestServerOtherClass = {0x6C1E3A52, 0x94D7, 0x4B1F, {0x8E, 0x25, 0x3F, 0x0A, 0x9D, 0x7C, 0x4B, 0x62}};

// Set by the server's DllMain at detach: "statics alive" when its static objects still existed.
#define TEST_SERVER_DETACH_VARIABLE "LVP_TEST_SERVER_DETACH"
// When set, the server's DllMain fails the attach.
#define TEST_SERVER_FAIL_VARIABLE "LVP_TEST_SERVER_FAIL_ATTACH"

// The folder of the running test program, with its separator: the test servers are built there.
inline std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string program(path, n);
  return program.substr(0, program.find_last_of("/\\") + 1);
}

typedef HINSTANCE (*PFN_TEST_SERVER_INSTANCE)(void);
typedef int (*PFN_TEST_SERVER_COUNT)(void);
