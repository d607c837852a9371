#include "pkg/plugin/call_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace plugin {

namespace {

// Sixteen bytes compared at once; the compilers lower this to the
// platform's vector instructions. A comparison gives 0xff in each byte where
// it holds and 0 elsewhere.
typedef unsigned char Block __attribute__((vector_size(16)));
typedef signed char Mask __attribute__((vector_size(16)));

Block loadBlock(const char* p) {
  Block block;
  std::memcpy(&block, p, sizeof block);
  return block;
}

bool anySet(Mask mask) {
  uint64_t half[2];
  std::memcpy(half, &mask, sizeof half);
  return (half[0] | half[1]) != 0;
}

// One bit per byte of mask, the first byte in the lowest bit.
uint32_t bitsOf(Mask mask) {
  static_assert(std::endian::native == std::endian::little);
  uint64_t half[2];
  std::memcpy(half, &mask, sizeof half);
  // Gathers the top bit of each byte into the top byte.
  constexpr uint64_t kTopBits = 0x8080808080808080u, kGather = 0x0002040810204081u;
  return static_cast<uint32_t>(((half[0] & kTopBits) * kGather) >> 56) |
         static_cast<uint32_t>(((half[1] & kTopBits) * kGather) >> 56) << 8;
}

// Where 's', 'p' and '_' stand as in "script_", among the 16 positions from p.
Mask candidatesAt(const char* p) {
  return (loadBlock(p) == 's') & (loadBlock(p + 4) == 'p') & (loadBlock(p + 6) == '_');
}

bool callAt(const char* p, size_t left) {
  return left >= kCallPrefix.size() && std::memcmp(p, kCallPrefix.data(), kCallPrefix.size()) == 0;
}

}  // namespace

size_t nextCall(std::string_view text, size_t from) {
  const char* bytes = text.data();
  const size_t size = text.size();
  size_t at = from;
  constexpr size_t kStep = 32;
  constexpr size_t kReach = 6;  // offset of the last byte compared
  for (; at <= size && size - at >= kStep + kReach; at += kStep) {
    const Mask low = candidatesAt(bytes + at), high = candidatesAt(bytes + at + 16);
    if (!anySet(low | high)) continue;
    for (uint32_t hits = bitsOf(low) | bitsOf(high) << 16; hits != 0; hits &= hits - 1) {
      const size_t i = at + std::countr_zero(hits);
      if (callAt(bytes + i, size - i)) return i;
    }
  }
  for (; at < size; ++at) {
    if (callAt(bytes + at, size - at)) return at;
  }
  return std::string_view::npos;
}

}  // namespace plugin
