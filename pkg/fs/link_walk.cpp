// The system follows the links in a name as it looks it up, and where it
// checks who planted them at all (Linux's fs.protected_symlinks) the check
// is a setting that may be off, covers sticky directories alone, and
// cannot tell a write from a read. So the walk here looks at each element
// without following it, and follows a link only once the rule for the use
// at hand allows it. The owner judged is the owner of the link whose
// target is read, not of one looked at a moment before (see ReadLink).
#include "link_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "file_changed.h"
#include "file_system.h"
#include "util/path.h"
#include "util/syserr.h"

namespace fs {
namespace {

using util::Error;
using util::Result;

// Stands, among the elements of a walk, for a name's final "/" or "/.":
// what is walked by then must be a directory, as the system's lookup of
// "file/" says. No element of a name holds a "/".
const char kMustBeDirectory[] = "/";

// The elements of path from last to first, so that the next one to walk is
// at the back; empty elements and "." are left out, but a final "/" or "/."
// after an element is kept as kMustBeDirectory.
std::vector<std::string> elementsLastFirst(std::string_view path) {
  std::vector<std::string> elements;
  const size_t end = path.find_last_not_of("/.");
  if (end != std::string_view::npos && end + 1 < path.size()) {
    const std::string_view tail = path.substr(end + 1);
    // "x/" or "x/.", not the dots of a name such as "a.." or "..".
    if (tail[0] == '/' && tail.find("..") == std::string_view::npos) {
      elements.emplace_back(kMustBeDirectory);
    }
  }
  while (!path.empty()) {
    size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!last.empty() && last != ".") elements.emplace_back(last);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  }
  return elements;
}

fs::FileId idOf(const struct stat& st) { return fs::FileId{st.st_dev, st.st_ino}; }

Error failedWith(const char* call, int errnum) {
  return Error::System(std::string(call) + ": " + util::Reason(errnum), errnum);
}

// Reads the link open on fd (or named name from at, where fd is -1) whole:
// its size may change between the look and the read.
Result<std::string> readTarget(int fd, int at, const std::string& name, off_t size) {
  std::string target(static_cast<size_t>(size > 0 ? size : 256), '\0');
  for (;;) {
    ssize_t n = fd >= 0 ? ::readlinkat(fd, "", target.data(), target.size())
                        : ::readlinkat(at, name.c_str(), target.data(), target.size());
    if (n < 0) return failedWith("readlink", errno);
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

bool MayFollow(FollowRule rule, uid_t linkOwner, const struct stat& dir) {
  const uid_t self = ::geteuid();
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  if (shared && linkOwner != self && linkOwner != dir.st_uid) return false;
  return rule == FollowRule::Read || linkOwner == self || linkOwner == 0;
}

Result<LinkTarget> ReadLink(int at, const std::string& name) {
  struct stat st;
#if defined(__linux__) && defined(O_PATH)
  // The link itself held open: its owner and its target are one link's.
  util::UniqueFd fd(::openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return failedWith("open", errno);
  Result<std::string> target = failedWith("readlink", EINVAL);
  if (::fstat(fd.get(), &st) != 0) {
    target = failedWith("fstat", errno);
  } else if (S_ISLNK(st.st_mode)) {
    target = readTarget(fd.get(), at, name, st.st_size);
  }
  fd.reset();
#else
  // Elsewhere the look and the read are two calls on the name.
  if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return failedWith("lstat", errno);
  if (!S_ISLNK(st.st_mode)) return failedWith("readlink", EINVAL);
  Result<std::string> target = readTarget(-1, at, name, st.st_size);
#endif
  if (!target.ok()) return target.error();
  return LinkTarget{*std::move(target), st.st_uid};
}

Result<Resolved> ResolveLinks(int base, const std::string& name, const std::string& path,
                              FollowRule rule) {
  static const int most = SymlinkLimit();
  if (name.empty()) return Resolved{name, ENOENT};
  const Resolved unreadable{name, ELOOP};
  std::vector<std::string> pending = elementsLastFirst(name);
  // What is walked so far, free of links: "" is base.
  std::string walked = name[0] == '/' ? "/" : "";
  // What the walk saw at each element of walked, so that the directory the
  // write goes to can be told from one put in its place afterwards.
  std::vector<std::optional<fs::FileId>> seen;
  auto join = [&](const std::string& element) {
    if (walked.empty()) return element;
    return walked.back() == '/' ? walked + element : walked + "/" + element;
  };
  struct stat st;
  bool looked = false;
  // The name ends in kMustBeDirectory, after a directory: what the
  // element before it could not be is refused when it is looked at.
  bool finalSlash = false;
  int links = 0;
  while (!pending.empty()) {
    const std::string element = std::move(pending.back());
    pending.pop_back();
    if (element == kMustBeDirectory) {
      finalSlash = pending.empty();
      continue;
    }
    // Below a name that holds no link, ".." is the directory above it.
    if (element == "..") {
      size_t slash = walked.rfind('/');
      const std::string_view last = slash == std::string::npos
                                        ? std::string_view(walked)
                                        : std::string_view(walked).substr(slash + 1);
      if (walked.empty() || last == "..") {
        walked = join(element);
        seen.emplace_back();
      } else if (walked != "/") {
        walked.resize(slash == std::string::npos ? 0 : slash == 0 ? 1 : slash);
        if (!seen.empty()) seen.pop_back();
      }
      looked = false;
      continue;
    }
    const std::string next = join(element);
    int err = ::fstatat(base, next.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ? errno : 0;
    if (err == 0 && !pending.empty() && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
      err = ENOTDIR;
    }
    if (err != 0) {
      // A name that must be a directory, and is none: nothing may be made
      // there, nor written.
      if (pending.size() == 1 && pending.back() == kMustBeDirectory) {
        return util::SysError("open", path, err);
      }
      // Nothing lies beyond a name that is not there or no directory:
      // opening the whole name says so.
      Resolved missing{next, err};
      for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (*it != kMustBeDirectory) missing.name.append("/");
        missing.name.append(*it);
      }
      if (!pending.empty()) {
        missing.aboveDir = true;
      } else if (!seen.empty()) {
        missing.dir = seen.back();
      }
      return missing;
    }
    looked = true;
    if (!S_ISLNK(st.st_mode)) {
      walked = next;
      seen.push_back(idOf(st));
      continue;
    }
    // The directory that holds the link is walked, so free of links.
    struct stat dirSt;
    const std::string dir = walked.empty() ? std::string(1, '.') : walked;
    if (::fstatat(base, dir.c_str(), &dirSt, 0) != 0 || !MayFollow(rule, st.st_uid, dirSt)) {
      return util::SysError("open", path, EACCES);
    }
    if (++links > most) return unreadable;
    Result<LinkTarget> link = ReadLink(base, next);
    if (!link.ok() || link->target.empty()) return unreadable;
    // The link read may not be the one looked at.
    if (!MayFollow(rule, link->owner, dirSt)) return util::SysError("open", path, EACCES);
    const std::string& target = link->target;
    if (target[0] == '/') {
      // assign, not "=": GCC 12 at -O2 takes a one-character literal
      // assigned to a string for an overlapping copy (-Wrestrict).
      walked.assign(1, '/');
      seen.clear();
    }
    for (std::string& e : elementsLastFirst(target)) pending.push_back(std::move(e));
    looked = false;
  }
  if (walked.empty()) walked.assign(1, '.');
  if (!looked && ::fstatat(base, walked.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return Resolved{walked, errno};
  }
  // A name with a final slash, or led to by a link with one, only ever
  // names a directory, and keeps it.
  if (finalSlash && walked.back() != '/') walked += '/';
  Resolved found{std::move(walked), 0};
  if (seen.size() >= 2) found.dir = seen[seen.size() - 2];
  return found;
}

Result<util::UniqueFd> OpenDirectoryOf(int base, const Resolved& resolved,
                                       const std::string& path) {
  Result<util::UniqueFd> dir = OpenDirectory(base, util::DirectoryPart(resolved.name));
  if (!dir.ok()) {
    const int err = dir.error().errnum();
    // A link, or no directory, where the walk found a directory.
    if (resolved.dir && (err == ELOOP || err == ENOTDIR)) return FileChanged("open", path);
    return util::SysError("open", path, err);
  }
  if (!resolved.dir) return dir;
  struct stat st;
  if (::fstat(dir->get(), &st) != 0) return util::SysError("open", path, errno);
  if (idOf(st) != *resolved.dir) return FileChanged("open", path);
  return dir;
}

}  // namespace fs
