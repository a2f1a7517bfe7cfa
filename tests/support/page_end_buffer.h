// A byte block that ends where an inaccessible page begins.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lvp_test {

// Reading or writing even one byte past [data(), data() + size()) faults at once, on every
// target and without a sanitizer: for code that loads whole vectors near the end of a row.
class PageEndBuffer {
 public:
  explicit PageEndBuffer(size_t size);
  ~PageEndBuffer();
  PageEndBuffer(PageEndBuffer&& other) noexcept;
  PageEndBuffer(const PageEndBuffer&) = delete;
  PageEndBuffer& operator=(const PageEndBuffer&) = delete;
  PageEndBuffer& operator=(PageEndBuffer&&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // Nothing can have been written past the end; kept so that it stands in for GuardedBuffer.
  bool Intact() const { return true; }

 private:
  uint8_t* base_ = nullptr;
  size_t mapped_ = 0;  // the accessible pages, then one that is not
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace lvp_test
