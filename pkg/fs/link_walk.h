// Following symbolic links by hand, one element of a name at a time, so
// that a link another user may have planted is judged before it is
// followed, whatever the system's own settings for links.
#ifndef SEALWRIGHT_PKG_FS_LINK_WALK_H_
#define SEALWRIGHT_PKG_FS_LINK_WALK_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "fs/read_file.h"
#include "util/result.h"
#include "util/unique_fd.h"

namespace fs {

// Which links a walk follows.
enum class FollowRule {
  // On the way to a write: only a link that belongs to this process's user
  // or to root, and in a sticky, world-writable directory only one that
  // belongs to this user or to the directory's owner.
  Write,
  // On the way to a read: in a sticky, world-writable directory only a
  // link that belongs to this user or to the directory's owner; elsewhere
  // any link.
  Read,
};

// Whether a link owned by linkOwner, in the directory whose status is dir,
// may be followed under rule.
bool MayFollow(FollowRule rule, uid_t linkOwner, const struct stat& dir);

// A link's target and owner, both read from the one link.
struct LinkTarget {
  std::string target;
  uid_t owner;
};

// Reads the link name, looked up from the directory open on at (or
// AT_FDCWD). Where the system can, target and owner come from the link
// itself, held open, so that a link swapped for another between the two
// is never taken for the first one. Fails with the errno of the call that
// failed (EINVAL when name is no link by now).
util::Result<LinkTarget> ReadLink(int at, const std::string& name);

// Where a name leads once its symbolic links are followed.
struct Resolved {
  // The name of the file, which holds no link and may not exist yet.
  std::string name;
  // The outcome of looking at it: 0, or the errno of the first lstat that
  // failed on the way.
  int lstatErrno;
  // The directory that holds name, as the walk looked at it; none where it
  // took no look of its own (".", "/", or named by leading ".." elements).
  std::optional<fs::FileId> dir = std::nullopt;
  // The lstat failed above name's directory, so there is none to write in.
  bool aboveDir = false;
};

// Walks name, looked up from the directory open on base (or AT_FDCWD), one
// element at a time, following each symbolic link on the way (in a
// directory of the name as at its end) that rule allows, and gives the
// name of the file it leads to, from base. When links cannot be read, or
// are more than the system follows, it gives ELOOP with name itself, so
// that opening name without following a link reports why. A link the rule
// refuses fails with "open path: permission denied", as the system's own
// refusal to follow a link reads.
util::Result<Resolved> ResolveLinks(int base, const std::string& name, const std::string& path,
                                    FollowRule rule);

// Opens the directory that holds resolved's name, from base, which must be
// the one the walk looked at: a user who may write above it could
// otherwise put a link to another directory, or another directory, in its
// place after the look. Failures read "open path: reason", "file changed
// while being signed" for a directory that is not the one looked at.
util::Result<util::UniqueFd> OpenDirectoryOf(int base, const Resolved& resolved,
                                             const std::string& path);

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_LINK_WALK_H_
