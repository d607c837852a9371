// The tool signalled while it writes a large file with -R: it ends by the
// signal, as the signal always ends it, but only once the write is complete
// or undone, so that the file is either the original or the whole signed
// file and no temporary file is left.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/key_fixtures.h"
#include "support/scratch.h"

namespace reliability {
namespace {

using testing_support::KeyFixture;
using testing_support::ListDir;
using testing_support::Under;

// An audit of 256 MiB: kHead, then bytes that repeat every 251, so that a
// file written over only in part, shifted by the signature lines, shows.
constexpr off_t kSize = off_t{256} << 20;
const std::string kHead = "<item>\n";

constexpr size_t kChunk = size_t{1} << 20;
constexpr size_t kPeriod = 251;

// kChunk + kPeriod bytes of the repeating part, which starts at offset 0.
const std::string& cycle() {
  static const std::string* bytes = [] {
    auto* text = new std::string(kChunk + kPeriod, '\0');
    for (size_t i = 0; i < text->size(); ++i) (*text)[i] = static_cast<char>(i % kPeriod);
    return text;
  }();
  return *bytes;
}

void makeBigAudit(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  for (off_t at = 0; at < kSize; at += static_cast<off_t>(kChunk)) {
    const char* from = cycle().data() + static_cast<size_t>(at) % kPeriod;
    ASSERT_EQ(::write(fd, from, kChunk), static_cast<ssize_t>(kChunk));
  }
  ASSERT_EQ(::pwrite(fd, kHead.data(), kHead.size(), 0), static_cast<ssize_t>(kHead.size()));
  ASSERT_EQ(::close(fd), 0);
}

// Whether the file at path holds exactly lines, then the content.
bool holds(const std::string& path, const std::string& lines) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool same = ::fstat(fd, &st) == 0 && st.st_size == kSize + static_cast<off_t>(lines.size());
  std::string start(lines.size() + kHead.size(), '\0');
  same = same && ::read(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
         start == lines + kHead;
  std::string buf(kChunk, '\0');
  size_t at = kHead.size();
  for (ssize_t n; same && (n = ::read(fd, buf.data(), buf.size())) > 0;
       at += static_cast<size_t>(n)) {
    same = std::memcmp(buf.data(), cycle().data() + at % kPeriod, static_cast<size_t>(n)) == 0;
  }
  ::close(fd);
  return same;
}

// The two signature lines at the top of a signed file, or "".
std::string signatureLines(const std::string& path) {
  std::string top(2048, '\0');
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ssize_t n = fd < 0 ? -1 : ::read(fd, top.data(), top.size());
  if (fd >= 0) ::close(fd);
  top.resize(n > 0 ? static_cast<size_t>(n) : 0);
  size_t first = top.find('\n');
  size_t second = first == std::string::npos ? first : top.find('\n', first + 1);
  if (second == std::string::npos || top.rfind("#TRUSTED ", 0) != 0 ||
      top.compare(first + 1, 18, "#TRUST-RSA-SHA256 ") != 0) {
    return "";
  }
  return top.substr(0, second + 1);
}

// The signals that end the tool by default and that it may hold back: all
// but SIGPIPE and SIGXFSZ, which it ignores.
constexpr int kEnding[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,
                           SIGUSR2, SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF};

// Whether the process pid holds a file without a name in dir open, as the
// tool does while it writes a new file where the system allows it.
bool holdsUnnamedFile(pid_t pid, const std::string& dir) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : ListDir(fds)) {
    char target[4096];
    const ssize_t n = ::readlink(Under(fds, fd).c_str(), target, sizeof target);
    const std::string link(target, n > 0 ? static_cast<size_t>(n) : 0);
    if (link.rfind(dir + "/#", 0) == 0 && link.find(" (deleted)") != std::string::npos) {
      return true;
    }
  }
  return false;
}

class Signalled : public testing_support::ScratchTest {
 protected:
  Signalled() : ScratchTest("sealwright-signal") {}

