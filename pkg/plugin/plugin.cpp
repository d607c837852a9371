#include "pkg/plugin/plugin.h"

#include <re2/re2.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#include "pkg/util/byte_blocks.h"
#include "pkg/util/line_literal_search.h"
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

}  // namespace plugin

namespace plugin {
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

}  // namespace

bool MentionsPluginCall(std::string_view content) {
  // Every call has its "_" at a fixed place after "script", so the search
  // runs from one underscore to the next, and looks around each.
  constexpr std::string_view kScript = "script";
  for (size_t at = content.find('_', kScript.size()); at != std::string_view::npos;
       at = content.find('_', at + 1)) {
    if (!startsWithFolded(content.substr(at - kScript.size()), kScript)) continue;
    std::string_view rest = content.substr(at + 1);
    size_t name = startsWithFolded(rest, "id") ? 2 : startsWithFolded(rest, "name") ? 4 : 0;
    if (name == 0) continue;
    rest.remove_prefix(name);
    while (!rest.empty() && isAsciiSpace(rest.front())) rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '(') return true;
  }
  return false;
}

}  // namespace plugin
