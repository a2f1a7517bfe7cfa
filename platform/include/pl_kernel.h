// Kernel services of the native layer: interlocked operations, critical sections, process
// heap, MulDiv, code-page conversion, last error and the Microsoft-compatible formatter.
#pragma once
#include <cstdarg>
#include "pl_base.h"

extern "C" {

LONG InterlockedIncrement(LONG volatile* p);
LONG InterlockedDecrement(LONG volatile* p);
LONG InterlockedExchange(LONG volatile* p, LONG v);
LONG InterlockedExchangeAdd(LONG volatile* p, LONG v);
LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand);
PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand);
PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v);

// Opaque storage large enough for a recursive mutex on every supported C library.
typedef struct _RTL_CRITICAL_SECTION {
  void* DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
  alignas(16) unsigned char opaque[64];
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010
HANDLE GetProcessHeap(void);
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID mem, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID mem);
SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID mem);

int MulDiv(int number, int numerator, int denominator);

DWORD GetLastError(void);
void SetLastError(DWORD code);

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080
// The ANSI code page of the native build is UTF-8: GetACP returns CP_UTF8, and CP_ACP,
// CP_THREAD_ACP and CP_OEMCP convert as CP_UTF8 does. A source length of -1 (any negative one,
// as on Windows) converts up to and including the terminator.
UINT GetACP(void);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefault);
// Compares two strings of the ANSI code page without regard to case: negative, zero or positive as
// the first sorts before, equal to or after the second. Case is folded for the Latin letters of
// the ASCII and Latin-1 ranges; other characters compare by their UTF-16 code units. A null
// string sorts before every other.
int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

// Microsoft's printf dialect: %I64d/%I64u/%I64x, %I32d, %Id/%Iu (pointer-sized), %ld (32-bit),
// %S, %ws and %ls (a 16-bit wide string in a narrow format, written as UTF-8), %C (wide char),
// %hs, %p (upper-case hex digits of the pointer's width, no prefix). Returns the length
// written; when the text is longer than count, the buffer holds count characters without a
// terminator and the result is -1. A text of exactly count characters has no terminator either.
// With a null buffer and count 0 the result is the length the text needs.
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int _snprintf(char* buffer, size_t count, const char* format, ...);
// wsprintfA writes at most 1024 bytes: a longer text is cut to 1023 characters and terminated.
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args);

}  // extern "C"

#define MoveMemory(dst, src, n) std::memmove((dst), (src), (n))
#define CopyMemory(dst, src, n) std::memcpy((dst), (src), (n))
#define FillMemory(dst, n, fill) std::memset((dst), (fill), (n))
#define ZeroMemory(dst, n) std::memset((dst), 0, (n))
