// Shell patterns that choose which paths below a directory belong to a
// release.
#ifndef SEALWRIGHT_PKG_FS_PATTERNS_H_
#define SEALWRIGHT_PKG_FS_PATTERNS_H_

#include <string>
#include <string_view>
#include <vector>

namespace fs {

// --include and --exclude patterns, matched with fnmatch(3) without flags
// (so "*" and "?" match "/" too, and a leading "." needs no dot) against a
// path relative to the directory it was found under:
//
//   includes {"*.audit"}, excludes {"drafts/*"}:
//     "a.audit" kept, "sub/b.audit" kept, "drafts/c.audit" left out,
//     "README.md" left out
class Patterns {
 public:
  void Include(std::string pattern) { includes_.push_back(std::move(pattern)); }
  void Exclude(std::string pattern) { excludes_.push_back(std::move(pattern)); }

  // No include pattern was given, or one matches relative.
  bool Included(std::string_view relative) const;
  // An exclude pattern matches relative.
  bool Excluded(std::string_view relative) const;
  // Included and not Excluded: a regular file at relative is judged.
  bool Keeps(std::string_view relative) const { return Included(relative) && !Excluded(relative); }

 private:
  std::vector<std::string> includes_;
  std::vector<std::string> excludes_;
};

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_PATTERNS_H_
