#include "server_module.h"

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
  return HostPath(std::string(LVP_SERVER_COPIES) + "/" + folder + "/" +
                  std::string(LVP_SERVER_MODULE).substr(std::string(LVP_SERVER_MODULE).find_last_of('/') + 1));
}

namespace {

template <class Fn>
Fn Export(HMODULE hModule, const char* name) {
  return hModule != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(hModule, name))) : nullptr;
}

}  // namespace

ServerModule::ServerModule(const std::string& path) : m_hModule(LoadLibraryA(path.c_str())) {
  GetClassObject = Export<GetClassObjectFn>(m_hModule, "DllGetClassObject");
  CanUnloadNow = Export<ServerFn>(m_hModule, "DllCanUnloadNow");
  RegisterServer = Export<ServerFn>(m_hModule, "DllRegisterServer");
  UnregisterServer = Export<ServerFn>(m_hModule, "DllUnregisterServer");
}

ServerModule::~ServerModule() {
  if (m_hModule != nullptr) FreeLibrary(m_hModule);
}

}  // namespace lvp_test
