#include "check/plugin.h"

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
const RE2& pluginItem() {
  static const RE2* const compiled =
      new RE2(R"((?m)^\s*script_name\s*\(|^\s*script_id\s*\()", util::LinePatternOptions());
  return *compiled;
}

// Compiles the pattern when the program starts rather than on the first file.
[[maybe_unused]] const RE2& compiledAtStart = pluginItem();

constexpr std::string_view kCallPrefix = "script_";

// Where 's', 'p' and '_' stand as in "script_", among the 16 positions from
// p; reads six bytes past them.
constexpr size_t kReach = 6;
constexpr auto candidatesAt = [](const char* p) {
  return (util::LoadBlock(p) == 's') & (util::LoadBlock(p + 4) == 'p') &
         (util::LoadBlock(p + 6) == '_');
};

constexpr auto callAt = [](std::string_view rest) -> size_t {
  return rest.size() >= kCallPrefix.size() &&
                 std::memcmp(rest.data(), kCallPrefix.data(), kCallPrefix.size()) == 0
             ? kCallPrefix.size()
             : 0;
};

bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// Every match is "^", white space, "script_", lower-case letters ("name" or
// "id"), white space and the "(" that ends it. So a match through the
// "script_" at `at` ends at or before just past the first byte after the
// "script_" that is neither a lower-case letter nor white space (the match's
// "(", if there is a match).
constexpr auto callWindowEnd = [](std::string_view content, util::Literal call) {
  size_t end = call.at + call.length;
  while (end < content.size() && (isLower(content[end]) || util::IsPatternSpace(content[end])))
    ++end;
  return end < content.size() ? end + 1 : end;
};

}  // namespace

bool IsPlugin(std::string_view content) {
  return util::MatchesNearLiterals<kReach>(pluginItem(), content, candidatesAt, callAt,
                                           callWindowEnd);
}

}  // namespace check

namespace check {
namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text begins with word (lower case) in any case.
bool startsWithFolded(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (asciiLower(text[i]) != word[i]) return false;
  }
  return true;
}

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where "script_" may begin in any case, among the 16 positions from p: an
// "s" and a "p" with the case bit set either way, and the "_"; reads six
// bytes past them. Setting 0x20 folds only the two letters onto "s" and "p".
constexpr auto foldedCandidatesAt = [](const char* p) {
  return ((util::LoadBlock(p) | 0x20) == 's') & ((util::LoadBlock(p + 4) | 0x20) == 'p') &
         (util::LoadBlock(p + 6) == '_');
};

constexpr auto foldedCallAt = [](std::string_view rest) -> size_t {
  return startsWithFolded(rest, kCallPrefix) ? kCallPrefix.size() : 0;
};

}  // namespace

bool MentionsPluginCall(std::string_view content) {
  for (util::Literal found =
           util::NextLiteral<kReach>(content, 0, foldedCandidatesAt, foldedCallAt);
       found.at != std::string_view::npos;
       found = util::NextLiteral<kReach>(content, found.at + 1, foldedCandidatesAt, foldedCallAt)) {
    std::string_view rest = content.substr(found.at + found.length);
    const size_t name = startsWithFolded(rest, "id") ? 2 : startsWithFolded(rest, "name") ? 4 : 0;
    if (name == 0) continue;
    rest.remove_prefix(name);
    while (!rest.empty() && isAsciiSpace(rest.front())) rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '(') return true;
  }
  return false;
}

}  // namespace check
