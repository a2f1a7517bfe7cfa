// Resource sets: the parsed .res images of a module or a file (see pl_resource.h).
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

// A resource type or name: a number, or a string when name is not empty.
struct CPlResourceId {
  WORD id = 0;
  std::u16string name;
};

struct CPlResource {
  CPlResourceId type;
  CPlResourceId name;
  WORD language = 0;
  const BYTE* data = nullptr;
  DWORD size = 0;
};

class CPlResourceSet {
 public:
  // Adds the resources of one .res image, whose bytes outlive the set; false when malformed.
  bool AddImage(const BYTE* res, size_t size);
  // Keeps a copy of the bytes (a file's) and adds them.
  bool AddOwnedImage(std::vector<BYTE> bytes);
  const std::vector<CPlResource>& Entries() const { return m_entries; }

  // The resource of that type and name: with language 0 the neutral one, then US English, then the
  // first; otherwise exactly that language. Null with *error set when there is none.
  const CPlResource* Find(const CPlResourceId& type, const CPlResourceId& name, WORD language, DWORD* error) const;

 private:
  std::vector<CPlResource> m_entries;
  std::vector<std::vector<BYTE>> m_owned;
};

// The identifier an A or W resource argument stands for.
CPlResourceId PlResourceIdA(LPCSTR text);
CPlResourceId PlResourceIdW(LPCWSTR text);

// The resources of a module handle (a loaded module or a data-file handle); null and the last
// error set when it has none.
const CPlResourceSet* PlResourcesOf(HMODULE module);
// The resources of a file, read without loading it; null with *error set.
std::unique_ptr<CPlResourceSet> PlReadFileResources(const char* path, DWORD* error);

// Data-file modules (LoadLibraryEx with LOAD_LIBRARY_AS_DATAFILE): the handle has its low bit set.
HMODULE PlLoadDataFile(const char* path);
bool PlIsDataFile(HMODULE module);
BOOL PlFreeDataFile(HMODULE module);
