#include "tests/support/page_end_buffer.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace lvp_test {

namespace {

size_t PageSize() {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

PageEndBuffer::PageEndBuffer(size_t size) : size_(size) {
  const size_t page = PageSize();
  mapped_ = (size + page - 1) / page * page;
#if defined(_WIN32)
  base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, mapped_ + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  DWORD old = 0;
  if (!base_ || !VirtualProtect(base_ + mapped_, page, PAGE_NOACCESS, &old)) abort();
#else
  void* p = mmap(nullptr, mapped_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) abort();
  base_ = static_cast<uint8_t*>(p);
  if (mprotect(base_ + mapped_, page, PROT_NONE) != 0) abort();
#endif
  data_ = base_ + mapped_ - size;
}

PageEndBuffer::PageEndBuffer(PageEndBuffer&& other) noexcept
    : base_(other.base_), mapped_(other.mapped_), data_(other.data_), size_(other.size_) {
  other.base_ = nullptr;
}

PageEndBuffer::~PageEndBuffer() {
  if (!base_) return;
#if defined(_WIN32)
  VirtualFree(base_, 0, MEM_RELEASE);
#else
  munmap(base_, mapped_ + PageSize());
#endif
}

}  // namespace lvp_test
