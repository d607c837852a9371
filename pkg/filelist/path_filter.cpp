/*
 * Tests a relative path against two pattern lists, where an exclude match overrules any include
 * match.
 */
#include "pkg/filelist/path_filter.h"

#include <fnmatch.h>

namespace filelist {
namespace {

bool anyMatches(const std::vector<std::string>& patterns, const std::string& path) {
  for (const std::string& pattern : patterns) {
    if (::fnmatch(pattern.c_str(), path.c_str(), 0) == 0) return true;
  }
  return false;
}

}  // namespace

bool PathFilter::Keeps(const std::string& relativePath) const {
  // Without the empty check, anyMatches would return false for an empty list and every path would
  // be dropped.
  if (!include.empty() && !anyMatches(include, relativePath)) return false;
  return !anyMatches(exclude, relativePath);
}

}  // namespace filelist
