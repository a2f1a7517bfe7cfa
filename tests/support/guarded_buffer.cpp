#include "tests/support/guarded_buffer.h"

namespace lvp_test {

GuardedBuffer::GuardedBuffer(size_t size, uint8_t fill) : size_(size), storage_(size + 2 * kGuard, kPattern) {
  for (size_t i = 0; i < size; ++i) storage_[kGuard + i] = fill;
}

bool GuardedBuffer::Intact() const {
  for (size_t i = 0; i < kGuard; ++i) {
    if (storage_[i] != kPattern || storage_[kGuard + size_ + i] != kPattern) return false;
  }
  return true;
}

void FillRandom(uint8_t* data, size_t size, uint32_t seed) {
  uint32_t x = seed ? seed : 0x9E3779B9u;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    data[i] = static_cast<uint8_t>(x >> 24);
  }
}

}  // namespace lvp_test