  // Starts the tool with args in dir_, calls until() with its process id
  // until it is true, then sends sig; gives the wait status, or -1 when
  // until() never held while the tool ran.
  int signalWhen(const std::vector<std::string>& args, const std::function<bool(pid_t)>& until,
                 int sig) {
    std::vector<std::string> all = {SEALWRIGHT_BIN, "-k", KeyFixture("private.pem")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      // The signals at their default, whatever the test runner left.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int s : kEnding) ::signal(s, SIG_DFL);
      int null = ::open("/dev/null", O_WRONLY);
      if (null < 0 || ::dup2(null, 2) < 0 || ::chdir(dir_.c_str()) != 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(126);
    }
    bool seen = false;
    for (;;) {
      siginfo_t info;
      info.si_pid = 0;
      if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) {
        break;
      }
      if (until(pid)) {
        seen = true;
        ::kill(pid, sig);
        break;
      }
      ::usleep(100);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return seen ? status : -1;
  }
};

TEST_F(Signalled, WriteCompletesOrIsUndone) {
  struct Case {
    const char* label;
    int sig;
    bool twoNames;  // written in place rather than replaced
  };
  const Case cases[] = {
      {"SIGTERM, replaced", SIGTERM, false},
      {"SIGINT, replaced", SIGINT, false},
      {"SIGHUP, written in place", SIGHUP, true},
      // Each ending signal, sent at the rename, is in the replace tests.
      {"SIGQUIT, written in place", SIGQUIT, true},
      {"SIGUSR1, replaced", SIGUSR1, false},
      {"SIGXCPU, written in place", SIGXCPU, true},
  };
  const std::string file = Under(dir_, "big.audit");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::string& name : ListDir(dir_)) ::unlink(Under(dir_, name).c_str());
    makeBigAudit(file);
    std::vector<std::string> names = {"big.audit"};
    if (c.twoNames) {
      ASSERT_EQ(::link(file.c_str(), Under(dir_, "big.link").c_str()), 0);
      names.push_back("big.link");
    }

    // The write has begun: a new file is open (without a name, or under a
    // temporary one), or the file in place has grown by its first write,
    // of what goes beyond the old size.
    auto writing = [&](pid_t pid) {
      if (c.twoNames) {
        struct stat st;
        return ::stat(file.c_str(), &st) == 0 && st.st_size != kSize;
      }
      return ListDir(dir_).size() > names.size() || holdsUnnamedFile(pid, dir_);
    };
    int status = signalWhen({"-R", "big.audit"}, writing, c.sig);
    ASSERT_NE(status, -1) << "the write was never seen under way";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "wait status " << status;
    EXPECT_EQ(ListDir(dir_), names) << "a temporary file was left";
    const std::string lines = signatureLines(file);
    EXPECT_TRUE(holds(file, "") || (!lines.empty() && holds(file, lines)))
        << "neither the original nor the whole signed file";
  }
}

// SIGKILL cannot be held: killed while it writes a file with two names over
// in place, the tool leaves the file damaged, but beside it the complete
// copy of its old content, which the next run puts back before it signs
// the file again.
TEST_F(Signalled, KilledDuringTheOverwriteInPlaceThenPutBack) {
  const std::string file = Under(dir_, "big.audit");
  const std::string copy = Under(dir_, ".big.audit.sealwright-old");
  makeBigAudit(file);
  ASSERT_EQ(::link(file.c_str(), Under(dir_, "big.link").c_str()), 0);
  // The overwrite has begun: the file has grown by what goes beyond its
  // old size, which is written first.
  auto overwriting = [&](pid_t) {
    struct stat st;
    return ::stat(file.c_str(), &st) == 0 && st.st_size != kSize;
  };
  int status = signalWhen({"-R", "big.audit"}, overwriting, SIGKILL);
  ASSERT_NE(status, -1) << "the overwrite was never seen under way";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
  const std::string lines = signatureLines(file);
  if (!lines.empty() && holds(file, lines)) {
    std::cout << "[ SKIPPED  ] the write was done before the kill\n";
    return;
  }
  ASSERT_TRUE(holds(copy, "")) << "no whole copy of the old content was kept";

  // The next run: the old content back, then signed, under both names.
  const std::string out = Under(dir_, "next.err");
  std::vector<std::string> argv = {SEALWRIGHT_BIN, "-k", KeyFixture("private.pem"), "-R",
                                   "big.audit"};
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int err = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || ::dup2(err, 2) < 0 || ::chdir(dir_.c_str()) != 0) ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(126);
  }
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  const std::string log = testing_support::ReadFileText(out);
  ::unlink(out.c_str());
  EXPECT_NE(log.find("Restored file: big.audit from .big.audit.sealwright-old\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Signed file: big.audit\n"), std::string::npos) << log;
  const std::string signedLines = signatureLines(file);
  EXPECT_TRUE(!signedLines.empty() && holds(file, signedLines)) << "not the whole signed file";
  EXPECT_TRUE(holds(Under(dir_, "big.link"), signedLines)) << "the other name differs";
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"big.audit", "big.link"}));
}

}  // namespace
}  // namespace reliability
