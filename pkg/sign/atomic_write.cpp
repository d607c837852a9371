// A plain "open with truncation, write, close" destroys the old file when the
// write then fails (disk full, size limit, I/O error, the process killed), and
// with output over the original that is the user's only copy. So wherever it
// keeps what users rely on, the new content goes into a fresh file beside the
// target, which is renamed over the target only once it is complete; a
// failure removes the fresh file and leaves the target untouched. Where there
// is no file yet and the system can, the new one is made without a name and
// given its name once complete, so that no temporary name ever shows and
// nothing that appears at the name meanwhile is written over (see writeNew).
//
// Renaming would change what users rely on in these cases, which are written
// in place as before:
//  - a file with several hard links: the other names would keep the old
//    content;
//  - anything but a regular file (a device such as /dev/full, a FIFO): it
//    must never be replaced by a regular file;
//  - a directory that admits no new file, or refuses the rename (a sticky
//    directory, a file mounted over), while the file itself is writable;
//  - a file whose owner and group, extended attributes or access control
//    list the new file cannot be given: a member of the file's group would
//    otherwise come to own it, a user its list denies could read it.
// Symbolic links are followed to the file they name, so the links stay links,
// but only this user's and root's (see FollowRule::Write), and another
// user's FIFO, device or, in a sticky directory, file is not written into
// (see refusalOf); nor is a block device. A write
// told which file it must go to (with -R, the file read) goes to that file
// alone, whatever its name leads to by then.
//
// The walk that follows the links looks at each directory by name, and a
// user who may write above one could swap it, for a link to another
// directory say, once it was looked at. So the directory the walk settles
// on is opened once, not through a link at its last element, and checked to
// be the one it looked at (see OpenDirectoryOf); every call after that
// (making the new or unnamed file, naming or renaming it, the last look at
// the target, removing a temporary) goes through that descriptor. A swap
// after the open changes nothing: the file goes into the directory that was
// checked, wherever it has moved. A swap before it fails the write as a
// changed file. What the descriptor does not pin: the walk's own looks,
// which are the checks; a directory the walk took no look of its own at
// (".", "/", or one named by leading ".." elements) is opened without the
// check; and a name the walk could not look at for another reason than its
// absence is still opened by its whole path, so that the open says why.
//
// The signals that end a run wait until the write is complete or undone
// (see HeldSignals).
// No fsync: the aim is that a failed write never leaves a damaged file, not
// durability across a power loss.
#include "pkg/sign/atomic_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/sign/file_system.h"
#include "pkg/sign/link_walk.h"
#include "pkg/util/path.h"
#include "pkg/util/result.h"
#include "pkg/util/syserr.h"

namespace sign {
namespace {

using util::Error;
using util::Result;
using util::SysError;

// Some systems refuse single writes above INT_MAX bytes.
constexpr size_t kMaxWrite = size_t{1} << 30;
constexpr int kTempAttempts = 100;

// Holds back SIGINT, SIGTERM and SIGHUP while a regular file is written, so
// that such a signal ends the process only once the write is complete or
// undone: no temporary file is left, no file half written over. Released,
// a signal that came meanwhile ends the process as it would have at once,
// with its usual status. Writes that may wait without end (a FIFO, a
// device) are not held, so that they can still be interrupted.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    held_ = ::sigprocmask(SIG_BLOCK, &set, &before_) == 0;
  }
  ~HeldSignals() { release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  void release() {
    if (held_) ::sigprocmask(SIG_SETMASK, &before_, nullptr);
    held_ = false;
  }

 private:
  sigset_t before_;
  bool held_ = false;
};

std::string dirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Writes bytes from up to end of head followed by body at the file offset,
// in as few calls as the system allows, going on after short writes.
Error writeAll(int fd, const std::string& path, std::string_view head, std::string_view body,
               size_t from, size_t end) {
  size_t done = from;
  while (done < end) {
    struct iovec iov[2];
    int count = 0;
    size_t budget = std::min(kMaxWrite, end - done);
    auto add = [&](std::string_view piece, size_t start) {
      if (start >= piece.size() || budget == 0) return;
      size_t len = std::min(piece.size() - start, budget);
      iov[count].iov_base = const_cast<char*>(piece.data() + start);
      iov[count].iov_len = len;
      ++count;
      budget -= len;
    };
    if (done < head.size()) {
      add(head, done);
      add(body, 0);
    } else {
      add(body, done - head.size());
    }
    ssize_t n = ::writev(fd, iov, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("write", path, errno);
    }
    // A regular file or device that takes nothing would loop for ever.
    if (n == 0) return SysError("write", path, EIO);
    done += static_cast<size_t>(n);
  }
  return Error();
}

Error writeAll(int fd, const std::string& path, std::string_view head, std::string_view body) {
  return writeAll(fd, path, head, body, 0, head.size() + body.size());
}

// Fails as the write would when size bytes exceed the file size limit or,
// where the system can set space aside, the free space; the file stays as
// it is.
Error reserve(int fd, const std::string& path, size_t size) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
    return SysError("write", path, EFBIG);
  }
  if (Error err = ReserveSpace(fd, static_cast<off_t>(size))) {
    return SysError("write", path, err.errnum());
  }
  return Error();
}

