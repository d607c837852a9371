#include "pkg/util/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pkg/util/syserr.h"

namespace util {
namespace {
constexpr size_t kMaxRead = size_t{1} << 30;
}  // namespace

std::pair<Buffer, Error> ReadFile(const std::string& path, FileId* read) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {Buffer(), SysError("open", path, errno)};

  // One byte beyond the size seen by fstat lets a single read hit end of
  // file; files that grow while being read still come in whole.
  size_t expected = size_t{64} * 1024;
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  if (known && S_ISREG(st.st_mode)) {
    expected = static_cast<size_t>(st.st_size) + 1;
  }
  // A file not known matches none.
  if (read != nullptr) *read = known ? FileId{st.st_dev, st.st_ino} : FileId();
  Buffer buf(expected);

  for (;;) {
    if (buf.size() == buf.capacity()) buf.reserve(buf.capacity() * 2);
    // Some systems refuse single reads above INT_MAX bytes.
    size_t want = buf.capacity() - buf.size();
    if (want > kMaxRead) want = kMaxRead;
    ssize_t n = ::read(fd, buf.data() + buf.size(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      return {Buffer(), SysError("read", path, saved)};
    }
    if (n == 0) break;
    buf.set_size(buf.size() + static_cast<size_t>(n));
  }
  ::close(fd);
  return {std::move(buf), Error()};
}

}  // namespace util
