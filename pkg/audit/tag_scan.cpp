#include "pkg/audit/tag_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "pkg/util/byte_blocks.h"

namespace audit {

namespace {

// Where '<' is followed by 'c', 'i' or 'r', as at the start of every tag,
// among the 16 positions from p.
util::Mask pairsAt(const char* p) {
  const util::Block first = util::LoadBlock(p), second = util::LoadBlock(p + 1);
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
    const util::Mask low = pairsAt(bytes + at), high = pairsAt(bytes + at + 16);
    if (!util::AnySet(low | high)) continue;
    for (uint32_t hits = util::BitsOf(low) | util::BitsOf(high) << 16; hits != 0;
         hits &= hits - 1) {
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
