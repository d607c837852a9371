// A report that cannot be written must not pass for one that was.
#include "sealwright-verify/sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Sink, KeepsTheFirstWriteFailure) {
  int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  gate::Sink sink(full);
  sink.Write("ok         a.audit\n");
  util::Error error = sink.Flush();
  EXPECT_EQ(error.message(), "no space left on device");
  sink.Write("more\n");
  EXPECT_TRUE(sink.Flush());
  ::close(full);
}

TEST(Sink, ReaderGone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  auto old = std::signal(SIGPIPE, SIG_IGN);
  gate::Sink sink(fds[1]);
  sink.Write(std::string(200000, 'x'));  // past the held size, so written at once
  EXPECT_EQ(sink.Flush().message(), "broken pipe");
  std::signal(SIGPIPE, old);
  ::close(fds[1]);
}

}  // namespace
