// Kernel object handles of the native layer. A HANDLE is a number in a per-process table of
// objects; CloseHandle drops the table's reference. A handle the table does not hold is
// rejected with ERROR_INVALID_HANDLE instead of being dereferenced.
#pragma once
#include <memory>
#include <new>
#include "pl_base.h"

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define ERROR_INVALID_ADDRESS 487
#define ERROR_IO_PENDING 997

// Base of every object a handle can name.
class CPlObject {
 public:
  virtual ~CPlObject() = default;
};

HANDLE PlHandleInsert(std::shared_ptr<CPlObject> object);
std::shared_ptr<CPlObject> PlHandleLookup(HANDLE handle);
// Takes the object out of the table (the handle becomes invalid) and hands it back.
std::shared_ptr<CPlObject> PlHandleRemove(HANDLE handle);

void SetLastErrorInvalidHandle();

// The object behind a handle if it is of type T; otherwise null with ERROR_INVALID_HANDLE.
template <class T>
std::shared_ptr<T> PlHandleObject(HANDLE handle) {
  std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(PlHandleLookup(handle));
  if (!object) SetLastErrorInvalidHandle();
  return object;
}

// The layer's own tables: in static storage and never destroyed, so that static destructors of
// any module may still close handles; an empty table holds no heap memory, so a module
// unloaded with all its handles closed leaves nothing behind.
template <class T>
T& PlLasting() {
  alignas(T) static unsigned char storage[sizeof(T)];
  static T* object = new (storage) T();
  return *object;
}

extern "C" {
BOOL CloseHandle(HANDLE handle);
// The handles of the current process that this layer holds (files, mappings, timer queues...).
BOOL GetProcessHandleCount(HANDLE process, PDWORD count);
HANDLE GetCurrentProcess(void);
HANDLE GetCurrentThread(void);
}
