// Whole-file reading.
#ifndef SEALWRIGHT_UTIL_FILE_H_
#define SEALWRIGHT_UTIL_FILE_H_

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "pkg/util/buffer.h"
#include "pkg/util/error.h"
#include "pkg/util/result.h"

namespace util {

// Which file a name led to: names change, the device and inode do not.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// A file read whole, and which file that was (a default FileId, matching
// none, when the system could not tell).
struct FileBytes {
  Buffer bytes;
  FileId id;
};

// Reads the whole file at path in as few reads as its size allows. Errors
// read "open path: reason" or "read path: reason"; a file that does not fit
// in memory is "read path: cannot allocate memory".
Result<FileBytes> ReadFile(const std::string& path);

// As ReadFile, for a file kept on disk: a FIFO, socket or device found at
// path (put there after the name was seen as a regular file) fails with
// "open path: not a regular file" without waiting for it. Without
// followLinks, a symbolic link at path is not followed and the open fails
// with the system's reason (ELOOP on Linux and macOS).
Result<FileBytes> ReadStoredFile(const std::string& path, bool followLinks = true);

// As ReadFile into *out, but fails with "read path: file too large" once more
// than limit bytes came in, so endless files end too; on failure *out keeps
// what was read. The blocks *out leaves while growing are wiped as the
// buffer's kind says, and so is the last one when it is freed.
Error ReadFileAtMost(const std::string& path, size_t limit, Buffer* out);

}  // namespace util

#endif  // SEALWRIGHT_UTIL_FILE_H_
