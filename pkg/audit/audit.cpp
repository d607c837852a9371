#include "pkg/audit/audit.h"

#include <re2/re2.h>

#include "pkg/audit/tag_scan.h"

namespace audit {

namespace {

// Latin-1 makes every byte one character, so content that is not valid UTF-8
// is still searched byte by byte with the meaning the pattern has for text:
// such a byte is an ordinary character, never white space, never part of a
// tag. \s stays RE2's ASCII class (tab, line feed, form feed, carriage return,
// space) in either encoding. never_nl stays off, as \s* must cross line feeds.
RE2::Options patternOptions() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_never_capture(true);
  return options;
}

// A function-local static is compiled on its first use, whatever the order in
// which the program's static objects are set up, and is never destroyed, so no
// use can come before or after its lifetime.
const RE2& auditItem() {
  static const RE2* const compiled =
      new RE2(R"((?m)^\s*<custom_item>|^\s*<item>|^\s*<report)", patternOptions());
  return *compiled;
}

// Compiles the pattern when the program starts rather than on the first file.
[[maybe_unused]] const RE2& compiledAtStart = auditItem();

// RE2's \s.
bool isSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Moves *start back over the white space before it. True when a line begins
// within that white space or right at its start: only then can "^\s*" end at
// the old *start.
bool lineBeginsBefore(std::string_view content, size_t* start) {
  bool lineFeed = false;
  while (*start > 0 && isSpace(content[*start - 1])) lineFeed |= content[--*start] == '\n';
  return lineFeed || *start == 0;
}

}  // namespace

// Every match is "^", white space and one of the tags, so it ends with the tag
// at some `at` and lies wholly within [start, at + length), start being where
// the white space before `at` begins. RE2, given the whole content as context,
// treats "^" at the window's start exactly as in a search of the whole
// content. So asking RE2 about the window of each tag that has a line start
// before it gives the answer of one search over everything, while the scan for
// tags runs at memory speed.
bool IsAudit(std::string_view content) {
  const re2::StringPiece text(content.data(), content.size());
  size_t length = 0;
  for (size_t at = nextTag(content, 0, &length); at != std::string_view::npos;
       at = nextTag(content, at + 1, &length)) {
    size_t start = at;
    if (!lineBeginsBefore(content, &start)) continue;
    if (auditItem().Match(text, start, at + length, RE2::UNANCHORED, nullptr, 0)) return true;
  }
  return false;
}

}  // namespace audit
