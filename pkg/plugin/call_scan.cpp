/*
 * Finds the next "script_" by testing three of its bytes at 32 positions per step and confirming
 * candidates with a full compare, then tries the tail byte by byte.
 */
#include "pkg/plugin/call_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "pkg/util/byte_blocks.h"

namespace plugin {

namespace {

// Where 's', 'p' and '_' stand as in "script_", among the 16 positions from p.
util::Mask candidatesAt(const char* p) {
  return (util::LoadBlock(p) == 's') & (util::LoadBlock(p + 4) == 'p') &
         (util::LoadBlock(p + 6) == '_');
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
  // The second half's last load ends at at + 16 + 6 + 16, so 38 bytes must remain; at <= size
  // keeps the subtraction from wrapping.
  for (; at <= size && size - at >= kStep + kReach; at += kStep) {
    const util::Mask low = candidatesAt(bytes + at), high = candidatesAt(bytes + at + 16);
    if (!util::AnySet(low | high)) continue;
    // Lowest bit first, so the earliest match wins; bit 20 is position at + 20.
    for (uint32_t hits = util::BitsOf(low) | util::BitsOf(high) << 16; hits != 0;
         hits &= hits - 1) {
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
