// Which files of a tree a run keeps: --include and --exclude patterns.
#ifndef SEALWRIGHT_PKG_FILELIST_PATH_FILTER_H_
#define SEALWRIGHT_PKG_FILELIST_PATH_FILTER_H_

#include <string>
#include <vector>

namespace filelist {

// Shell patterns, matched by fnmatch(3) without FNM_PATHNAME (so "*" also
// matches "/") against a path relative to the directory given:
//
//   include {}, exclude {"*.md"}:     "a.audit" kept, "docs/README.md" not
//   include {"unix/*"}, exclude {}:   "unix/ssh.audit" kept, "a.audit" not
struct PathFilter {
  std::vector<std::string> include;  // empty: every path
  std::vector<std::string> exclude;

  // Whether relativePath matches an include pattern (or there is none) and
  // no exclude pattern.
  bool Keeps(const std::string& relativePath) const;
};

}  // namespace filelist

#endif  // SEALWRIGHT_PKG_FILELIST_PATH_FILTER_H_
