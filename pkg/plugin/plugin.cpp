#include "pkg/plugin/plugin.h"

#include <re2/re2.h>

#include "pkg/plugin/call_scan.h"
#include "pkg/util/line_pattern.h"

namespace plugin {

namespace {

// A function-local static is compiled on its first use, whatever the order in
// which the program's static objects are set up, and is never destroyed, so no
// use can come before or after its lifetime.
const RE2& pluginItem() {
  static const RE2* const compiled =
      new RE2(R"((?m)^\s*script_name\s*\(|^\s*script_id\s*\()", util::LinePatternOptions());
  return *compiled;
}

// Compiles the pattern when the program starts rather than on the first file.
[[maybe_unused]] const RE2& compiledAtStart = pluginItem();

bool isLower(char c) { return c >= 'a' && c <= 'z'; }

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
    if (!util::LineBeginsBefore(content, &start)) continue;
    size_t end = at + kCallPrefix.size();
    while (end < content.size() && (isLower(content[end]) || util::IsPatternSpace(content[end])))
      ++end;
    if (end < content.size()) ++end;
    if (pluginItem().Match(text, start, end, RE2::UNANCHORED, nullptr, 0)) return true;
  }
  return false;
}

}  // namespace plugin
