#include "fs/patterns.h"

#include <fnmatch.h>

namespace fs {
namespace {

bool anyMatches(const std::vector<std::string>& patterns, std::string_view relative) {
  if (patterns.empty()) return false;
  // fnmatch takes a C string; a name holds no NUL, so the copy is the name.
  const std::string text(relative);
  for (const std::string& pattern : patterns) {
    if (::fnmatch(pattern.c_str(), text.c_str(), 0) == 0) return true;
  }
  return false;
}

}  // namespace

bool Patterns::Included(std::string_view relative) const {
  return includes_.empty() || anyMatches(includes_, relative);
}

bool Patterns::Excluded(std::string_view relative) const { return anyMatches(excludes_, relative); }

}  // namespace fs
