// Test buffers with guard bytes around them, and seeded image generators.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lvp_test {

// A byte block surrounded by guard zones of a known pattern: Intact() tells whether anything
// wrote outside [data(), data() + size()).
class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kPattern = 0xA5;

  explicit GuardedBuffer(size_t size, uint8_t fill = 0);
  uint8_t* data() { return storage_.data() + kGuard; }
  const uint8_t* data() const { return storage_.data() + kGuard; }
  size_t size() const { return size_; }
  bool Intact() const;

 private:
  size_t size_;
  std::vector<uint8_t> storage_;
};

// Deterministic pseudo-random bytes (xorshift), so a failing case can be replayed by seed.
void FillRandom(uint8_t* data, size_t size, uint32_t seed);

}  // namespace lvp_test
