// The registry's tree and its file (see pl_registry.h): what the registry functions work on.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plreg {

// Names compare as the registry compares them, without regard to case.
struct CNoCaseLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const;
};

struct CValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct CKey {
  uint64_t id = 0;
  uint64_t writeTime = 0;  // FILETIME units
  std::u16string name;
  std::u16string cls;
  CKey* parent = nullptr;
  std::map<std::u16string, std::unique_ptr<CKey>, CNoCaseLess> subkeys;
  std::map<std::u16string, CValue, CNoCaseLess> values;
};

typedef std::vector<std::u16string> CPath;

// The roots and the keys every Windows registry has (SOFTWARE\Classes, Classes\CLSID,
// HKEY_CURRENT_USER\Software) have the ids below this one, the same in every process, and cannot
// be deleted.
constexpr uint64_t kFirstFreeId = 16;

struct CTree {
  CKey top;  // the roots are its subkeys
  uint64_t nextId = kFirstFreeId;

  // The key at a path from the top, or null.
  CKey* Find(const CPath& path);
  // A new empty subkey of parent (whose name must be free).
  CKey* Add(CKey* parent, const std::u16string& name);
  void Clear();
};

CPath PathOf(const CKey* key);
// The current time in FILETIME units.
uint64_t Now();

// Runs fn on the current tree, with the registry locked against the other threads and processes
// (shared when write is false). A change fn makes and reports (changed and ERROR_SUCCESS) is
// saved before the lock is released; a change that cannot be saved is dropped with
// ERROR_CANTWRITE. fn never runs on a registry that could not be read.
LSTATUS WithTree(bool write, const std::function<LSTATUS(CTree& tree, bool& changed)>& fn);
// Runs fn under the in-process lock only (for the handle table).
void WithLock(const std::function<void()>& fn);

}  // namespace plreg
