#include "pkg/plugin/plugin.h"

#include <re2/re2.h>

#include "pkg/plugin/call_scan.h"

namespace plugin {

namespace {

// Latin-1 makes every byte one character, so content that is not valid UTF-8
// is still searched byte by byte with the meaning the pattern has for text:
// such a byte is an ordinary character, never white space, never part of a
// name. \s stays RE2's ASCII class (tab, line feed, form feed, carriage return,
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
const RE2& pluginItem() {
  static const RE2* const compiled =
      new RE2(R"((?m)^\s*script_name\s*\(|^\s*script_id\s*\()", patternOptions());
  return *compiled;
}

// Compiles the pattern when the program starts rather than on the first file.
[[maybe_unused]] const RE2& compiledAtStart = pluginItem();

// RE2's \s.
bool isSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// Moves *start back over the white space before it. True when a line begins
// within that white space or right at its start: only then can "^\s*" end at
// the old *start.
bool lineBeginsBefore(std::string_view content, size_t* start) {
  bool lineFeed = false;
  while (*start > 0 && isSpace(content[*start - 1])) lineFeed |= content[--*start] == '\n';
  return lineFeed || *start == 0;
}

}  // namespace

// Every match is "^", white space, "script_", lower-case letters ("name" or
// "id"), white space and the "(" that ends it. So a match through the
// "script_" at `at` lies wholly within [start, end): start is where the white
// space before `at` begins, end is just past the first byte after the
// "script_" that is neither a lower-case letter nor white space (the match's
// "(", if there is a match). RE2, given the whole content as context, treats
// "^" at the window's start exactly as in a search of the whole content. So
// asking RE2 about the window of each "script_" that has a line start before
// it gives the answer of one search over everything, while the scan for
// "script_" runs at memory speed.
bool IsPlugin(std::string_view content) {
  const re2::StringPiece text(content.data(), content.size());
  for (size_t at = nextCall(content, 0); at != std::string_view::npos;
       at = nextCall(content, at + 1)) {
    size_t start = at;
    if (!lineBeginsBefore(content, &start)) continue;
    size_t end = at + kCallPrefix.size();
    while (end < content.size() && (isLower(content[end]) || isSpace(content[end]))) ++end;
    if (end < content.size()) ++end;
    if (pluginItem().Match(text, start, end, RE2::UNANCHORED, nullptr, 0)) return true;
  }
  return false;
}

}  // namespace plugin
