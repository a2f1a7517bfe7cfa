// Global memory blocks of the native layer (GlobalAlloc and friends), as memory streams and
// clipboard-style APIs hand them around. A movable block's handle is not its address: the block
// is reached through GlobalLock. A fixed block's handle is its address. Handles the layer did
// not make are rejected with ERROR_INVALID_HANDLE, never dereferenced.
#pragma once
#include "pl_base.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NODISCARD 0x0020
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GMEM_INVALID_HANDLE 0x8000
#define ERROR_DISCARDED 157
#define ERROR_NOT_LOCKED 158

extern "C" {

// A movable block of 0 bytes is valid but has no memory (GlobalLock gives null).
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Resizes in place for a movable block (the handle stays); a fixed block moves only with
// GMEM_MOVEABLE and otherwise can only shrink. GMEM_ZEROINIT zeroes the added bytes.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while the block stays locked; FALSE with NO_ERROR when this unlock released it, FALSE
// with ERROR_NOT_LOCKED when it was not locked.
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
UINT GlobalFlags(HGLOBAL hMem);
// Null on success; the handle itself when it is not a block of this layer.
HGLOBAL GlobalFree(HGLOBAL hMem);

}  // extern "C"
