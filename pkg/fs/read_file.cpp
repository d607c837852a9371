#include "fs/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/openat2.h>
#endif

#include <cerrno>
#include <limits>
#include <new>

#include "util/syserr.h"
#include "util/unique_fd.h"

namespace fs {

using util::Buffer;
using util::Error;
using util::Result;
using util::SysError;
using util::UniqueFd;

namespace {
constexpr size_t kMaxRead = size_t{1} << 30;
constexpr size_t kNoLimit = std::numeric_limits<size_t>::max() - 1;

// Reads fd, open on the file at path, into *buf until end of file or until
// more than limit bytes came in, and tells *read, when given, which file
// that was and its permission bits. st is the open file's status, when
// known. The bound is kept while reading, not taken from a size seen
// beforehand, so devices and FIFOs that never end stop too.
Error readOpenFile(int fd, const struct stat* st, const std::string& path, size_t limit,
                   Buffer* buf, FileBytes* read) {
  // One byte beyond the size seen by fstat lets a single read hit end of
  // file; files that grow while being read still come in whole.
  size_t expected = size_t{64} * 1024;
  const bool known = st != nullptr;
  if (known && S_ISREG(st->st_mode)) expected = static_cast<size_t>(st->st_size);
  // A file not known matches none.
  if (read != nullptr) {
    read->id = known ? FileId{st->st_dev, st->st_ino} : FileId();
    read->mode = known ? st->st_mode & 07777 : 0600;
  }
  if (expected > limit) expected = limit;
  *buf = Buffer(expected + 1, buf->kind());

  for (;;) {
    if (buf->size() > limit) return SysError("read", path, EFBIG);
    if (buf->size() == buf->capacity()) {
      // Room for one byte beyond the limit tells a file of exactly limit
      // bytes from a longer one.
      size_t grown = buf->capacity() * 2;
      if (grown - 1 > limit) grown = limit + 1;
      buf->reserve(grown);
    }
    // Some systems refuse single reads above INT_MAX bytes.
    size_t want = buf->capacity() - buf->size();
    if (want > kMaxRead) want = kMaxRead;
    ssize_t n = ::read(fd, buf->data() + buf->size(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("read", path, errno);
    }
    if (n == 0) return Error();
    buf->set_size(buf->size() + static_cast<size_t>(n));
  }
}

// Files that may block the open or the reads, or never end: what a name
// that was a regular file a moment ago may have been replaced with.
bool isStream(mode_t mode) {
  return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode);
}

// How a name is opened for reading.
enum class Lookup {
  Plain,    // following links
  NoLast,   // not through a link at its last element (ELOOP)
  NoLinks,  // through no link at all (ELOOP), where the system can tell
};

// Opens name from dir with flags, as lookup says; -1 with errno on failure.
int openForReading(int dir, const std::string& name, int flags, Lookup lookup) {
  if (lookup == Lookup::NoLast) return ::openat(dir, name.c_str(), flags | O_NOFOLLOW);
  if (lookup == Lookup::Plain) return ::openat(dir, name.c_str(), flags);
#if defined(__linux__) && defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
  struct open_how how = {};
  how.flags = static_cast<__u64>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS;
  long fd = ::syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  // Kernels before 5.6, and filters that do not know the call.
  if (errno == ENOSYS || errno == EINVAL || errno == E2BIG || errno == EPERM) errno = ENOTSUP;
  return -1;
#else
  errno = ENOTSUP;
  return -1;
#endif
}

// Reads name, looked up from the directory open on dir (or AT_FDCWD) as
// lookup says, and names it path in errors.
Error readAtMost(int dir, const std::string& name, const std::string& path, Lookup lookup,
                 size_t limit, Buffer* buf, FileBytes* read, bool storedOnly) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; it
  // changes nothing for regular files and directories, the only files read
  // then.
  int flags = O_RDONLY | O_CLOEXEC | (storedOnly ? O_NONBLOCK | O_NOCTTY : 0);
  UniqueFd fd(openForReading(dir, name, flags, lookup));
  if (!fd) return SysError("open", path, errno);
  // One status of the open file serves both the check and the read.
  struct stat st;
  const bool known = ::fstat(fd.get(), &st) == 0;
  if (storedOnly && known && isStream(st.st_mode)) {
    return Error::OnPath("open", path, "not a regular file");
  }
  Error err;
  // A file too big for the memory left is this file's failure, reported
  // like a failed read, and not the end of the whole batch.
  try {
    err = readOpenFile(fd.get(), known ? &st : nullptr, path, limit, buf, read);
  } catch (const std::bad_alloc&) {
    err = SysError("read", path, ENOMEM);
  }
  return err;
}

}  // namespace

Result<FileBytes> ReadFile(const std::string& path) {
  FileBytes file;
  if (Error err =
          readAtMost(AT_FDCWD, path, path, Lookup::Plain, kNoLimit, &file.bytes, &file, false)) {
    return err;
  }
  return file;
}

Result<FileBytes> ReadStoredFile(const std::string& path, bool followLinks) {
  FileBytes file;
  const Lookup lookup = followLinks ? Lookup::Plain : Lookup::NoLast;
  if (Error err = readAtMost(AT_FDCWD, path, path, lookup, kNoLimit, &file.bytes, &file, true)) {
    return err;
  }
  return file;
}

Result<FileBytes> ReadStoredFileAt(int dir, const std::string& name, const std::string& path) {
  FileBytes file;
  if (Error err = readAtMost(dir, name, path, Lookup::NoLast, kNoLimit, &file.bytes, &file, true)) {
    return err;
  }
  return file;
}

Result<FileBytes> ReadStoredFileWithoutLinks(const std::string& path) {
  FileBytes file;
  if (Error err =
          readAtMost(AT_FDCWD, path, path, Lookup::NoLinks, kNoLimit, &file.bytes, &file, true)) {
    return err;
  }
  return file;
}

Result<Buffer> ReadFileAtMost(const std::string& path, size_t limit, Buffer::Kind kind) {
  Buffer bytes(0, kind);
  if (Error err = readAtMost(AT_FDCWD, path, path, Lookup::Plain, limit, &bytes, nullptr, false)) {
    return err;
  }
  return bytes;
}

}  // namespace fs
