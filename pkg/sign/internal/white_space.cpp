#include "internal/white_space.h"

#include <array>

namespace sign::internal {
namespace {

// The multi-byte white space characters in UTF-8. UTF-8 is self-synchronising,
// so a character at either end of the text is recognised by its exact
// encoding: no longer or broken sequence ends or starts with one of these.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
    "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86",
    "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8",
    "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80",
};

bool isAsciiSpace(char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// Length of the white space character that text starts with, or 0.
size_t leadingSpace(std::string_view text) {
  if (text.empty()) return 0;
  if (isAsciiSpace(text.front())) return 1;
  for (std::string_view s : kWideSpaces) {
    if (text.starts_with(s)) return s.size();
  }
  return 0;
}

// Length of the white space character that text ends with, or 0.
size_t trailingSpace(std::string_view text) {
  if (text.empty()) return 0;
  if (isAsciiSpace(text.back())) return 1;
  for (std::string_view s : kWideSpaces) {
    if (text.ends_with(s)) return s.size();
  }
  return 0;
}

}  // namespace

std::string_view TrimWhiteSpace(std::string_view text) {
  while (size_t n = leadingSpace(text)) text.remove_prefix(n);
  while (size_t n = trailingSpace(text)) text.remove_suffix(n);
  return text;
}

}  // namespace sign::internal
