#include "util/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include "util/unique_fd.h"

namespace util {

void ReserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      // The lowest free descriptor is fd itself, as the lower ones are
      // taken by now: that one stays open for the process's life, any
      // other goes.
      UniqueFd null(::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));
      if (null.get() == fd) (void)null.release();
    }
  }
}

}  // namespace util
