#include "file_system.h"

#include <fcntl.h>
#include <sys/param.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "util/syserr.h"

#if defined(__APPLE__)
#include <copyfile.h>
#elif defined(__linux__)
#include <sys/xattr.h>
#endif

namespace fs {
namespace {

// The failure of the system call named call, which left errnum.
util::Error failedWith(const char* call, int errnum) {
  return util::Error::System(std::string(call) + ": " + util::Reason(errnum), errnum);
}

// The failure of the system call named call that has just failed: errno is
// taken here, before any other call can change it.
[[maybe_unused]] util::Error failed(const char* call) { return failedWith(call, errno); }

}  // namespace

int SymlinkLimit() {
  long limit = ::sysconf(_SC_SYMLOOP_MAX);
  if (limit > 0 && limit <= INT_MAX) return static_cast<int>(limit);
#if defined(__linux__)
  // The kernel's, which the C library does not give: its MAXSYMLINKS is
  // 20, an old limit of its own.
  return 40;
#elif defined(MAXSYMLINKS)
  return MAXSYMLINKS;  // macOS: 32
#else
  return _POSIX_SYMLOOP_MAX;
#endif
}

util::Error ReserveSpace(int fd, off_t size) {
  if (size <= 0) return util::Error();
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && (errno == ENOSPC || errno == EDQUOT)) {
    return failed("fallocate");
  }
#elif defined(__APPLE__) && defined(F_PREALLOCATE)
  // As much again as the whole file, beyond its end: on a file system that
  // writes changed blocks anew (APFS) writing over the old part needs as
  // much.
  fstore_t store = {F_ALLOCATEALL, F_PEOFPOSMODE, 0, size, 0};
  if (::fcntl(fd, F_PREALLOCATE, &store) == -1 && (errno == ENOSPC || errno == EDQUOT)) {
    return failed("fcntl");
  }
#else
  (void)fd;
#endif
  return util::Error();
}

util::Result<util::UniqueFd> OpenDirectory(const std::string& dir) {
  return OpenDirectory(AT_FDCWD, dir);
}

util::Result<util::UniqueFd> OpenDirectory(int at, const std::string& dir) {
  // Opening a directory to read it needs a permission that making a file
  // in it does not: Linux opens it for lookups alone, others for searching
  // where they can.
#if defined(O_PATH)
  const int purpose = O_PATH;
#elif defined(O_SEARCH)
  const int purpose = O_SEARCH;
#else
  const int purpose = O_RDONLY;
#endif
  util::UniqueFd fd(::openat(at, dir.c_str(), purpose | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return failed("open");
  return fd;
}

#if defined(__linux__) && defined(O_TMPFILE)

util::Result<util::UniqueFd> CreateUnnamed(int at, const std::string& dir, mode_t mode) {
  // The file is named through its descriptor's entry under /proc, which,
  // unlike naming the descriptor itself, needs no privilege on older
  // kernels. Whether /proc is there does not change while we run.
  static const bool namable = ::access("/proc/self/fd", X_OK) == 0;
  if (!namable) return failedWith("linkat", ENOTSUP);
  util::UniqueFd fd(::openat(at, dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (fd) return fd;
  const int err = errno;
  // File systems without such files say EOPNOTSUPP, some EINVAL; kernels
  // before 3.11 take the flag for O_DIRECTORY alone and say EISDIR.
  if (err == EOPNOTSUPP || err == EINVAL || err == EISDIR) return failedWith("open", ENOTSUP);
  return failedWith("open", err);
}

util::Error LinkUnnamed(int fd, int at, const std::string& name) {
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, at, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return failed("linkat");
  }
  return util::Error();
}

#else

util::Result<util::UniqueFd> CreateUnnamed(int, const std::string&, mode_t) {
  return failedWith("open", ENOTSUP);
}

util::Error LinkUnnamed(int, int, const std::string&) { return failedWith("linkat", ENOTSUP); }

#endif

#if defined(__APPLE__)

util::Error CopyExtendedAttributes(int from, int to, const struct stat& st) {
  if (::fcopyfile(from, to, nullptr, COPYFILE_ACL | COPYFILE_XATTR) != 0) {
    return failed("fcopyfile");
  }
  if (st.st_flags != 0 && ::fchflags(to, st.st_flags) != 0) return failed("fchflags");
  return util::Error();
}

#elif defined(__linux__)

namespace {

// The whole of what fetch gives, which reports the size it needs when
// given none, as other calls may change it in between.
template <typename Fetch>
util::Error fetchAll(const char* call, std::string* out, Fetch fetch) {
  for (;;) {
    ssize_t size = fetch(nullptr, 0);
    if (size < 0) return failed(call);
    out->resize(static_cast<size_t>(size));
    ssize_t n = size == 0 ? 0 : fetch(out->data(), out->size());
    if (n >= 0) {
      out->resize(static_cast<size_t>(n));
      return util::Error();
    }
    if (errno != ERANGE) return failed(call);
  }
}

}  // namespace

// The access control list is among them, as system.posix_acl_access.
util::Error CopyExtendedAttributes(int from, int to, const struct stat&) {
  std::string names;
  util::Error err = fetchAll("flistxattr", &names,
                             [&](char* buf, size_t size) { return ::flistxattr(from, buf, size); });
  // A file system without extended attributes gives the file none.
  if (err.errnum() == ENOTSUP) return util::Error();
  if (err) return err;
  std::string value;
  for (size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    at += std::char_traits<char>::length(name) + 1;
    err = fetchAll("fgetxattr", &value,
                   [&](char* buf, size_t size) { return ::fgetxattr(from, name, buf, size); });
    if (err.errnum() == ENODATA) continue;  // gone since it was listed
    if (err) return err;
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) return failed("fsetxattr");
  }
  return util::Error();
}

#else

util::Error CopyExtendedAttributes(int, int, const struct stat&) { return util::Error(); }

#endif

}  // namespace fs
