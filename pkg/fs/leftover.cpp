/*
 * Builds and recognises the names from one shared set of suffixes, so a name built here from a
 * non-empty base is recognised again and gives that base back. The text alone decides; the disk is
 * not looked at.
 */
#include "fs/leftover.h"

namespace fs {
namespace {

constexpr std::string_view kOld = ".sealwright-old";
constexpr std::string_view kNew = ".sealwright-new";
constexpr std::string_view kTemp = ".tmp-";
constexpr size_t kTempDigits = 16;

bool endsWith(std::string_view text, std::string_view end) {
  // The size test must come first: for a shorter text the subtraction would wrap around and substr
  // would throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool lowerHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string OldCopyName(std::string_view base) {
  return std::string(".").append(base).append(kOld);
}

std::string NewFileName(std::string_view base) {
  return std::string(".").append(base).append(kNew);
}

Leftover LeftoverKind(std::string_view base, std::string* of) {
  // A leading dot and at least one byte of NAME before the suffix.
  if (base.size() < 2 || base[0] != '.') return Leftover::None;
  Leftover kind = Leftover::None;
  size_t suffix = 0;
  if (endsWith(base, kOld)) {
    kind = Leftover::OldCopy;
    suffix = kOld.size();
  } else if (endsWith(base, kNew)) {
    kind = Leftover::NewFile;
    suffix = kNew.size();
  } else if (base.size() > kTemp.size() + kTempDigits &&
             base.substr(base.size() - kTempDigits - kTemp.size(), kTemp.size()) == kTemp &&
             lowerHex(base.substr(base.size() - kTempDigits))) {
    kind = Leftover::Temporary;
    suffix = kTemp.size() + kTempDigits;
  }
  // "..sealwright-old" is refused here: its 16 bytes are one short of 15 + 2.
  if (kind == Leftover::None || base.size() < suffix + 2) return Leftover::None;
  // ".a.txt.tmp-" and 16 digits make 27 bytes, 21 of them suffix, leaving 5 from index 1: "a.txt".
  // A None result leaves *of untouched.
  if (of != nullptr) *of = std::string(base.substr(1, base.size() - suffix - 1));
  return kind;
}

}  // namespace fs
