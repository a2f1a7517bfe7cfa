// Growable byte blocks that grow to exactly the size asked for. CBuffer and CHeapBuffer differ
// only in the allocator behind the block: the C run-time heap or the process heap (where
// CHeapBuffer objects live too).
#pragma once
#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <new>

class CBaseBuffer {
 public:
  // realloc-style: a null block allocates; release takes what reallocate returned.
  typedef void* (*PFN_REALLOCATE)(void* block, size_t bytes);
  typedef void (*PFN_RELEASE)(void* block);

  CBaseBuffer(PFN_RELEASE release, PFN_REALLOCATE reallocate);
  virtual ~CBaseBuffer();
  CBaseBuffer(const CBaseBuffer&) = delete;
  CBaseBuffer& operator=(const CBaseBuffer&) = delete;

  // Releases the block: no data, nothing used, no capacity.
  virtual void Free();
  // Makes room for bytes in all (exactly that many when it grows); false, unchanged, when
  // memory runs out.
  virtual bool Reserve(LONG bytes);

  // Copies bytes behind the used part, growing the block to exactly what is used then.
  // E_INVALIDARG for a negative count, E_OUTOFMEMORY with nothing changed.
  HRESULT Append(const void* bytes, LONG count);
  // Reserves count more bytes beyond the used part; the used part stays.
  HRESULT Grow(LONG count);
  // Nothing used; the block stays.
  void Clear() { m_nUsed = 0; }
  // Exchanges the blocks (with their allocators, so each is released where it came from).
  HRESULT Swap(CBaseBuffer* other);
  // printf-style text (the Microsoft dialect) into the block; the used part becomes the
  // text with its terminating zero, or 0 when the format cannot be applied.
  HRESULT Format(const char* format, ...);
  HRESULT FormatV(const char* format, va_list args);

  BYTE* GetData() const { return m_pData; }
  // Bytes in use.
  LONG GetSize() const { return m_nUsed; }
  LONG GetCapacity() const { return m_nCapacity; }

 private:
  BYTE* m_pData = nullptr;
  LONG m_nUsed = 0;
  LONG m_nCapacity = 0;
  PFN_RELEASE m_pfnRelease;
  PFN_REALLOCATE m_pfnReallocate;
};

// A block on the C run-time heap.
class CBuffer : public CBaseBuffer {
 public:
  CBuffer();
};

// A block on the process heap; the object itself is allocated there too.
class CHeapBuffer : public CBaseBuffer {
 public:
  CHeapBuffer();
  // Null when the heap is exhausted, with or without std::nothrow.
  static void* operator new(size_t bytes) noexcept;
  static void* operator new(size_t bytes, const std::nothrow_t&) noexcept;
  static void operator delete(void* object) noexcept;
  static void operator delete(void* object, const std::nothrow_t&) noexcept;
};
