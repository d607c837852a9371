// A plain "open with truncation, write, close" destroys the old file when the
// write then fails (disk full, size limit, I/O error, the process killed), and
// with output over the original that is the user's only copy. So wherever it
// keeps what users rely on, the new content goes into a fresh file beside the
// target, which is renamed over the target only once it is complete; a
// failure removes the fresh file (see TempFile, which does so on every way
// out that does not put it into place) and leaves the target untouched.
// Where the system can, the fresh file is made without a name, so that a
// failure or the process's end leaves nothing behind: where there is no
// file yet it is given its name once complete, so that nothing that appears
// at the name meanwhile is written over (see writeNew); otherwise it is
// named only for the instant of its rename (see replace).
//
// Renaming would change what users rely on in these cases, which are written
// in place, over a complete copy of the old content kept beside the file
// until the new one is whole (see in_place_copy.cpp):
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
// A replaced file is not synced: the aim there is that a failed write never
// leaves a damaged file, and a rename gives that. Writing in place syncs
// the copy of the old content before the first byte is written over, and
// the file before the copy goes, so that a power loss leaves the copy for
// the next run wherever the file may be damaged.
#include "fs/atomic_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "file_changed.h"
#include "file_system.h"
#include "fs/leftover.h"
#include "held_signals.h"
#include "in_place_copy.h"
#include "link_walk.h"
#include "temp_file.h"
#include "util/path.h"
#include "util/result.h"
#include "util/syserr.h"
#include "util/unique_fd.h"

