#include "util/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace util {

void ReserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) ::close(null);
    }
  }
}

}  // namespace util
