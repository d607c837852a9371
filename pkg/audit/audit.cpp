#include "pkg/audit/audit.h"

#include <re2/re2.h>

#include "pkg/audit/tag_scan.h"
#include "pkg/util/line_pattern.h"

namespace audit {

namespace {

// A function-local static is compiled on its first use, whatever the order in
// which the program's static objects are set up, and is never destroyed, so no
// use can come before or after its lifetime.
const RE2& auditItem() {
  static const RE2* const compiled =
      new RE2(R"((?m)^\s*<custom_item>|^\s*<item>|^\s*<report)", util::LinePatternOptions());
  return *compiled;
}

// Compiles the pattern when the program starts rather than on the first file.
[[maybe_unused]] const RE2& compiledAtStart = auditItem();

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
    if (!util::LineBeginsBefore(content, &start)) continue;
    if (auditItem().Match(text, start, at + length, RE2::UNANCHORED, nullptr, 0)) return true;
  }
  return false;
}

}  // namespace audit