namespace fs {
namespace {

using util::Error;
using util::Result;
using util::SysError;
using util::UniqueFd;

// Some systems refuse single writes above INT_MAX bytes.
constexpr size_t kMaxWrite = size_t{1} << 30;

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
  if (reason == ENOTBLK) return Error::OnPath("open", path, "is a block device");
  return SysError("open", path, reason);
}

// The refusal of what is at at now, as looked at without opening it, and
// as the descriptor fd, when given, has it open.
Error checkTarget(const Place& at, int fd, const std::string& path) {
  struct stat dir, file;
  const int dirFound = ::fstatat(at.dir, util::DirectoryPart(at.name).c_str(), &dir, 0);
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
Result<UniqueFd> openForWriting(const Place& at, int flags, const std::string& path) {
  // What is there is judged before it is opened, and what was opened before
  // anything is written: it may have been swapped in between.
  if (Error err = checkTarget(at, -1, path)) return err;
  UniqueFd fd(::openat(at.dir, at.name.c_str(),
                       O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | flags,
                       at.newMode));
  if (!fd) return SysError("open", path, errno);
  if (Error err = checkTarget(at, fd.get(), path)) return err;
  int status = ::fcntl(fd.get(), F_GETFL);
  if (status == -1 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) == -1) {
    return SysError("open", path, errno);
  }
  return fd;
}

// Whether a failure to keep a copy of a file's old content says that no
// copy can be kept beside it (the directory admits no new file, the file
// may not be read), rather than that the write would fail as well.
bool noCopyHere(const Error& err) {
  const int e = err.errnum();
  return e == EACCES || e == EPERM || e == EROFS;
}

// The plain write on fd, open on the file at path (found at at) whose
// status is st: write, and for a regular file cut to length. A regular file
// is written over only once its old content is kept in full beside it (see
// in_place_copy.cpp): any failure from there on puts it back, and a run
// ended meanwhile leaves it for the next run. The new content must also be
// known to fit. Where no space can be set aside beforehand (ext2, many
// network file systems), what lies beyond the old size is written first: it
// needs new blocks, and when they are not there the file is cut back to its
// old size, as it was, with no old byte written over. Only then is the old
// part written over, and the file cut to length last rather than truncated
// first. Where no copy can be kept (see noCopyHere) the write goes ahead as
// before there was one, with that cut-back alone to undo a failure.
Error writeOver(int fd, const struct stat& st, const std::string& path, const Place& at,
                std::string_view head, std::string_view body) {
  const size_t size = head.size() + body.size();
  if (!S_ISREG(st.st_mode)) return writeAll(fd, path, head, body);
  HeldSignals held;
  if (Error err = reserve(fd, path, size)) return err;
  std::optional<OldContent> kept;
  {
    Result<OldContent> keeping = OldContent::Keep(at.dir, at.name, st, path);
    if (keeping.ok()) {
      kept.emplace(std::move(*keeping));
    } else if (!noCopyHere(keeping.error())) {
      return keeping.error();
    }
  }
  // Puts the old content back, where it was kept; a copy that cannot be
  // put back stays for the next run.
  auto undo = [&](Error err) {
    if (kept) (void)kept->PutBack(fd, path);
    return err;
  };
  const size_t old = static_cast<size_t>(st.st_size);
  if (size > old) {
    Error err = ::lseek(fd, st.st_size, SEEK_SET) < 0 ? SysError("write", path, errno)
                                                      : writeAll(fd, path, head, body, old, size);
    if (err) {
      // No old byte was written over: the cut-back makes the file what it
      // was, and only where that fails is the old content put back.
      if (::ftruncate(fd, st.st_size) != 0) return undo(err);
      if (kept) kept->Discard();
      return err;
    }
  }
  if (::lseek(fd, 0, SEEK_SET) < 0) return undo(SysError("write", path, errno));
  if (Error err = writeAll(fd, path, head, body, 0, std::min(old, size))) return undo(err);
  if (size < old && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    return undo(SysError("truncate", path, errno));
  }
  // The new content lasts before the copy goes.
  if (kept && ::fsync(fd) != 0) return undo(SysError("write", path, errno));
  if (kept) kept->Discard();
  return Error();
}

// The plain write of the file at, reported as path: open with creation,
// write, close. at is where the links were followed to, so a link found
// there now is not followed.
Error writeInPlace(const std::string& path, const Place& at, std::string_view head,
                   std::string_view body) {
  // A file made here is not left empty by a signal.
  HeldSignals held;
  Result<UniqueFd> opened = openForWriting(at, O_CREAT, path);
  if (!opened.ok()) return opened.error();
  UniqueFd& fd = *opened;
  struct stat st;
  const bool known = ::fstat(fd.get(), &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) held.release();
  Error err = known ? writeOver(fd.get(), st, path, at, head, body) : SysError("open", path, errno);
  // A write the file system put off may fail only here (NFS).
  if (fd.Close() != 0 && !err) err = SysError("close", path, errno);
  return err;
}

// What became of a replacement that did not fail.
enum class Outcome { Replaced, Refused };

// Writes a complete new file and renames it over target. existing is the
// status of the file now at target, open for writing on *existingFd, which
// is closed before the rename, or null where there is none. Refused means
// the new file cannot stand for the old one: the directory admits no new
// file or no rename there, or the old file's owner and group or an
// attribute of it cannot be given to the new one. Nothing was changed then.
//
// Where the system can, the new file has no name while it is written (see
// writeNew), so that a failure, or the process's end at any point, leaves
// nothing behind; it is named only right before the rename, with every
// signal that would end the process held (see HeldSignals and
// TempFile::NameFor). Elsewhere it is written under a temporary name, made
// only while free. Whatever way out is taken, the temporary file goes
// unless it was renamed (see TempFile).
Result<Outcome> replace(const std::string& path, const Place& target, UniqueFd* existingFd,
                        const struct stat* existing, std::string_view head, std::string_view body,
                        bool unnamed = true) {
  // A new file gets what the open of the plain write would give it; an
  // existing one stays private until it holds its content and modes.
  HeldSignals held;
  const mode_t mode = existing ? 0600 : target.newMode;
  Result<TempFile> made = unnamed ? TempFile::Unnamed(target.dir, target.name, mode)
                                  : Result<TempFile>(SysError("open", path, ENOTSUP));
  const int unnamedErr = made.ok() ? 0 : made.error().errnum();
  if (unnamedErr == EACCES || unnamedErr == EPERM) return Outcome::Refused;
  // Any other failure is met again, and reported, as it always was.
  if (!made.ok()) made = TempFile::Named(target.dir, target.name, mode, O_WRONLY);
  if (!made.ok()) {
    const int err = made.error().errnum();
    if (err == EACCES || err == EPERM) return Outcome::Refused;
    return SysError("open", path, err);
  }
  TempFile& temp = *made;
  const int fd = temp.fd();

  // A file that went to the writer (a member of a group that may write it)
  // would be theirs to change as they like: only root or the owner keeps
  // both.
  if (existing && ::fchown(fd, existing->st_uid, existing->st_gid) != 0) return Outcome::Refused;
  Error err = writeAll(fd, path, head, body);
  // After writing, as writes may clear set-id bits and privileged attributes.
  if (!err && existing) {
    if (CopyExtendedAttributes(existingFd->get(), fd, *existing)) return Outcome::Refused;
    if (::fchmod(fd, existing->st_mode & 07777) != 0) err = SysError("chmod", path, errno);
  }
  if (!err && temp.name().empty() && temp.NameFor(target.name)) {
    // A file without a name that cannot be named: the temporary name
    // does it, as everywhere else.
    temp.Discard();
    return replace(path, target, existingFd, existing, head, body, false);
  }
  // A write the file system put off may fail only here (NFS): the file is
  // then not renamed.
  if (Error closed = temp.Close(); closed && !err) err = SysError("close", path, closed.errnum());
  // The rename goes over the name that was checked, and only while it still
  // names the file that was checked: a rename never writes through a link,
  // so at worst it replaces what another user put in a directory they may
  // write, between this look and the rename.
  struct stat now;
  if (!err && existing &&
      (::fstatat(target.dir, target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
       !SameFile(now, *existing))) {
    err = FileChanged("rename", path);
  }
  // Some file systems (sshfs and other FUSE ones) hide a file that a rename
  // would replace while it is open, and delete it when it is closed, even
  // where the rename then failed: the old file is closed first.
  if (!err && existing) existingFd->reset();
  if (err) return err;
  if (Error kept = temp.Keep(target.name)) {
    const int saved = kept.errnum();
    if (saved == EACCES || saved == EPERM || saved == EBUSY) return Outcome::Refused;
    return SysError("rename", path, saved);
  }
  return Outcome::Replaced;
}

// Writes a new file at target, where there was none, through a temporary
// name, or where the directory refuses that, as the plain write does.
Error writeThroughTemporary(const std::string& path, const Place& target, std::string_view head,
                            std::string_view body) {
  Result<Outcome> replaced = replace(path, target, nullptr, nullptr, head, body);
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
  Result<TempFile> unnamed = TempFile::Unnamed(target.dir, target.name, target.newMode);
  // Any failure so far is met again, and reported, as it always was.
  if (!unnamed.ok()) return writeThroughTemporary(path, target, head, body);
  TempFile& temp = *unnamed;
  if (Error err = writeAll(temp.fd(), path, head, body)) return err;
  if (Error linkErr = temp.KeepWhereFree(target.name)) {
    temp.Discard();
    if (linkErr.errnum() == EEXIST) return SysError("open", path, EEXIST);
    return writeThroughTemporary(path, target, head, body);
  }
  struct stat made;
  const bool known = ::fstat(temp.fd(), &made) == 0;
  // A write the file system put off may fail only here (NFS).
  Error closed = temp.Close();
  if (!closed) return Error();
  Error closeErr = SysError("close", path, closed.errnum());
  // The content may not all be there: the name goes, as long as it is
  // still this file's.
  struct stat now;
  if (known && ::fstatat(target.dir, target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(now, made)) {
    ::unlinkat(target.dir, target.name.c_str(), 0);
  }
  return closeErr;
}

// Writes the existing file open on *fd, whose status is st, at target. A
// replacement closes *fd (leaving it empty) before its rename; where the
// rename is then refused, the file is opened again, and must be the same.
Error writeExisting(UniqueFd* fd, const struct stat& st, const std::string& path,
                    const Place& target, std::string_view head, std::string_view body) {
  // Several names or not a regular file: only writing in place keeps what
  // users rely on.
  if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
    Result<Outcome> replaced = replace(path, target, fd, &st, head, body);
    if (!replaced.ok()) return replaced.error();
    if (*replaced == Outcome::Replaced) return Error();
  }
  if (!*fd) {
    Result<UniqueFd> opened = openForWriting(target, 0, path);
    if (!opened.ok()) return opened.error();
    *fd = std::move(*opened);
    struct stat now;
    if (::fstat(fd->get(), &now) != 0) return SysError("open", path, errno);
    if (!SameFile(now, st)) return FileChanged("open", path);
  }
  return writeOver(fd->get(), st, path, target, head, body);
}

}  // namespace

Result<Recovery> RecoverInterruptedWrite(const std::string& path, int base,
                                         const std::string& leaf) {
  const std::string& name = leaf.empty() ? path : leaf;
  // Nearly always nothing was left: where name is no link, what a run left
  // lies beside it, and two looks tell there is none. Where there is no
  // file, there is nothing to put back.
  struct stat st;
  if (name.empty() || name.back() == '/') return Recovery{};
  if (::fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Recovery{};
  if (!S_ISLNK(st.st_mode)) {
    const size_t slash = name.rfind('/');
    const std::string prefix = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string file = util::BaseName(name);
    if (::fstatat(base, (prefix + fs::OldCopyName(file)).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        ::fstatat(base, (prefix + fs::NewFileName(file)).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return Recovery{};
    }
  }
  // A name that leads nowhere, or nowhere it may go, is reported by the
  // read or the write that follows.
  Result<Resolved> resolved = ResolveLinks(base, name, path, FollowRule::Write);
  if (!resolved.ok() || resolved->lstatErrno != 0 || resolved->name.empty() ||
      resolved->name.back() == '/') {
    return Recovery{};
  }
  Result<util::UniqueFd> dir = OpenDirectoryOf(base, *resolved, path);
  if (!dir.ok()) return Recovery{};
  const std::string& found = resolved->name;
  const size_t slash = found.rfind('/');
  return RecoverInterrupted(dir->get(), util::BaseName(found),
                            slash == std::string::npos ? "" : found.substr(0, slash + 1), path);
}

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
  if (isNew && options.mustBe) return FileChanged("open", path);
  // Where the walk looked at the name, or found it free, every call from
  // here on goes to the directory it looked at, whatever is put at the
  // directory's name meanwhile.
  Place at{base, target, options.newMode};
  util::UniqueFd dir;
  if (lstatErrno == 0 || isNew) {
    // No directory on the way: what creating the file there would say.
    if (resolved->aboveDir) return SysError("open", path, lstatErrno);
    Result<util::UniqueFd> opened = OpenDirectoryOf(base, *resolved, path);
    if (!opened.ok()) return opened.error();
    dir = std::move(*opened);
    at = {dir.get(), util::BaseName(target), options.newMode};
  }
  if (isNew) return writeNew(path, at, head, body);
  // Any other failure to look at the name: opening it says why. The plain
  // write fails on a file that may not be written; replacing it through its
  // directory must not get round that. From here on the file is known by
  // its descriptor, whatever becomes of its name.
  Result<UniqueFd> opened = openForWriting(at, 0, path);
  if (!opened.ok()) return opened.error();
  UniqueFd& fd = *opened;
  struct stat st;
  Error err;
  if (::fstat(fd.get(), &st) != 0) {
    err = SysError("open", path, errno);
  } else if (options.mustBe && fs::FileId{st.st_dev, st.st_ino} != *options.mustBe) {
    err = FileChanged("open", path);
  } else {
    err = writeExisting(&fd, st, path, at, head, body);
  }
  // A write the file system put off may fail only here (NFS).
  if (fd.Close() != 0 && !err) err = SysError("close", path, errno);
  return err;
}

}  // namespace fs
