// What the systems we run on do differently with files, one function per
// facility, so that everything else is the same everywhere.
#ifndef SEALWRIGHT_PKG_FS_FILE_SYSTEM_H_
#define SEALWRIGHT_PKG_FS_FILE_SYSTEM_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "util/error.h"
#include "util/result.h"
#include "util/unique_fd.h"

namespace fs {

// The errors below name the system call that failed; errnum() is its errno,
// from which callers make their own messages.

// How many symbolic links the system follows in one name before it gives up.
int SymlinkLimit();

// Sets aside size bytes for the file open on fd where the file system can
// do so; fails with ENOSPC or EDQUOT when they are not there. Other failures
// (a file system that cannot set space aside) are no error: the write will
// tell.
util::Error ReserveSpace(int fd, off_t size);

// Gives the file open on to the extended attributes and the access control
// list of the file open on from, whose status is st, and where the system
// has them its file flags; fails with the errno of the first that could not
// be given.
util::Error CopyExtendedAttributes(int from, int to, const struct stat& st);

// Opens the directory dir, not through a link at its last element, so that
// the calls that take a directory descriptor stay in it whatever becomes of
// its name; it needs no more permission than making a file there does,
// where the system can open a directory for that alone.
util::Result<util::UniqueFd> OpenDirectory(const std::string& dir);
// As OpenDirectory, with dir looked up from the directory open on at (or
// AT_FDCWD).
util::Result<util::UniqueFd> OpenDirectory(int at, const std::string& dir);

// Creates a regular file without a name in the directory dir, looked up from
// the directory open on at (or AT_FDCWD), open for writing, with mode less
// the creation mask as a plain creation would give it, and gives its
// descriptor; LinkUnnamed gives it its name once it is complete, and a file
// never named vanishes with its descriptor. Fails with ENOTSUP where the
// system or the file system makes no such file, or could not name it.
util::Result<util::UniqueFd> CreateUnnamed(int at, const std::string& dir, mode_t mode);

// Gives the file made by CreateUnnamed, open on fd, the name name, looked up
// from the directory open on at (or AT_FDCWD), which must be free: whatever
// is there, a link included, stays as it is and fails with EEXIST.
util::Error LinkUnnamed(int fd, int at, const std::string& name);

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_FILE_SYSTEM_H_
