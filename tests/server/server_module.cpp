#include "server_module.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace lvp_test {

std::string HostPath(const std::string& path) {
#ifdef _WIN32
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
#else
  return path;
#endif
}

std::string ServerModulePath() { return HostPath(LVP_SERVER_MODULE); }

std::string ServerCopyPath(const char* folder) {
  return HostPath(std::string(LVP_SERVER_COPIES) + "/" + folder + "/" + FileNameOf(LVP_SERVER_MODULE));
}

std::basic_string<OLECHAR> WidePath(const std::string& path) {
  std::basic_string<OLECHAR> out(path.size() + 1, 0);
  const int units = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &out[0], static_cast<int>(out.size()));
  out.resize(units > 0 ? static_cast<size_t>(units - 1) : 0);
  return out;
}

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string CurrentFolder() {
#ifdef _WIN32
  char folder[MAX_PATH] = "";
  GetCurrentDirectoryA(MAX_PATH, folder);
  return folder;
#else
  char folder[4096] = "";
  return getcwd(folder, sizeof(folder)) != nullptr ? folder : "";
#endif
}

bool ChangeFolder(const std::string& folder) {
#ifdef _WIN32
  return SetCurrentDirectoryA(folder.c_str()) != FALSE;
#else
  return chdir(folder.c_str()) == 0;
#endif
}

void ExpectDualDispatch(ITypeInfo* pInfo, REFIID iid) {
  ASSERT_NE(nullptr, pInfo);
  TYPEATTR* pAttr = nullptr;
  ASSERT_EQ(S_OK, pInfo->GetTypeAttr(&pAttr));
  EXPECT_TRUE(IsEqualGUID(iid, pAttr->guid));
  EXPECT_EQ(TKIND_DISPATCH, pAttr->typekind);
  EXPECT_NE(0, pAttr->wTypeFlags & TYPEFLAG_FDUAL);
  pInfo->ReleaseTypeAttr(pAttr);
}

namespace {

template <class Fn>
Fn Export(HMODULE hModule, const char* name) {
  return hModule != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(hModule, name))) : nullptr;
}

// On Windows through the W form, which takes paths beyond MAX_PATH as the A form does not.
HMODULE LoadModule(const std::string& path) {
#ifdef _WIN32
  return LoadLibraryW(reinterpret_cast<LPCWSTR>(WidePath(path).c_str()));
#else
  return LoadLibraryA(path.c_str());
#endif
}

}  // namespace

ServerModule::ServerModule(const std::string& path) : m_hModule(LoadModule(path)) {
  GetClassObject = Export<GetClassObjectFn>(m_hModule, "DllGetClassObject");
  CanUnloadNow = Export<ServerFn>(m_hModule, "DllCanUnloadNow");
  RegisterServer = Export<ServerFn>(m_hModule, "DllRegisterServer");
  UnregisterServer = Export<ServerFn>(m_hModule, "DllUnregisterServer");
}

ServerModule::~ServerModule() {
  if (m_hModule != nullptr) FreeLibrary(m_hModule);
}

}  // namespace lvp_test
