#include "check/audit.h"

#include <re2/re2.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#include "util/byte_blocks.h"
#include "util/line_literal_search.h"
#include "util/line_pattern.h"

namespace check {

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

// Where '<' is followed by 'c', 'i' or 'r', as at the start of every tag,
// among the 16 positions from p; reads one byte past them.
constexpr size_t kReach = 1;
constexpr auto pairsAt = [](const char* p) {
  const util::Block first = util::LoadBlock(p), second = util::LoadBlock(p + 1);
  return (first == '<') & ((second == 'c') | (second == 'i') | (second == 'r'));
};

// The length of the tag that rest begins with, or 0.
constexpr auto tagAt = [](std::string_view rest) -> size_t {
  if (rest.size() < 2) return 0;
  const std::string_view tag = rest[1] == 'c'   ? "<custom_item>"
                               : rest[1] == 'i' ? "<item>"
                                                : "<report";
  return rest.size() >= tag.size() && std::memcmp(rest.data(), tag.data(), tag.size()) == 0
             ? tag.size()
             : 0;
};

}  // namespace

// Every match is "^", white space and one of the tags, so it ends with the tag
// at some `at` and lies wholly within [start, at + length), start being where
// the white space before `at` begins.
bool IsAudit(std::string_view content) {
  return util::MatchesNearLiterals<kReach>(
      auditItem(), content, pairsAt, tagAt,
      [](std::string_view, util::Literal tag) { return tag.at + tag.length; });
}

}  // namespace check
