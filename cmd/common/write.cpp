/*
 * Writes straight to a descriptor, with no buffer to flush.
 */
#include "common/write.h"

#include <unistd.h>

#include <cerrno>

#include "util/syserr.h"

namespace common {

util::Error WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno; EIO stands in for it, and returning keeps the loop from
      // spinning.
      const int err = n < 0 ? errno : EIO;
      return util::Error::System(util::Reason(err), err);
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

void WriteStderr(std::string_view text) { static_cast<void>(WriteAll(STDERR_FILENO, text)); }

}  // namespace common
