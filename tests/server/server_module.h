// The server module as a host sees it: loaded by path, reached through its four exports.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>

namespace lvp_test {

// A build path as the test program names files: on Windows through Wine's drive for the host's
// root, natively as it is.
std::string HostPath(const std::string& path);

// The product module and the copies with other versions that the registration tests use.
std::string ServerModulePath();
std::string ServerCopyPath(const char* folder);  // "newer", "older", "equal"

// A path in the text form the type library functions take.
std::basic_string<OLECHAR> WidePath(const std::string& path);
// The folder part of a path and the file name after it, whichever separator the target uses.
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);
// The process's current folder; ChangeFolder answers whether it changed.
std::string CurrentFolder();
bool ChangeFolder(const std::string& folder);

// The type information of a dual interface's dispatch half, as GetTypeInfo hands it out.
void ExpectDualDispatch(ITypeInfo* pInfo, REFIID iid);

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* ServerFn)(void);

// One loaded module with its exports. The module stays loaded until the object ends.
class ServerModule {
 public:
  explicit ServerModule(const std::string& path);
  ~ServerModule();
  ServerModule(const ServerModule&) = delete;
  ServerModule& operator=(const ServerModule&) = delete;

  bool Loaded() const { return m_hModule != nullptr && GetClassObject != nullptr && CanUnloadNow != nullptr &&
                               RegisterServer != nullptr && UnregisterServer != nullptr; }
  HMODULE Handle() const { return m_hModule; }

  GetClassObjectFn GetClassObject = nullptr;
  ServerFn CanUnloadNow = nullptr;
  ServerFn RegisterServer = nullptr;
  ServerFn UnregisterServer = nullptr;

 private:
  HMODULE m_hModule = nullptr;
};

}  // namespace lvp_test
