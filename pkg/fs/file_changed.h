// What the write path says when the file it looks at is no longer the one
// it looked at before: the same words wherever in the path that is found.
#ifndef SEALWRIGHT_PKG_FS_FILE_CHANGED_H_
#define SEALWRIGHT_PKG_FS_FILE_CHANGED_H_

#include <sys/stat.h>

#include <string>

#include "util/error.h"

namespace fs {

// The failure of a write that would not go to the file it must go to:
// "op path: file changed while being signed".
inline util::Error FileChanged(const std::string& op, const std::string& path) {
  return util::Error::OnPath(op, path, "file changed while being signed");
}

// Whether two statuses are of one file.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_FILE_CHANGED_H_