// Where a write goes: name, looked up from the directory open on dir. That
// is the directory the walk looked at, pinned, with name the last element
// alone; or AT_FDCWD with the whole name, looked up afresh at every call.
struct Place {
  // A constructor rather than an aggregate, so that a place given as
  // {dir, name} takes the default mode without a missing-field warning.
  Place(int at, std::string leaf, mode_t mode = 0644)
      : dir(at), name(std::move(leaf)), newMode(mode) {}
  int dir;
  std::string name;
  // The permission bits a file made there gets, less the creation mask.
  mode_t newMode;
};

// Why this process may not write into the existing file whose status is
// file, in the directory whose status is dir, or 0 where it may. Another
// user's FIFO or device could hold the write up or hand the content to
// them, and a block device is never a signed file: only this user's or
// root's FIFOs and character devices (/dev/null) are written. In a sticky
// directory others may write, another user's file is not written either:
// they could read or change what goes into it. That is what the system
// checks, where so set (fs.protected_fifos, fs.protected_regular), for an
// open that may create the file; an existing output is opened without
// creation, so the checks are made here, whatever the system's setting.
int refusalOf(const struct stat& file, const struct stat& dir) {
  const uid_t self = ::geteuid();
  // A directory is never opened for writing: the open says so.
  if (S_ISDIR(file.st_mode)) return 0;
  if (S_ISBLK(file.st_mode)) return ENOTBLK;
  if ((S_ISFIFO(file.st_mode) || S_ISCHR(file.st_mode)) && file.st_uid != self &&
      file.st_uid != 0) {
    return EACCES;
  }
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & (S_IWOTH | S_IWGRP)) != 0;
  if (shared && file.st_uid != self && file.st_uid != dir.st_uid) return EACCES;
  return 0;
}

// The failure refusalOf's reason gives, as the open of path.
Error refused(int reason, const std::string& path) {
  // The system has no word for a block device where a file was meant.
  if (reason == ENOTBLK) return Error::New("open " + path + ": is a block device");
  return SysError("open", path, reason);
}

// The refusal of what is at at now, as looked at without opening it, and
// as the descriptor fd, when given, has it open.
Error checkTarget(const Place& at, int fd, const std::string& path) {
  struct stat dir, file;
  const int dirFound = ::fstatat(at.dir, dirOf(at.name).c_str(), &dir, 0);
  // No directory to judge by: the open says why, or the write fails.
  if (dirFound != 0) return fd < 0 ? Error() : SysError("open", path, errno);
  const int found =
      fd < 0 ? ::fstatat(at.dir, at.name.c_str(), &file, AT_SYMLINK_NOFOLLOW) : ::fstat(fd, &file);
  // Nothing there yet, or a link the open will not follow.
  if (found != 0) return fd < 0 ? Error() : SysError("open", path, errno);
  if (fd < 0 && S_ISLNK(file.st_mode)) return Error();
  if (int reason = refusalOf(file, dir)) return refused(reason, path);
  return Error();
}

