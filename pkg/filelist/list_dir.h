// Sorted listing of one directory.
#ifndef SEALWRIGHT_PKG_FILELIST_LIST_DIR_H_
#define SEALWRIGHT_PKG_FILELIST_LIST_DIR_H_

#include <string>
#include <vector>

#include "pkg/util/error.h"

namespace filelist {

// Replaces names with the entries of the directory path, without "." and "..",
// in ascending byte order. Fails with "open path: ..." or "readdir path: ...".
util::Error ListDir(const std::string& path, std::vector<std::string>* names);

}  // namespace filelist

#endif  // SEALWRIGHT_PKG_FILELIST_LIST_DIR_H_
