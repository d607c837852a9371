// Blocks that held key or passphrase file bytes are wiped before they are
// freed, the ones a growing read leaves behind included. The test binary
// replaces the array allocation functions so that it can look at each
// block as it is freed (watched_free.cpp).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "fs/read_file.h"
#include "support/files.h"
#include "util/buffer.h"
#include "watched_free.h"

namespace {

constexpr std::string_view kMarker = kFreedMarker;

std::string secretText(size_t size) {
  std::string text;
  while (text.size() < size) text += std::string(kMarker) + "\n";
  return text;
}

TEST(SecretBuffer, WipesEveryBlockItGivesBack) {
  freedWithMarker.store(0);
  {
    // Grown through the library, so that no compiler can leave out the
    // blocks of this control.
    util::Buffer plain(64);
    std::memcpy(plain.data(), kMarker.data(), kMarker.size());
    plain.set_size(kMarker.size());
    plain.reserve(4096);
  }
  ASSERT_EQ(freedWithMarker.load(), 2) << "the check sees no freed block";

  freedWithMarker.store(0);
  {
    util::Buffer secret(64, util::Buffer::Kind::Secret);
    std::memcpy(secret.data(), kMarker.data(), kMarker.size());
    secret.set_size(kMarker.size());
    secret.reserve(4096);  // leaves the first block
    EXPECT_EQ(secret.view(), kMarker);
    EXPECT_EQ(secret.kind(), util::Buffer::Kind::Secret);
  }
  EXPECT_EQ(freedWithMarker.load(), 0);
}

// A key given through a pipe has no size to read into at once, so the read
// grows its buffer several times; one cut off at its bound gives back what
// it had read, which must be wiped as well.
TEST(SecretBuffer, ReadFromAPipeLeavesNoCopyBehind) {
  struct Case {
    const char* name;
    size_t limit;
    bool whole;
  };
  const Case cases[] = {
      {"read whole", size_t{16} << 20, true},
      {"cut off at its bound", size_t{100} << 10, false},
  };
  // The writer of a read cut off finds no reader: EPIPE, not the signal.
  struct sigaction ignore = {}, before = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
  const std::string dir = testing_support::MakeTempDir("wipe-test");
  const std::string fifo = dir + "/key";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = secretText(size_t{300} << 10);
  for (const Case& c : cases) {
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      close(fd);
    });
    freedWithMarker.store(0);
    {
      util::Result<util::Buffer> file =
          fs::ReadFileAtMost(fifo, c.limit, util::Buffer::Kind::Secret);
      if (c.whole) {
        EXPECT_TRUE(file.ok()) << c.name << ": " << file.error().message();
        EXPECT_EQ(file.ok() ? file->view() : "", text) << c.name;
      } else {
        EXPECT_EQ(file.ok() ? 0 : file.error().errnum(), EFBIG) << c.name;
      }
    }
    writer.join();
    EXPECT_EQ(freedWithMarker.load(), 0) << c.name;
  }
  sigaction(SIGPIPE, &before, nullptr);
  testing_support::RemoveTree(dir);
}

}  // namespace
