#include "scratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzzing {

const std::string& ScratchDir() {
  // Never destroyed, so the exit handler can still read it.
  static const std::string* dir = [] {
    const char* base = std::getenv("TMPDIR");
    auto* path = new std::string(std::string(base && *base ? base : "/tmp") + "/sw-fuzz-XXXXXX");
    if (::mkdtemp(path->data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return path;
  }();
  return *dir;
}

void PutFile(const std::string& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Check(fd >= 0, "cannot create the scratch file");
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    Check(n > 0, "cannot write the scratch file");
    data.remove_prefix(static_cast<size_t>(n));
  }
  Check(::close(fd) == 0, "cannot close the scratch file");
}

void Check(bool ok, const char* message) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", message);
  std::abort();
}

}  // namespace fuzzing
