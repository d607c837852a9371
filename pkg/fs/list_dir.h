// Sorted listing of one directory.
#ifndef SEALWRIGHT_PKG_FS_LIST_DIR_H_
#define SEALWRIGHT_PKG_FS_LIST_DIR_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "util/error.h"

namespace fs {

// What a status call on an entry gave, following links as stat(2) does:
// its type, device and inode, or the errno of the call that failed.
struct EntryStatus {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  int error = 0;
};

// One entry of a listing.
struct ListedEntry {
  std::string name;
  EntryStatus status;
};

// Replaces entries with those of the directory path, without "." and "..",
// in ascending byte order of their names, each with its status taken
// through the open directory: the kernel resolves the name alone, not the
// whole path again. Fails with "open path: ..." or "readdir path: ...".
util::Error ListDir(const std::string& path, std::vector<ListedEntry>* entries);

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_LIST_DIR_H_
