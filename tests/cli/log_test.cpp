// Check mode's held log lines: every write holds whole lines, within
// PIPE_BUF bytes, and the lines come out in order, unchanged.
#include "sealwright/log.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Standard error turned into a datagram socket while it lives, so that
// each write arrives as one datagram and its bounds can be seen.
class WritesOfStderr {
 public:
  WritesOfStderr() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, ends_), 0);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(ends_[0], STDERR_FILENO);
  }
  ~WritesOfStderr() {
    Restore();
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  void Restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  // Every write made so far, in order.
  std::vector<std::string> Take() {
    std::vector<std::string> writes;
    std::string buffer(1 << 16, '\0');
    for (;;) {
      ssize_t n = ::recv(ends_[1], buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      writes.push_back(buffer.substr(0, static_cast<size_t>(n)));
    }
    return writes;
  }

 private:
  int ends_[2] = {-1, -1};
  int saved_ = -1;
};

// The lines of text without their time stamps.
std::string unstamped(const std::string& text) {
  constexpr size_t kStamp = sizeof "YYYY/MM/DD HH:MM:SS " - 1;
  std::string lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines += text.substr(at + kStamp, end + 1 - (at + kStamp));
    at = end + 1;
  }
  return lines;
}

TEST(HeldLog, WritesWholeLinesWithinPipeBuf) {
  std::string expected;
  std::vector<std::string> writes;
  {
    WritesOfStderr stderrWrites;
    {
      sealwright::HeldLog held;
      for (int i = 0; i < 400; ++i) {
        const std::string message = "Valid   - file-" + std::to_string(i) + ".audit";
        sealwright::Log(message);
        expected += message + "\n";
      }
      // Longer than a write may hold: out alone, after what was held.
      const std::string longLine(PIPE_BUF, 'x');
      sealwright::Log(longLine);
      expected += longLine + "\n";
      sealwright::Log("held again");
      expected += "held again\n";
    }
    sealwright::Log("Files evaluated:   401\n");
    expected += "Files evaluated:   401\n";
    stderrWrites.Restore();
    writes = stderrWrites.Take();
  }
  ASSERT_FALSE(writes.empty());
  std::string all;
  size_t longOnes = 0;
  for (const std::string& w : writes) {
    ASSERT_EQ(w.back(), '\n');
    if (w.size() > PIPE_BUF) {
      ++longOnes;
      EXPECT_EQ(w.find('\n'), w.size() - 1) << "a long line shares its write";
    }
    all += w;
  }
  EXPECT_EQ(longOnes, 1u);
  EXPECT_EQ(unstamped(all), expected);
  // Held: far fewer writes than lines.
  EXPECT_LT(writes.size(), 403u / 4);
}

}  // namespace
