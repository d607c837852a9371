// Reading a file whose name may lead through links that another user put
// there.
#include <fcntl.h>

#include <cerrno>
#include <string>

#include "fs/read_file.h"
#include "link_walk.h"
#include "util/path.h"
#include "util/result.h"
#include "util/syserr.h"

namespace fs {

using util::Result;

// Links are followed by hand: in a sticky, world-writable directory such as
// /tmp, only a link that belongs to this
// user or to the directory's owner, whatever the system's own setting, so
// that another user's link there cannot make us read, and sign into a file
// they can read, what only we may read. The directory that holds the file
// is the one the walk looked at, and a link put at the file's name after
// the walk is walked again.
Result<FileBytes> ReadStoredFileThroughTrustedLinks(const std::string& path) {
  // Most names hold no link: then the system's lookup is the walk.
  Result<FileBytes> plain = ReadStoredFileWithoutLinks(path);
  if (plain.ok() || (plain.error().errnum() != ELOOP && plain.error().errnum() != ENOTSUP)) {
    return plain;
  }
  constexpr int kAttempts = 8;
  for (int attempt = 1;; ++attempt) {
    Result<Resolved> resolved = ResolveLinks(AT_FDCWD, path, path, FollowRule::Read);
    if (!resolved.ok()) return resolved.error();
    if (resolved->lstatErrno != 0) return util::SysError("open", path, resolved->lstatErrno);
    Result<util::UniqueFd> dir = OpenDirectoryOf(AT_FDCWD, *resolved, path);
    if (!dir.ok()) return dir.error();
    Result<FileBytes> file = ReadStoredFileAt(dir->get(), util::BaseName(resolved->name), path);
    if (file.ok() || file.error().errnum() != ELOOP || attempt == kAttempts) return file;
  }
}

}  // namespace fs
