// Memory streams of the native layer: IStream over a global memory block, as ole32 has it.
#pragma once
#include "pl_com.h"
#include "pl_objidl.h"
#include "pl_stream_global.h"

#ifndef STG_E_INVALIDPOINTER
#define STG_E_INVALIDPOINTER _HRESULT_TYPEDEF_(0x80030009L)
#endif
#ifndef STG_E_INSUFFICIENTMEMORY
#define STG_E_INSUFFICIENTMEMORY _HRESULT_TYPEDEF_(0x80030008L)
#endif
#ifndef STG_E_SEEKERROR
#define STG_E_SEEKERROR _HRESULT_TYPEDEF_(0x80030019L)
#endif

// A stream over hGlobal (null: a new movable block of 0 bytes) whose size starts at the block's.
// Writes grow the block to exactly what the stream holds. With fDeleteOnRelease the block is
// freed when the stream and all its clones are released. A null ppstm gives E_INVALIDARG.
WINOLEAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
// The block under a stream of CreateStreamOnHGlobal; E_INVALIDARG for any other stream.
WINOLEAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);
