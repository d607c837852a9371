// Whole-file reading.
#ifndef SEALWRIGHT_PKG_FS_READ_FILE_H_
#define SEALWRIGHT_PKG_FS_READ_FILE_H_

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "util/buffer.h"
#include "util/error.h"
#include "util/result.h"

namespace fs {

// Which file a name led to: names change, the device and inode do not.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// A file read whole, and which file that was (a default FileId, matching
// none, when the system could not tell).
struct FileBytes {
  util::Buffer bytes;
  FileId id;
  // Its permission bits; 0600 when the system could not tell.
  mode_t mode = 0600;
};

// Reads the whole file at path in as few reads as its size allows. Errors
// read "open path: reason" or "read path: reason"; a file that does not fit
// in memory is "read path: cannot allocate memory".
util::Result<FileBytes> ReadFile(const std::string& path);

// As ReadFile, for a file kept on disk: a FIFO, socket or device found at
// path (put there after the name was seen as a regular file) fails with
// "open path: not a regular file" without waiting for it. Without
// followLinks, a symbolic link at path is not followed and the open fails
// with the system's reason (ELOOP on Linux and macOS).
util::Result<FileBytes> ReadStoredFile(const std::string& path, bool followLinks = true);

// As ReadStoredFile where no symbolic link stands anywhere on path; fails
// with ELOOP where one does, and with ENOTSUP where the system cannot tell
// (before Linux 5.6, and elsewhere), so that the caller follows the links
// itself. One call where there are none.
util::Result<FileBytes> ReadStoredFileWithoutLinks(const std::string& path);

// As ReadStoredFile, following links by hand where a name holds one: in a
// sticky, world-writable directory only a link of this user's or of the
// directory's owner, whatever the system's own setting (see FollowRule::Read).
util::Result<FileBytes> ReadStoredFileThroughTrustedLinks(const std::string& path);

// As ReadStoredFile for name, looked up from the directory open on dir (or
// AT_FDCWD) without following a link at its last element (ELOOP), and
// named path in errors.
util::Result<FileBytes> ReadStoredFileAt(int dir, const std::string& name, const std::string& path);

// The bytes of the file at path, as ReadFile reads them, in a buffer of
// kind kind; fails with "read path: file too large" once more than limit
// bytes came in, so endless files end too. Every block the read leaves
// while growing is wiped as kind says, and so is what a failed read had
// read, and the last block when it is freed.
util::Result<util::Buffer> ReadFileAtMost(const std::string& path, size_t limit,
                                          util::Buffer::Kind kind = util::Buffer::Kind::Plain);

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_READ_FILE_H_
