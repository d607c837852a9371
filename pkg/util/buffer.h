// An owned, uninitialised byte buffer: reading a file into it touches each
// page once, and moving it never moves the bytes, so views stay valid.
#ifndef SEALWRIGHT_UTIL_BUFFER_H_
#define SEALWRIGHT_UTIL_BUFFER_H_

#include <cstddef>
#include <memory>
#include <string_view>

namespace util {

class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(size_t capacity)
      : data_(capacity ? new char[capacity] : nullptr), capacity_(capacity) {}

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_.get(), size_}; }

  // Sets the number of bytes in use; n must not exceed capacity().
  void set_size(size_t n) { size_ = n; }

  // Grows capacity to at least n, keeping the bytes in use.
  void reserve(size_t n);

 private:
  std::unique_ptr<char[]> data_;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

}  // namespace util

#endif  // SEALWRIGHT_UTIL_BUFFER_H_
