#include "temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "file_system.h"
#include "fs/leftover.h"
#include "util/path.h"
#include "util/syserr.h"

namespace fs {
namespace {

constexpr int kAttempts = 100;

// The failure of the system call named call, which left errnum.
util::Error failedWith(const char* call, int errnum) {
  return util::Error::System(std::string(call) + ": " + util::Reason(errnum), errnum);
}

}  // namespace

util::Result<TempFile> TempFile::Unnamed(int dir, const std::string& beside, mode_t mode) {
  util::Result<util::UniqueFd> made = CreateUnnamed(dir, util::DirectoryPart(beside), mode);
  if (!made.ok()) return made.error();
  return TempFile(dir, std::move(*made), "");
}

util::Result<TempFile> TempFile::Named(int dir, const std::string& beside, mode_t mode, int access,
                                       NameSource names) {
  // Exclusive creation alone makes a name that others can foresee safe: it
  // fails on anything already there, a link included, which it does not
  // follow; O_NOFOLLOW says so once more.
  int err = EEXIST;
  for (int i = 0; i < kAttempts && err == EEXIST; ++i) {
    std::string name = names(beside);
    util::UniqueFd fd(
        ::openat(dir, name.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) return TempFile(dir, std::move(fd), std::move(name));
    err = errno;
  }
  return failedWith("open", err);
}

TempFile::TempFile(TempFile&& other) noexcept
    : dir_(other.dir_), fd_(std::move(other.fd_)), name_(std::exchange(other.name_, {})) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Discard();
    dir_ = other.dir_;
    fd_ = std::move(other.fd_);
    name_ = std::exchange(other.name_, {});
  }
  return *this;
}

util::Error TempFile::NameFor(const std::string& name) {
  if (!name_.empty()) return util::Error();
  const size_t slash = name.rfind('/');
  std::string fresh = (slash == std::string::npos ? "" : name.substr(0, slash + 1)) +
                      NewFileName(util::BaseName(name));
  util::Error err = LinkUnnamed(fd_.get(), dir_, fresh);
  for (int i = 0; i < kAttempts && (err.errnum() == EEXIST || err.errnum() == ENAMETOOLONG); ++i) {
    fresh = TempNameFor(name);
    err = LinkUnnamed(fd_.get(), dir_, fresh);
  }
  if (err) return err;
  name_ = std::move(fresh);
  return util::Error();
}

util::Error TempFile::Keep(const std::string& name) {
  if (util::Error err = NameFor(name)) return err;
  if (::renameat(dir_, name_.c_str(), dir_, name.c_str()) != 0) return failedWith("rename", errno);
  name_.clear();
  return util::Error();
}

util::Error TempFile::KeepWhereFree(const std::string& name) {
  if (name_.empty()) return LinkUnnamed(fd_.get(), dir_, name);
  if (::linkat(dir_, name_.c_str(), dir_, name.c_str(), 0) != 0) return failedWith("link", errno);
  // The file has the name it is kept under: a temporary name left here
  // would only show it twice.
  ::unlinkat(dir_, name_.c_str(), 0);
  name_.clear();
  return util::Error();
}

util::Error TempFile::Close() {
  if (fd_.Close() != 0) return failedWith("close", errno);
  return util::Error();
}

void TempFile::Discard() {
  fd_.reset();
  if (!name_.empty()) ::unlinkat(dir_, name_.c_str(), 0);
  name_.clear();
}

}  // namespace fs
