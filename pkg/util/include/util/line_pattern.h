// What the two content recognisers share: how their patterns are compiled
// and where a "^\s*" can end.
#ifndef SEALWRIGHT_PKG_UTIL_LINE_PATTERN_H_
#define SEALWRIGHT_PKG_UTIL_LINE_PATTERN_H_

#include <re2/re2.h>

#include <cstddef>
#include <string_view>

namespace util {

// Latin-1 makes every byte one character, so content that is not valid UTF-8
// is still searched byte by byte with the meaning the pattern has for text:
// such a byte is an ordinary character, never white space, never part of a
// tag or name. \s stays RE2's ASCII class (tab, line feed, form feed,
// carriage return, space) in either encoding. never_nl stays off, as \s* must
// cross line feeds.
inline RE2::Options LinePatternOptions() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_never_capture(true);
  return options;
}

// RE2's \s.
inline bool IsPatternSpace(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Moves *start back over the white space before it. True when a line begins
// within that white space or right at its start: only then can "^\s*" end at
// the old *start.
inline bool LineBeginsBefore(std::string_view content, size_t* start) {
  bool lineFeed = false;
  while (*start > 0 && IsPatternSpace(content[*start - 1])) {
    lineFeed |= content[--*start] == '\n';
  }
  return lineFeed || *start == 0;
}

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_LINE_PATTERN_H_
