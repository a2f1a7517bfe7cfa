#include "base/buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

void* CrtReallocate(void* block, size_t bytes) { return std::realloc(block, bytes); }
void CrtRelease(void* block) { std::free(block); }

void* HeapReallocate(void* block, size_t bytes) {
  return block == nullptr ? HeapAlloc(GetProcessHeap(), 0, bytes) : HeapReAlloc(GetProcessHeap(), 0, block, bytes);
}
void HeapRelease(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace

CBaseBuffer::CBaseBuffer(PFN_RELEASE release, PFN_REALLOCATE reallocate)
    : m_pfnRelease(release), m_pfnReallocate(reallocate) {}

CBaseBuffer::~CBaseBuffer() { CBaseBuffer::Free(); }

void CBaseBuffer::Free() {
  if (m_pData != nullptr) m_pfnRelease(m_pData);
  m_pData = nullptr;
  m_nUsed = 0;
  m_nCapacity = 0;
}

bool CBaseBuffer::Reserve(LONG bytes) {
  if (m_nCapacity >= bytes) return true;
  void* block = m_pfnReallocate(m_pData, static_cast<size_t>(bytes));
  if (block == nullptr) return false;
  m_pData = static_cast<BYTE*>(block);
  m_nCapacity = bytes;
  return true;
}

HRESULT CBaseBuffer::Append(const void* bytes, LONG count) {
  if (count > 0 && bytes == nullptr) return E_INVALIDARG;
  const HRESULT hr = Grow(count);
  if (FAILED(hr)) return hr;
  if (count > 0) std::memcpy(m_pData + m_nUsed, bytes, static_cast<size_t>(count));
  m_nUsed += count;
  return S_OK;
}

HRESULT CBaseBuffer::Grow(LONG count) {
  if (count < 0) return E_INVALIDARG;
  const long long needed = static_cast<long long>(m_nUsed) + count;
  if (needed > 0x7FFFFFFF || !Reserve(static_cast<LONG>(needed))) return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT CBaseBuffer::Swap(CBaseBuffer* other) {
  if (other == nullptr) return E_POINTER;
  std::swap(m_pData, other->m_pData);
  std::swap(m_nUsed, other->m_nUsed);
  std::swap(m_nCapacity, other->m_nCapacity);
  std::swap(m_pfnRelease, other->m_pfnRelease);
  std::swap(m_pfnReallocate, other->m_pfnReallocate);
  return S_OK;
}

HRESULT CBaseBuffer::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  HRESULT hr = FormatV(format, args);
  va_end(args);
  return hr;
}

HRESULT CBaseBuffer::FormatV(const char* format, va_list args) {
  if (format == nullptr) return E_POINTER;
  va_list measure;
  va_copy(measure, args);
  const int length = _vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0 || length == 0x7FFFFFFF) {
    m_nUsed = 0;
    return S_OK;
  }
  if (!Reserve(length + 1)) return E_OUTOFMEMORY;
  const int written = _vsnprintf(reinterpret_cast<char*>(m_pData), static_cast<size_t>(m_nCapacity), format, args);
  m_nUsed = written == length ? length + 1 : 0;
  return S_OK;
}

CBuffer::CBuffer() : CBaseBuffer(CrtRelease, CrtReallocate) {}

CHeapBuffer::CHeapBuffer() : CBaseBuffer(HeapRelease, HeapReallocate) {}

void* CHeapBuffer::operator new(size_t bytes) noexcept { return HeapAlloc(GetProcessHeap(), 0, bytes); }

void* CHeapBuffer::operator new(size_t bytes, const std::nothrow_t&) noexcept { return operator new(bytes); }

void CHeapBuffer::operator delete(void* object) noexcept { HeapRelease(object); }

void CHeapBuffer::operator delete(void* object, const std::nothrow_t&) noexcept { HeapRelease(object); }
