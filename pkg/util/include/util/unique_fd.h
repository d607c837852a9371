// An owned file descriptor, closed when its owner goes, so that no path
// out of a function leaves one open and none is closed twice.
#ifndef SEALWRIGHT_PKG_UTIL_UNIQUE_FD_H_
#define SEALWRIGHT_PKG_UTIL_UNIQUE_FD_H_

#include <unistd.h>

#include <utility>

namespace util {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes fd, which may be -1 for none.
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }

  // Closes the descriptor held, if any, and takes fd. A failure of that
  // close is not seen: where a close can report a failed write, use Close.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

  // Closes the descriptor and gives close's result (0, or -1 with errno
  // set); the descriptor is gone either way, as close(2) leaves it.
  int Close() { return fd_ >= 0 ? ::close(release()) : 0; }

 private:
  int fd_ = -1;
};

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_UNIQUE_FD_H_
