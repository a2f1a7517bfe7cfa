// Handle table of the native layer (see pl_handle.h).
#include <windows.h>

#include <mutex>
#include <map>

namespace {

struct CHandleTable {
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<CPlObject>> objects;
  uintptr_t next = 0x100;
};
CHandleTable& Table() { return PlLasting<CHandleTable>(); }

// The pseudo handles are not in the table; they are what the API documents.
const HANDLE kCurrentProcess = (HANDLE)(LONG_PTR)-1;
const HANDLE kCurrentThread = (HANDLE)(LONG_PTR)-2;

}  // namespace

HANDLE PlHandleInsert(std::shared_ptr<CPlObject> object) {
  CHandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  // Multiples of 4 as on Windows; never 0 and never a pseudo handle.
  uintptr_t value = t.next;
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return (HANDLE)value;
}

std::shared_ptr<CPlObject> PlHandleLookup(HANDLE handle) {
  CHandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find((uintptr_t)handle);
  return it == t.objects.end() ? nullptr : it->second;
}

std::shared_ptr<CPlObject> PlHandleRemove(HANDLE handle) {
  CHandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find((uintptr_t)handle);
  if (it == t.objects.end()) return nullptr;
  std::shared_ptr<CPlObject> object = std::move(it->second);
  t.objects.erase(it);
  return object;
}

void SetLastErrorInvalidHandle() { SetLastError(ERROR_INVALID_HANDLE); }

extern "C" {

BOOL CloseHandle(HANDLE handle) {
  if (handle == kCurrentProcess || handle == kCurrentThread) return TRUE;
  // The object dies outside the table's lock: a destructor may close further handles.
  std::shared_ptr<CPlObject> object = PlHandleRemove(handle);
  if (!object) {
    SetLastErrorInvalidHandle();
    return FALSE;
  }
  object.reset();
  return TRUE;
}

BOOL GetProcessHandleCount(HANDLE process, PDWORD count) {
  if (process != kCurrentProcess || count == nullptr) {
    SetLastError(process != kCurrentProcess ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CHandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  *count = (DWORD)t.objects.size();
  return TRUE;
}

HANDLE GetCurrentProcess(void) { return kCurrentProcess; }
HANDLE GetCurrentThread(void) { return kCurrentThread; }

}  // extern "C"
