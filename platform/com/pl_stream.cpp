// Global memory blocks and the memory stream over them (see pl_stream.h, pl_stream_global.h).
#include <objbase.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "pl_refcounted.h"

namespace {

// ---- global memory ---------------------------------------------------------------------------

struct CPlGlobalBlock {
  BYTE* data = nullptr;
  SIZE_T size = 0;
  UINT locks = 0;
  bool fixed = false;
};

struct CPlGlobalTable {
  std::mutex lock;
  // Keyed by handle: a fixed block's address, or the address of a movable block's record.
  std::map<uintptr_t, std::unique_ptr<CPlGlobalBlock>> blocks;
};
CPlGlobalTable& Globals() { return PlLasting<CPlGlobalTable>(); }

// The block of a handle, with the table locked by the caller; null with ERROR_INVALID_HANDLE.
CPlGlobalBlock* FindBlock(CPlGlobalTable& t, HGLOBAL h) {
  auto it = t.blocks.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

// Resizes a block's memory to bytes (none for 0); false, unchanged, when memory runs out.
bool Resize(CPlGlobalBlock& block, SIZE_T bytes, bool zero) {
  if (bytes == 0 && !block.fixed) {
    std::free(block.data);
    block.data = nullptr;
    block.size = 0;
    return true;
  }
  // A fixed block keeps at least one byte so that its address stays unique.
  BYTE* data = static_cast<BYTE*>(std::realloc(block.data, bytes > 0 ? bytes : 1));
  if (data == nullptr) return false;
  if (zero && bytes > block.size) std::memset(data + block.size, 0, bytes - block.size);
  block.data = data;
  block.size = bytes;
  return true;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  auto block = std::unique_ptr<CPlGlobalBlock>(new (std::nothrow) CPlGlobalBlock);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->fixed = (uFlags & GMEM_MOVEABLE) == 0;
  if (!Resize(*block, dwBytes, (uFlags & GMEM_ZEROINIT) != 0)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const uintptr_t key = block->fixed ? reinterpret_cast<uintptr_t>(block->data) : reinterpret_cast<uintptr_t>(block.get());
  CPlGlobalTable& t = Globals();
  std::lock_guard<std::mutex> guard(t.lock);
  t.blocks.emplace(key, std::move(block));
  return reinterpret_cast<HGLOBAL>(key);
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  CPlGlobalTable& t = Globals();
  std::lock_guard<std::mutex> guard(t.lock);
  CPlGlobalBlock* block = FindBlock(t, hMem);
  if (block == nullptr) return nullptr;
  const bool zero = (uFlags & GMEM_ZEROINIT) != 0;
  if (!block->fixed) {
    if (!Resize(*block, dwBytes, zero)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    return hMem;
  }
  if (dwBytes <= block->size) {
    block->size = dwBytes;
    return hMem;
  }
  if ((uFlags & GMEM_MOVEABLE) == 0 || !Resize(*block, dwBytes, zero)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The block moved, and a fixed block's handle is its address.
  auto node = t.blocks.extract(reinterpret_cast<uintptr_t>(hMem));
  node.key() = reinterpret_cast<uintptr_t>(block->data);
  t.blocks.insert(std::move(node));
  return reinterpret_cast<HGLOBAL>(block->data);
}

LPVOID GlobalLock(HGLOBAL hMem) {
  CPlGlobalTable& t = Globals();
  std::lock_guard<std::mutex> guard(t.lock);
  CPlGlobalBlock* block = FindBlock(t, hMem);
  if (block == nullptr) return nullptr;
  if (block->fixed) return block->data;
  if (block->data == nullptr) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  if (block->locks < GMEM_LOCKCOUNT) ++block->locks;
  return block->data;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  CPlGlobalTable& t = Globals();
  std::lock_guard<std::mutex> guard(t.lock);
  CPlGlobalBlock* block = FindBlock(t, hMem);
  if (block == nullptr) return FALSE;
  if (block->fixed) return TRUE;
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--block->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
  CPlGlobalTable& t = Globals();
  std::lock_guard<std::mutex> guard(t.lock);
  CPlGlobalBlock* block = FindBlock(t, hMem);
  return block != nullptr ? block->size : 0;
}

UINT GlobalFlags(HGLOBAL hMem) {
  CPlGlobalTable& t = Globals();
  std::lock_guard<std::mutex> guard(t.lock);
  CPlGlobalBlock* block = FindBlock(t, hMem);
  if (block == nullptr) return GMEM_INVALID_HANDLE;
  UINT flags = block->locks & GMEM_LOCKCOUNT;
  if (!block->fixed && block->data == nullptr) flags |= GMEM_DISCARDED;
  return flags;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  std::unique_ptr<CPlGlobalBlock> block;
  {
    CPlGlobalTable& t = Globals();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.blocks.find(reinterpret_cast<uintptr_t>(hMem));
    if (it == t.blocks.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return hMem;
    }
    block = std::move(it->second);
    t.blocks.erase(it);
  }
  std::free(block->data);
  return nullptr;
}

// ---- memory stream ---------------------------------------------------------------------------

namespace {

// What a stream and its clones share: the block, the stream's size and the delete flag.
struct CPlStreamBlock {
  std::mutex lock;
  HGLOBAL hGlobal = nullptr;
  ULONGLONG size = 0;
  bool deleteOnRelease = false;
  ~CPlStreamBlock() {
    if (deleteOnRelease && hGlobal != nullptr) GlobalFree(hGlobal);
  }
};

// Streams over global blocks are limited to 32-bit sizes, as on Windows.
constexpr ULONGLONG kMaxStreamSize = 0xFFFFFFFFull;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CPlHGlobalStream final : public CPlRefCounted<IStream> {
 public:
  CPlHGlobalStream(std::shared_ptr<CPlStreamBlock> block, ULONGLONG position)
      : m_block(std::move(block)), m_position(position) {}

  HGLOBAL GetHGlobal() const { return m_block->hGlobal; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return PlAnswerInterface(this, riid, ppv, {&IID_IUnknown, &IID_ISequentialStream, &IID_IStream});
  }

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead != nullptr) *pcbRead = 0;
    if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> guard(m_block->lock);
    ULONG n = 0;
    if (m_position < m_block->size) {
      const ULONGLONG available = m_block->size - m_position;
      n = available < cb ? (ULONG)available : cb;
    }
    if (n > 0) {
      BYTE* data = static_cast<BYTE*>(GlobalLock(m_block->hGlobal));
      if (data == nullptr) return E_FAIL;
      std::memcpy(pv, data + m_position, n);
      GlobalUnlock(m_block->hGlobal);
      m_position += n;
    }
    if (pcbRead != nullptr) *pcbRead = n;
    return S_OK;
  }

  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten != nullptr) *pcbWritten = 0;
    if (cb == 0) return S_OK;
    if (pv == nullptr) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> guard(m_block->lock);
    const ULONGLONG end = m_position + cb;
    if (end > kMaxStreamSize) return STG_E_MEDIUMFULL;
    if (end > m_block->size) {
      const HRESULT hr = Resize(end);
      if (FAILED(hr)) return hr;
    }
    BYTE* data = static_cast<BYTE*>(GlobalLock(m_block->hGlobal));
    if (data == nullptr) return E_FAIL;
    std::memcpy(data + m_position, pv, cb);
    GlobalUnlock(m_block->hGlobal);
    m_position = end;
    if (pcbWritten != nullptr) *pcbWritten = cb;
    return S_OK;
  }

  STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard<std::mutex> guard(m_block->lock);
    LONGLONG base;
    switch (dwOrigin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = (LONGLONG)m_position; break;
      case STREAM_SEEK_END: base = (LONGLONG)m_block->size; break;
      default: return ReportPosition(plibNewPosition, STG_E_SEEKERROR);
    }
    // A position before the start, or beyond what a 32-bit stream can hold, leaves it unchanged.
    const LONGLONG target = base + dlibMove.QuadPart;
    if ((dlibMove.QuadPart < 0 && target > base) || target < 0 || (ULONGLONG)target > kMaxStreamSize)
      return ReportPosition(plibNewPosition, STG_E_SEEKERROR);
    m_position = (ULONGLONG)target;
    return ReportPosition(plibNewPosition, S_OK);
  }

  STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override {
    if (libNewSize.QuadPart > kMaxStreamSize) return STG_E_MEDIUMFULL;
    std::lock_guard<std::mutex> guard(m_block->lock);
    return Resize(libNewSize.QuadPart);
  }

  STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead != nullptr) pcbRead->QuadPart = 0;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = 0;
    if (pstm == nullptr) return STG_E_INVALIDPOINTER;
    ULONGLONG left = cb.QuadPart, totalRead = 0, totalWritten = 0;
    BYTE chunk[4096];
    HRESULT hr = S_OK;
    while (left > 0) {
      ULONG read = 0;
      hr = Read(chunk, left < sizeof(chunk) ? (ULONG)left : (ULONG)sizeof(chunk), &read);
      if (FAILED(hr) || read == 0) break;
      totalRead += read;
      left -= read;
      ULONG written = 0;
      hr = pstm->Write(chunk, read, &written);
      totalWritten += written;
      if (FAILED(hr)) break;
    }
    if (pcbRead != nullptr) pcbRead->QuadPart = totalRead;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = totalWritten;
    return hr;
  }

  // Memory streams are always up to date and have nothing to roll back.
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }

  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD) override {
    if (pstatstg == nullptr) return STG_E_INVALIDPOINTER;
    std::memset(pstatstg, 0, sizeof(*pstatstg));
    pstatstg->type = STGTY_STREAM;
    std::lock_guard<std::mutex> guard(m_block->lock);
    pstatstg->cbSize.QuadPart = m_block->size;
    return S_OK;
  }

  STDMETHODIMP Clone(IStream** ppstm) override {
    if (ppstm == nullptr) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    CPlHGlobalStream* clone = new (std::nothrow) CPlHGlobalStream(m_block, m_position);
    if (clone == nullptr) return E_OUTOFMEMORY;
    clone->AddRef();
    *ppstm = clone;
    return S_OK;
  }

 private:
  HRESULT ReportPosition(ULARGE_INTEGER* plibNewPosition, HRESULT hr) const {
    if (plibNewPosition != nullptr) plibNewPosition->QuadPart = m_position;
    return hr;
  }

  // With the block's lock held: the block grows or shrinks to exactly size bytes, added bytes
  // zeroed.
  HRESULT Resize(ULONGLONG size) {
    if (GlobalReAlloc(m_block->hGlobal, (SIZE_T)size, GMEM_MOVEABLE | GMEM_ZEROINIT) == nullptr && size > 0)
      return E_OUTOFMEMORY;
    m_block->size = size;
    return S_OK;
  }

  std::shared_ptr<CPlStreamBlock> m_block;
  ULONGLONG m_position;
};
#pragma GCC diagnostic pop

}  // namespace

WINOLEAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (ppstm == nullptr) return E_INVALIDARG;
  *ppstm = nullptr;
  std::shared_ptr<CPlStreamBlock> block(new (std::nothrow) CPlStreamBlock);
  if (!block) return E_OUTOFMEMORY;
  if (hGlobal == nullptr) {
    hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, 0);
    if (hGlobal == nullptr) return E_OUTOFMEMORY;
    block->size = 0;
  } else {
    SetLastError(NO_ERROR);
    const SIZE_T size = GlobalSize(hGlobal);
    if (size == 0 && GetLastError() == ERROR_INVALID_HANDLE) return E_INVALIDARG;
    block->size = size;
  }
  block->hGlobal = hGlobal;
  block->deleteOnRelease = fDeleteOnRelease != FALSE;
  CPlHGlobalStream* stream = new (std::nothrow) CPlHGlobalStream(std::move(block), 0);
  if (stream == nullptr) return E_OUTOFMEMORY;
  stream->AddRef();
  *ppstm = stream;
  return S_OK;
}

WINOLEAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (phglobal == nullptr) return E_INVALIDARG;
  *phglobal = nullptr;
  CPlHGlobalStream* stream = dynamic_cast<CPlHGlobalStream*>(pstm);
  if (stream == nullptr) return E_INVALIDARG;
  *phglobal = stream->GetHGlobal();
  return S_OK;
}
