// An owned, uninitialised byte buffer: reading a file into it touches each
// page once, and moving it never moves the bytes, so views stay valid.
#ifndef SEALWRIGHT_PKG_UTIL_BUFFER_H_
#define SEALWRIGHT_PKG_UTIL_BUFFER_H_

#include <cstddef>
#include <memory>
#include <string_view>

namespace util {

// Overwrites size bytes at data with zeros in a way the compiler keeps.
void WipeMemory(void* data, size_t size);

// Whether every block a buffer gives back is wiped first: for key files and
// passphrase files, whose bytes must not linger in freed memory.
enum class BufferKind { Plain, Secret };

namespace buffer_internal {
// Frees one block of a buffer, wiping it first when it may hold a secret.
struct Free {
  size_t size = 0;
  BufferKind kind = BufferKind::Plain;
  void operator()(char* p) const {
    if (kind == BufferKind::Secret) WipeMemory(p, size);
    delete[] p;
  }
};
}  // namespace buffer_internal

class Buffer {
 public:
  using Kind = BufferKind;

  Buffer() = default;
  explicit Buffer(size_t capacity, Kind kind = Kind::Plain)
      : data_(capacity ? new char[capacity] : nullptr, buffer_internal::Free{capacity, kind}),
        capacity_(capacity),
        kind_(kind) {}

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  Kind kind() const { return kind_; }
  std::string_view view() const { return {data_.get(), size_}; }

  // Sets the number of bytes in use; n must not exceed capacity().
  void set_size(size_t n) { size_ = n; }

  // Grows capacity to at least n, keeping the bytes in use. A secret
  // buffer wipes the block it leaves.
  void reserve(size_t n);

 private:
  std::unique_ptr<char[], buffer_internal::Free> data_;
  size_t capacity_ = 0;
  size_t size_ = 0;
  Kind kind_ = Kind::Plain;
};

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_BUFFER_H_
