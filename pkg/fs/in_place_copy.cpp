// Writing a file over in place cannot be undone by the file system: what
// was written over is gone. So before the first byte is written, the whole
// old content goes into a new file beside it, which gets its fixed name
// (".NAME.sealwright-old") only once it is complete and synced, so that the
// name never stands for part of a copy. The file is then written over,
// cut to length and synced, and only then does the copy go. A write that
// fails puts the old content back from the copy and cuts the file to its
// old size; a run that is killed, or a machine that loses power, leaves the
// copy, which the next run puts back before it does anything else with
// that file (RecoverInterrupted). Either way the file ends up holding its
// old content or its new content, never a mix.
//
// The copy is made without a name where the system allows it, so that a
// copy left unfinished vanishes; elsewhere under a temporary name, which
// gives way to the fixed name when complete (see TempFile::KeepWhereFree:
// a link, which never replaces what stands there). On file systems that
// share blocks between copies (btrfs, XFS, APFS through its own call) the
// system may make it without copying.
//
// The fixed name can be foreseen, so a user who may write in the directory
// can put something there. A copy is only ever put back when it is a
// regular file of one name, made by the effective user, root, or the
// file's owner (who may write the file anyway); a link, a hard link to
// another file, or another user's file is left as it is.
#include "in_place_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "file_changed.h"
#include "file_system.h"
#include "fs/leftover.h"
#include "held_signals.h"
#include "temp_file.h"
#include "util/path.h"
#include "util/syserr.h"

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace fs {
namespace {

using util::Error;
using util::Result;
using util::SysError;
using util::UniqueFd;

constexpr size_t kChunk = size_t{1} << 20;

// The name of leftover kind made of name's base name, beside it.
std::string beside(const std::string& name, std::string (*leftover)(std::string_view)) {
  const size_t slash = name.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  return prefix + leftover(util::BaseName(name));
}

// Syncs the directory part of name, looked up from dir, so that a name
// made or removed there lasts; where the directory cannot be opened to
// read, the name lasts as the file system keeps it.
void syncDirectory(int dir, const std::string& name) {
  UniqueFd fd(::openat(dir, util::DirectoryPart(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;
  (void)::fsync(fd.get());
}

// Copies the first size bytes of from to the start of to, which is no
// longer than that; a failure is reported as op on path. Gives how many
// bytes there were, fewer than size where from was cut meanwhile.
Result<off_t> copyBytes(int from, int to, off_t size, const char* op, const std::string& path) {
  off_t done = 0;
#if defined(__linux__) && defined(SYS_copy_file_range)
  // In the kernel, and on file systems that share blocks, without copying.
  while (done < size) {
    loff_t in = done, out = done;
    const size_t want = static_cast<size_t>(std::min<off_t>(size - done, off_t{1} << 30));
    ssize_t n = ::syscall(SYS_copy_file_range, from, &in, to, &out, want, 0u);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Systems and file systems that cannot: the plain copy below.
      if (done == 0 &&
          (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)) {
        break;
      }
      return SysError(op, path, errno);
    }
    if (n == 0) return done;
    done += n;
  }
  if (done == size) return done;
#endif
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  while (done < size) {
    ssize_t n = ::pread(from, buffer.get(), std::min<size_t>(kChunk, size - done), done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SysError("read", path, errno);
    if (n == 0) return done;
    for (ssize_t put = 0; put < n;) {
      ssize_t w = ::pwrite(to, buffer.get() + put, static_cast<size_t>(n - put), done + put);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return SysError(op, path, errno);
      if (w == 0) return SysError(op, path, EIO);
      put += w;
    }
    done += n;
  }
  return done;
}

// Makes, in the directory part of name looked up from dir, a complete and
// synced copy of the size bytes open for reading on from, named copy only
// once complete, and gives it open for reading. A copy that fails on the
// way goes with its temporary file (see TempFile).
Result<UniqueFd> makeCopy(int dir, const std::string& name, const std::string& copy, int from,
                          off_t size, off_t* copied, const std::string& path) {
  Result<TempFile> made = TempFile::Unnamed(dir, name, 0600);
  if (!made.ok() && made.error().errnum() != ENOTSUP) {
    return SysError("open", path, made.error().errnum());
  }
  if (!made.ok()) made = TempFile::Named(dir, name, 0600, O_RDWR);
  if (!made.ok()) return SysError("open", path, made.error().errnum());
  TempFile& temp = *made;
  Result<off_t> done = copyBytes(from, temp.fd(), size, "write", path);
  if (!done.ok()) return done.error();
  *copied = *done;
  if (::fsync(temp.fd()) != 0) return SysError("write", path, errno);
  // The name only now: whatever holds it already, another user's file or
  // link perhaps, stays as it is and the write does not go ahead.
  const std::string shown = beside(path, fs::OldCopyName);
  const bool unnamed = temp.name().empty();
  if (Error err = temp.KeepWhereFree(copy)) return SysError("link", shown, err.errnum());
  if (!unnamed) {
    syncDirectory(dir, copy);
    return temp.TakeFd();
  }
  // Linux cannot reopen a file without a name for reading but through its
  // name, which must still be this file's.
  UniqueFd readable(::openat(dir, copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat written, named;
  if (!readable || ::fstat(temp.fd(), &written) != 0 || ::fstat(readable.get(), &named) != 0 ||
      !SameFile(written, named)) {
    return FileChanged("open", shown);
  }
  temp.Discard();
  syncDirectory(dir, copy);
  return readable;
}

}  // namespace

Result<OldContent> OldContent::Keep(int dir, const std::string& name, const struct stat& st,
                                    const std::string& path) {
  // The file is open for writing alone: its content is read through its
  // name, which must still lead to it.
  UniqueFd from(
      ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!from) return SysError("open", path, errno);
  struct stat now;
  if (::fstat(from.get(), &now) != 0 || !SameFile(now, st)) return FileChanged("open", path);
  const std::string copy = beside(name, fs::OldCopyName);
  off_t size = 0;
  Result<UniqueFd> made = makeCopy(dir, name, copy, from.get(), now.st_size, &size, path);
  from.reset();
  if (!made.ok()) return made.error();
  return OldContent(dir, copy, std::move(*made), size);
}

void OldContent::Discard() {
  if (!fd_) return;
  // Only while the name is still the copy's.
  struct stat mine, named;
  if (::fstat(fd_.get(), &mine) == 0 &&
      ::fstatat(dir_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(mine, named)) {
    ::unlinkat(dir_, name_.c_str(), 0);
  }
  fd_.reset();
}

Error OldContent::PutBack(int fd, const std::string& path) {
  Result<off_t> done = copyBytes(fd_.get(), fd, size_, "write", path);
  if (!done.ok()) return done.error();
  if (::ftruncate(fd, size_) != 0) return SysError("truncate", path, errno);
  if (::fsync(fd) != 0) return SysError("write", path, errno);
  Discard();
  return Error();
}

Result<Recovery> RecoverInterrupted(int dir, const std::string& name, const std::string& shownDir,
                                    const std::string& path) {
  Recovery recovery;
  const uid_t self = ::geteuid();
  // A complete new file, left by a run that ended between naming it and
  // renaming it over name: name still holds what it held.
  const std::string fresh = beside(name, fs::NewFileName);
  struct stat st;
  if (::fstatat(dir, fresh.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      st.st_uid == self && ::unlinkat(dir, fresh.c_str(), 0) == 0) {
    recovery.removed = shownDir + util::BaseName(fresh);
  }

  const std::string copy = beside(name, fs::OldCopyName);
  struct stat kept;
  if (::fstatat(dir, copy.c_str(), &kept, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(kept.st_mode) ||
      kept.st_nlink != 1) {
    return recovery;
  }
  struct stat file;
  if (::fstatat(dir, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode) ||
      (kept.st_uid != self && kept.st_uid != 0 && kept.st_uid != file.st_uid)) {
    // No file to put it back into, or a copy that nobody we trust made.
    return recovery;
  }
  // From here on the file may be damaged: where its old content cannot be
  // put back, it is not to be used.
  UniqueFd target(
      ::openat(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!target) return SysError("open", path, errno);
  struct stat opened;
  if (::fstat(target.get(), &opened) != 0 || !SameFile(opened, file)) {
    return FileChanged("open", path);
  }
  UniqueFd from(::openat(dir, copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  Error err;
  if (!from) {
    err = SysError("open", shownDir + util::BaseName(copy), errno);
  } else if (::fstat(from.get(), &opened) != 0 || !SameFile(opened, kept)) {
    err = FileChanged("open", shownDir + util::BaseName(copy));
  } else {
    HeldSignals held;
    Result<off_t> done = copyBytes(from.get(), target.get(), kept.st_size, "write", path);
    if (!done.ok()) {
      err = done.error();
    } else if (*done != kept.st_size) {
      err = FileChanged("read", shownDir + util::BaseName(copy));
    } else if (::ftruncate(target.get(), kept.st_size) != 0) {
      err = SysError("truncate", path, errno);
    } else if (::fsync(target.get()) != 0) {
      err = SysError("write", path, errno);
    } else {
      ::unlinkat(dir, copy.c_str(), 0);
      syncDirectory(dir, copy);
      recovery.restoredFrom = shownDir + util::BaseName(copy);
    }
  }
  if (err) return err;
  return recovery;
}

}  // namespace fs
