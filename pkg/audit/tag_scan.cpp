#include "pkg/audit/tag_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace audit {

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

// Where '<' is followed by 'c', 'i' or 'r', as at the start of every tag,
// among the 16 positions from p.
Mask pairsAt(const char* p) {
  const Block first = loadBlock(p), second = loadBlock(p + 1);
  return (first == '<') & ((second == 'c') | (second == 'i') | (second == 'r'));
}

// The length of the tag at p, which holds '<' and then 'c', 'i' or 'r', or 0.
size_t tagAt(const char* p, size_t left) {
  const std::string_view tag = p[1] == 'c' ? "<custom_item>" : p[1] == 'i' ? "<item>" : "<report";
  return left >= tag.size() && std::memcmp(p, tag.data(), tag.size()) == 0 ? tag.size() : 0;
}

}  // namespace

size_t nextTag(std::string_view text, size_t from, size_t* length) {
  const char* bytes = text.data();
  const size_t size = text.size();
  size_t at = from;
  constexpr size_t kStep = 32;
  for (; at <= size && size - at >= kStep + 1; at += kStep) {
    const Mask low = pairsAt(bytes + at), high = pairsAt(bytes + at + 16);
    if (!anySet(low | high)) continue;
    for (uint32_t hits = bitsOf(low) | bitsOf(high) << 16; hits != 0; hits &= hits - 1) {
      const size_t i = at + std::countr_zero(hits);
      if ((*length = tagAt(bytes + i, size - i)) != 0) return i;
    }
  }
  for (; at + 1 < size; ++at) {
    const char second = bytes[at + 1];
    if (bytes[at] != '<' || (second != 'c' && second != 'i' && second != 'r')) continue;
    if ((*length = tagAt(bytes + at, size - at)) != 0) return at;
  }
  return std::string_view::npos;
}

}  // namespace audit
