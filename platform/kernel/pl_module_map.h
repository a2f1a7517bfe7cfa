// The modules mapped into the process, as the module and resource functions look them up.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <link.h>

struct CPlMappedModule {
  uintptr_t base = 0;      // the HMODULE: where the ELF header is mapped
  uintptr_t bias = 0;      // added to the program headers' addresses
  std::string path;        // empty for an object without a file (the vDSO)
  const ElfW(Phdr)* phdr = nullptr;
  int phnum = 0;
};

// Calls fn for each mapped module until it returns true; true if one did.
bool PlEachMappedModule(const std::function<bool(const CPlMappedModule&)>& fn);
// The mapped module whose handle is module (null: the program).
bool PlFindMappedModule(HMODULE module, CPlMappedModule* found);
