// Kernel services of the native layer (see pl_kernel.h).
#include <windows.h>

#include <pthread.h>
#include <atomic>
#include <cstdlib>
#include <new>

// Implements a group of Win32 kernel calls on POSIX threads, the C heap and the compiler's atomic
// builtins. Critical sections keep their mutex inside the caller's structure, so each one must be
// initialized before it is entered and deleted after its last use. Heap blocks carry a hidden
// header in front of the address the caller sees, so a block from HeapAlloc must be resized,
// measured and released through the Heap functions here. The last-error code is kept separately
// for each thread.
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(HRESULT) == 4, "32-bit Windows integers");
static_assert(sizeof(WCHAR) == 2, "WCHAR is UTF-16");

extern "C" {

// ---- interlocked ----
LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
// On a mismatch the builtin stores the value it found into comparand; on a match comparand already
// equals the old value. Returning it therefore yields the prior value in both cases.
LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }

// ---- critical sections: a recursive pthread mutex placed in the opaque storage ----
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque), "mutex fits");
static pthread_mutex_t* MutexOf(LPCRITICAL_SECTION cs) { return reinterpret_cast<pthread_mutex_t*>(cs->opaque); }

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Lets the owning thread enter again without deadlocking; each entry then needs its own leave.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(MutexOf(cs), &attr);
  pthread_mutexattr_destroy(&attr);
  cs->DebugInfo = nullptr;
  cs->LockCount = -1;
  cs->RecursionCount = 0;
  cs->OwningThread = nullptr;
  cs->LockSemaphore = nullptr;
  cs->SpinCount = 0;
}
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin) {
  InitializeCriticalSection(cs);
  cs->SpinCount = spin;
  return TRUE;
}
void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(MutexOf(cs)); }
void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_lock(MutexOf(cs));
  // Changed while the mutex is held, so a plain increment is enough.
  cs->RecursionCount++;
}
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (pthread_mutex_trylock(MutexOf(cs)) != 0) return FALSE;
  cs->RecursionCount++;
  return TRUE;
}
void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // Must come before the unlock, since another thread may own the section and its count right
  // afterwards.
  cs->RecursionCount--;
  pthread_mutex_unlock(MutexOf(cs));
}

// ---- process heap: the C heap, with the block size kept in front so HeapSize works ----
namespace {
// The alignment pads the header to 16 bytes, so the caller's block keeps the 16-byte alignment of
// the raw allocation.
struct alignas(16) HeapHeader {
  size_t size;
};
char g_processHeap;  // its address is the heap's handle
}  // namespace

HANDLE GetProcessHeap(void) { return &g_processHeap; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  // Without the size check, adding the header could wrap around and allocate a tiny block.
  if (heap == nullptr || bytes > SIZE_MAX - sizeof(HeapHeader)) return nullptr;
  void* raw = (flags & HEAP_ZERO_MEMORY) ? calloc(1, sizeof(HeapHeader) + bytes) : malloc(sizeof(HeapHeader) + bytes);
  if (raw == nullptr) return nullptr;
  static_cast<HeapHeader*>(raw)->size = bytes;
  return static_cast<HeapHeader*>(raw) + 1;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID mem, SIZE_T bytes) {
  if (heap == nullptr || mem == nullptr || bytes > SIZE_MAX - sizeof(HeapHeader)) return nullptr;
  HeapHeader* old = static_cast<HeapHeader*>(mem) - 1;
  // Read before realloc, which may release the old block.
  size_t oldSize = old->size;
  if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
    // Shrinking in place just lowers the recorded size, so a later in-place request above that
    // size is refused.
    if (bytes > oldSize) return nullptr;
    old->size = bytes;
    return mem;
  }
  void* raw = realloc(old, sizeof(HeapHeader) + bytes);
  // The old block and its recorded size stay valid when realloc fails.
  if (raw == nullptr) return nullptr;
  HeapHeader* h = static_cast<HeapHeader*>(raw);
  h->size = bytes;
  // realloc leaves the added tail undefined: growing from 16 to 40 bytes clears bytes 16 to 39.
  if ((flags & HEAP_ZERO_MEMORY) && bytes > oldSize) memset(reinterpret_cast<char*>(h + 1) + oldSize, 0, bytes - oldSize);
  return h + 1;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID mem) {
  if (heap == nullptr) return FALSE;
  if (mem != nullptr) free(static_cast<HeapHeader*>(mem) - 1);
  return TRUE;
}

SIZE_T HeapSize(HANDLE heap, DWORD, LPCVOID mem) {
  if (heap == nullptr || mem == nullptr) return (SIZE_T)-1;
  return (static_cast<const HeapHeader*>(mem) - 1)->size;
}

// ---- MulDiv: 64-bit product, nearest quotient with halves away from zero ----
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = (int64_t)number * numerator;
  bool negative = (product < 0) != (denominator < 0);
  uint64_t p = product < 0 ? (uint64_t)(-(product + 1)) + 1 : (uint64_t)product;
  uint64_t d = denominator < 0 ? (uint64_t)(-(int64_t)denominator) : (uint64_t)denominator;
  // Adding half the divisor rounds the magnitude: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives -4
  // once the sign is restored.
  uint64_t q = (p + d / 2) / d;
  if (q > 0x7FFFFFFFull) return -1;  // -2^31 counts as overflow too, as on the Windows target
  return negative ? (int)(-(int64_t)q) : (int)q;
}

// ---- last error ----
static thread_local DWORD t_lastError = 0;
DWORD GetLastError(void) { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

}  // extern "C"
