#include "util/buffer.h"

#include <cstring>

namespace util {

void WipeMemory(void* data, size_t size) {
  // Stores through a volatile pointer are not removed as dead stores,
  // which a plain memset before a free may be.
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

void Buffer::reserve(size_t n) {
  if (n <= capacity_) return;
  Buffer bigger(n, kind_);
  if (size_ > 0) std::memcpy(bigger.data(), data(), size_);
  bigger.set_size(size_);
  *this = std::move(bigger);
}

}  // namespace util
