#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "cmd/sealwright/settings.h"

namespace {

// Files opened later must never land on the standard descriptors: a log
// line would then be written into a signed file.
void reserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) ::close(null);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  reserveStandardDescriptors();
  // A log reader that went away must not stop the run.
  std::signal(SIGPIPE, SIG_IGN);
  // Nor a file size limit: the one write that exceeds it fails, the file is
  // reported and no temporary file is left behind.
  std::signal(SIGXFSZ, SIG_IGN);

  sealwright::init(argc, argv);
  sealwright::main();
  return 0;
}