// Opens the file at for writing without following a link found there, and
// gives the descriptor; failures read "open path: reason". A FIFO that
// nobody reads fails at once (ENXIO) instead of stalling the batch for
// ever; once open, the descriptor blocks again so writes to a FIFO or
// device that has a reader go at its pace.
Result<int> openForWriting(const Place& at, int flags, const std::string& path) {
  // What is there is judged before it is opened, and what was opened before
  // anything is written: it may have been swapped in between.
  if (Error err = checkTarget(at, -1, path)) return err;
  int fd = ::openat(at.dir, at.name.c_str(),
                    O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | flags, at.newMode);
  if (fd < 0) return SysError("open", path, errno);
  if (Error err = checkTarget(at, fd, path)) {
    ::close(fd);
    return err;
  }
  int status = ::fcntl(fd, F_GETFL);
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    Error err = SysError("open", path, errno);
    ::close(fd);
    return err;
  }
  return fd;
}

// The plain write on fd, open on the file at path: write, and for a regular
// file cut to length. A regular file loses its old content only once the new
// one is known to fit. Where no space can be set aside beforehand (ext2, many
// network file systems), what lies beyond the old size is written first: it
// needs new blocks, and when they are not there the file is cut back to its
// old size, as it was. Only then is the old part written over, which needs
// no new blocks where blocks are overwritten in place; the file is cut to
// length last rather than truncated first.
Error writeOver(int fd, const struct stat& st, const std::string& path, std::string_view head,
                std::string_view body) {
  const size_t size = head.size() + body.size();
  if (!S_ISREG(st.st_mode)) return writeAll(fd, path, head, body);
  HeldSignals held;
  if (Error err = reserve(fd, path, size)) return err;
  const size_t old = static_cast<size_t>(st.st_size);
  if (size > old) {
    Error err = ::lseek(fd, st.st_size, SEEK_SET) < 0 ? SysError("write", path, errno)
                                                      : writeAll(fd, path, head, body, old, size);
    if (err) {
      (void)!::ftruncate(fd, st.st_size);
      return err;
    }
  }
  if (::lseek(fd, 0, SEEK_SET) < 0) return SysError("write", path, errno);
  if (Error err = writeAll(fd, path, head, body, 0, std::min(old, size))) return err;
  if (size < old && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    return SysError("truncate", path, errno);
  }
  return Error();
}

// The plain write of the file at, reported as path: open with creation,
// write, close. at is where the links were followed to, so a link found
// there now is not followed.
Error writeInPlace(const std::string& path, const Place& at, std::string_view head,
                   std::string_view body) {
  // A file made here is not left empty by a signal.
  HeldSignals held;
  Result<int> opened = openForWriting(at, O_CREAT, path);
  if (!opened.ok()) return opened.error();
  const int fd = *opened;
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) held.release();
  Error err = known ? writeOver(fd, st, path, head, body) : SysError("open", path, errno);
  if (::close(fd) != 0 && !err) err = SysError("close", path, errno);
  return err;
}

// 64 bits nobody can predict, where the system offers them. Exclusive
// creation keeps a guessed name harmless; this only keeps names apart. The
// system's source is set up once per process, as setting it up costs about
// as much as writing a small file.
unsigned long long randomBits() {
  static const unsigned long long seed = [] {
    try {
      std::random_device random;
      return (static_cast<unsigned long long>(random()) << 32) | random();
    } catch (...) {
      // No entropy source: the mix below still tells attempts apart.
      return 0ull;
    }
  }();
  // The seed and this counter are the only state kept between writes. They
  // only keep temporary names apart: a name met twice, or guessed by
  // another user, fails the exclusive creation and the next attempt takes
  // another, so nothing else depends on them. Atomic, so that writes from
  // several threads would not make that a data race.
  static std::atomic<unsigned long long> counter{0};
  return seed ^ (++counter * 0x9e3779b97f4a7c15ull) ^
         (static_cast<unsigned long long>(::getpid()) << 32) ^
         static_cast<unsigned long long>(
             std::chrono::steady_clock::now().time_since_epoch().count());
}

// A hidden name beside target.
std::string tempNameFor(const std::string& target) {
  static const char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (unsigned long long bits = randomBits(), i = 0; i < 16; ++i, bits >>= 4) {
    suffix += kDigits[bits & 0xf];
  }
  // Stay well inside the limit on one name's length, cutting between two
  // UTF-8 characters: some file systems refuse a name with half of one.
  std::string base = util::BaseName(target);
  if (base.size() > 120) {
    size_t cut = 120;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xc0) == 0x80) --cut;
    base.resize(cut);
  }
  const size_t slash = target.rfind('/');
  std::string name = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  name.append(".").append(base).append(".tmp-").append(suffix);
  return name;
}

