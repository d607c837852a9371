// Whole-file reading.
#ifndef SEALWRIGHT_UTIL_FILE_H_
#define SEALWRIGHT_UTIL_FILE_H_

#include <sys/types.h>

#include <string>
#include <utility>

#include "pkg/util/buffer.h"
#include "pkg/util/error.h"

namespace util {

// Which file a name led to: names change, the device and inode do not.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// Reads the whole file at path in as few reads as its size allows; read,
// when given, receives which file that was. Errors read "open path: reason"
// or "read path: reason".
std::pair<Buffer, Error> ReadFile(const std::string& path, FileId* read = nullptr);

}  // namespace util

#endif  // SEALWRIGHT_UTIL_FILE_H_
