// Kept apart from the tests so that no compiler sees these allocation
// functions and their callers at once.
#include "watched_free.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

std::atomic<int> freedWithMarker{0};

namespace {
// Each block carries its size in front of it.
constexpr size_t kHeader = alignof(std::max_align_t);
}  // namespace

void* operator new[](size_t n) {
  void* p = std::malloc(n + kHeader);
  if (p == nullptr) throw std::bad_alloc();
  std::memcpy(p, &n, sizeof n);
  return static_cast<char*>(p) + kHeader;
}
void operator delete[](void* p) noexcept {
  if (p == nullptr) return;
  char* block = static_cast<char*>(p) - kHeader;
  size_t n = 0;
  std::memcpy(&n, block, sizeof n);
  if (std::string_view(static_cast<const char*>(p), n).find(kFreedMarker) !=
      std::string_view::npos) {
    ++freedWithMarker;
  }
  std::free(block);
}
void operator delete[](void* p, size_t) noexcept { operator delete[](p); }
