// Sixteen bytes compared at once, for scans that look for short literals at
// memory speed. The compilers lower these to the platform's vector
// instructions; a comparison gives 0xff in each byte where it holds and 0
// elsewhere.
#ifndef SEALWRIGHT_PKG_UTIL_BYTE_BLOCKS_H_
#define SEALWRIGHT_PKG_UTIL_BYTE_BLOCKS_H_

#include <bit>
#include <cstdint>
#include <cstring>

namespace util {

typedef unsigned char Block __attribute__((vector_size(16)));
typedef signed char Mask __attribute__((vector_size(16)));

inline Block LoadBlock(const char* p) {
  Block block;
  std::memcpy(&block, p, sizeof block);
  return block;
}

inline bool AnySet(Mask mask) {
  uint64_t half[2];
  std::memcpy(half, &mask, sizeof half);
  return (half[0] | half[1]) != 0;
}

// One bit per byte of mask, the first byte in the lowest bit.
inline uint32_t BitsOf(Mask mask) {
  static_assert(std::endian::native == std::endian::little);
  uint64_t half[2];
  std::memcpy(half, &mask, sizeof half);
  // Gathers the top bit of each byte into the top byte.
  constexpr uint64_t kTopBits = 0x8080808080808080u, kGather = 0x0002040810204081u;
  return static_cast<uint32_t>(((half[0] & kTopBits) * kGather) >> 56) |
         static_cast<uint32_t>(((half[1] & kTopBits) * kGather) >> 56) << 8;
}

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_BYTE_BLOCKS_H_