// Creates a new file beside target that did not exist before, named *temp
// from the same directory, and gives its descriptor; failures read "open
// path: reason".
Result<int> createTemp(const Place& target, mode_t mode, std::string* temp,
                       const std::string& path) {
  int err = EEXIST;
  for (int i = 0; i < kTempAttempts && err == EEXIST; ++i) {
    *temp = tempNameFor(target.name);
    int fd = ::openat(target.dir, temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    err = errno;
  }
  return SysError("open", path, err);
}

// What became of a replacement that did not fail.
enum class Outcome { Replaced, Refused };

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The failure of a write that would not go to the file it must go to.
Error changed(const std::string& op, const std::string& path) {
  return Error::New(op + " " + path + ": file changed while being signed");
}

// Writes a complete new file and renames it over target. existing is the
// status of the file now at target, open for writing on existingFd, or null
// where there is none. Refused means the new file cannot stand for the old
// one: the directory admits no new file or no rename there, or the old
// file's owner and group or an attribute of it cannot be given to the new
// one. Nothing was changed then.
Result<Outcome> replace(const std::string& path, const Place& target, int existingFd,
                        const struct stat* existing, std::string_view head, std::string_view body) {
  // A new file gets what the open of the plain write would give it; an
  // existing one stays private until it holds its content and modes.
  HeldSignals held;
  std::string temp;
  Result<int> created = createTemp(target, existing ? 0600 : target.newMode, &temp, path);
  if (!created.ok()) {
    const int err = created.error().errnum();
    if (err == EACCES || err == EPERM) return Outcome::Refused;
    return created.error();
  }
  const int fd = *created;
  auto refuse = [&] {
    ::close(fd);
    ::unlinkat(target.dir, temp.c_str(), 0);
    return Outcome::Refused;
  };

  // A file that went to the writer (a member of a group that may write it)
  // would be theirs to change as they like: only root or the owner keeps
  // both.
  if (existing && ::fchown(fd, existing->st_uid, existing->st_gid) != 0) return refuse();
  Error err = writeAll(fd, path, head, body);
  // After writing, as writes may clear set-id bits and privileged attributes.
  if (!err && existing) {
    if (CopyExtendedAttributes(existingFd, fd, *existing)) return refuse();
    if (::fchmod(fd, existing->st_mode & 07777) != 0) err = SysError("chmod", path, errno);
  }
  if (::close(fd) != 0 && !err) err = SysError("close", path, errno);
  // The rename goes over the name that was checked, and only while it still
  // names the file that was checked: a rename never writes through a link,
  // so at worst it replaces what another user put in a directory they may
  // write, between this look and the rename.
  struct stat now;
  if (!err && existing &&
      (::fstatat(target.dir, target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
       !sameFile(now, *existing))) {
    err = changed("rename", path);
  }
  if (!err && ::renameat(target.dir, temp.c_str(), target.dir, target.name.c_str()) != 0) {
    Error renameErr = SysError("rename", path, errno);
    ::unlinkat(target.dir, temp.c_str(), 0);
    const int saved = renameErr.errnum();
    if (saved == EACCES || saved == EPERM || saved == EBUSY) return Outcome::Refused;
    return renameErr;
  }
  if (err) {
    ::unlinkat(target.dir, temp.c_str(), 0);
    return err;
  }
  return Outcome::Replaced;
}

// Writes a new file at target, where there was none, through a temporary
// name, or where the directory refuses that, as the plain write does.
Error writeThroughTemporary(const std::string& path, const Place& target, std::string_view head,
                            std::string_view body) {
  Result<Outcome> replaced = replace(path, target, -1, nullptr, head, body);
  if (!replaced.ok()) return replaced.error();
  if (*replaced == Outcome::Refused) return writeInPlace(path, target, head, body);
  return Error();
}

// Writes a complete new file at target, where there was none, and names it
// only then: no temporary name shows in the directory, and a failure, or
// the process's end, leaves nothing behind, as a file without a name
// vanishes with its descriptor. It takes the name only while the name is
// free, so that whatever appeared there meanwhile, another user's link
// perhaps, stays as it is and this write fails. Where no such file can be
// made or named, a temporary name and a rename do it as everywhere else.
Error writeNew(const std::string& path, const Place& target, std::string_view head,
               std::string_view body) {
  HeldSignals held;
  Result<int> unnamed = CreateUnnamed(target.dir, dirOf(target.name), target.newMode);
  // Any failure so far is met again, and reported, as it always was.
  if (!unnamed.ok()) return writeThroughTemporary(path, target, head, body);
  const int fd = *unnamed;
  Error err = writeAll(fd, path, head, body);
  if (err) {
    ::close(fd);
    return err;
  }
  if (Error linkErr = LinkUnnamed(fd, target.dir, target.name)) {
    ::close(fd);
    if (linkErr.errnum() == EEXIST) return SysError("open", path, EEXIST);
    return writeThroughTemporary(path, target, head, body);
  }
  struct stat made;
  const bool known = ::fstat(fd, &made) == 0;
  if (::close(fd) == 0) return Error();
  Error closeErr = SysError("close", path, errno);
  // The content may not all be there: the name goes, as long as it is
  // still this file's.
  struct stat now;
  if (known && ::fstatat(target.dir, target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      sameFile(now, made)) {
    ::unlinkat(target.dir, target.name.c_str(), 0);
  }
  return closeErr;
}

// Writes the existing file open on fd, whose status is st, at target.
Error writeExisting(int fd, const struct stat& st, const std::string& path, const Place& target,
                    std::string_view head, std::string_view body) {
  // Several names or not a regular file: only writing in place keeps what
  // users rely on.
  if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
    Result<Outcome> replaced = replace(path, target, fd, &st, head, body);
    if (!replaced.ok()) return replaced.error();
    if (*replaced == Outcome::Replaced) return Error();
  }
  return writeOver(fd, st, path, head, body);
}

}  // namespace

Error WriteWholeFile(const std::string& path, std::string_view head, std::string_view body,
                     const WriteOptions& options) {
  const int base = options.dir;
  const std::string& name = options.name.empty() ? path : options.name;
  Result<Resolved> resolved = ResolveLinks(base, name, path, FollowRule::Write);
  if (!resolved.ok()) return resolved.error();
  const std::string& target = resolved->name;
  // A name with a final slash only ever names a directory.
  if (target.empty() || target.back() == '/') {
    return writeInPlace(path, {base, target, options.newMode}, head, body);
  }

  const int lstatErrno = resolved->lstatErrno;
  const bool isNew = lstatErrno == ENOENT;
  if (isNew && options.mustBe) return changed("open", path);
  // Where the walk looked at the name, or found it free, every call from
  // here on goes to the directory it looked at, whatever is put at the
  // directory's name meanwhile.
  Place at{base, target, options.newMode};
  std::optional<Directory> dir;
  if (lstatErrno == 0 || isNew) {
    // No directory on the way: what creating the file there would say.
    if (resolved->aboveDir) return SysError("open", path, lstatErrno);
    Result<Directory> opened = OpenDirectoryOf(base, *resolved, path);
    if (!opened.ok()) return opened.error();
    dir.emplace(std::move(*opened));
    at = {dir->fd(), util::BaseName(target), options.newMode};
  }
  if (isNew) return writeNew(path, at, head, body);
  // Any other failure to look at the name: opening it says why. The plain
  // write fails on a file that may not be written; replacing it through its
  // directory must not get round that. From here on the file is known by
  // its descriptor, whatever becomes of its name.
  Result<int> opened = openForWriting(at, 0, path);
  if (!opened.ok()) return opened.error();
  const int fd = *opened;
  struct stat st;
  Error err;
  if (::fstat(fd, &st) != 0) {
    err = SysError("open", path, errno);
  } else if (options.mustBe && util::FileId{st.st_dev, st.st_ino} != *options.mustBe) {
    err = changed("open", path);
  } else {
    err = writeExisting(fd, st, path, at, head, body);
  }
  if (::close(fd) != 0 && !err) err = SysError("close", path, errno);
  return err;
}

}  // namespace sign
