// The full disk on macOS. The Linux fault tests mount a small tmpfs, which
// needs root and a mount namespace; here a 2 MiB HFS+ disk image, made and
// attached with hdiutil as any user may, is filled up instead. A signed
// write that does not fit must fail with the disk's reason, keep the
// original whole and leave nothing behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "secrets.h"
#include "tests/support/files.h"
#include "tests/support/sample_audit.h"
#include "tests/support/summary.h"
#include "tests/support/tool.h"

namespace reliability {
namespace {

using testing_support::Launch;
using testing_support::ListTree;
using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::Under;
using testing_support::WriteFileText;

const char kHdiutil[] = "/usr/bin/hdiutil";

// Why disk images cannot be made and attached here, or "" when they can.
std::string whyNoDiskImages() {
#if defined(__APPLE__)
  if (::access(kHdiutil, X_OK) != 0) return std::string("no ") + kHdiutil + " here";
  return "";
#else
  return "disk images are made with hdiutil, which only macOS has";
#endif
}

// Runs the program argv[0] with standard output discarded; its exit status,
// or -1 when it did not run to its end.
int runQuietly(const std::vector<std::string>& argv) {
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  args.reserve(copy.size() + 1);
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) ::dup2(devNull, 1);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

const std::string& kAudit = testing_support::kSampleAudit;

class DiskImageFull : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = whyNoDiskImages();
    if (!why.empty()) GTEST_SKIP() << why;
    keys_ = CopyKeys();
    dir_ = MakeTempDir("sealwright-image");
    volume_ = Under(dir_, "volume");
    ASSERT_EQ(::mkdir(volume_.c_str(), 0755), 0);
    const std::string image = Under(dir_, "full.dmg");
    ASSERT_EQ(runQuietly({kHdiutil, "create", "-quiet", "-size", "2m", "-fs", "HFS+", "-volname",
                          "sealwright-full", image}),
              0);
    ASSERT_EQ(runQuietly({kHdiutil, "attach", "-quiet", "-nobrowse", "-noautoopen", "-mountpoint",
                          volume_, image}),
              0);
    attached_ = true;
  }
  void TearDown() override {
    if (attached_ && runQuietly({kHdiutil, "detach", "-quiet", volume_}) != 0) {
      runQuietly({kHdiutil, "detach", "-quiet", "-force", volume_});
    }
    if (!dir_.empty()) RemoveTree(dir_);
    if (!keys_.empty()) RemoveTree(keys_);
  }

  // Takes whatever space is left on the volume, a page at a time.
  void fill() {
    const int fd = ::open(Under(volume_, "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string page(4096, 'f');
    while (::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) {
    }
    ::close(fd);
  }
  unsigned long long freeBytes() const {
    struct statvfs fs;
    if (::statvfs(volume_.c_str(), &fs) != 0) return 0;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  }

  std::string dir_, keys_, volume_;
  bool attached_ = false;
};

TEST_F(DiskImageFull, SignedWriteFailsAndKeepsTheOriginal) {
  const std::string in = Under(volume_, "in"), out = Under(volume_, "out");
  ASSERT_EQ(::mkdir(in.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  std::string big = kAudit;
  while (big.size() < (256 << 10)) big += "  info : \"" + std::string(100, 'x') + "\"\n";
  WriteFileText(Under(in, "b.audit"), big);
  fill();
  ASSERT_LT(freeBytes(), big.size()) << "the volume did not fill up";

  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string output;
  };
  const Case cases[] = {
      {"-R", {"-R", "volume/in/b.audit"}, "volume/in/b.audit"},
      {"-o", {"-o", "volume/out", "volume/in/b.audit"}, "volume/out/b.audit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Launch launch;
    launch.dir = dir_;
    launch.args = SigningKeyArgs(keys_);
    launch.args.insert(launch.args.end(), c.args.begin(), c.args.end());
    Result r = RunTool(launch);
    EXPECT_EQ(r.status, 0);
    // Whether the new file's entry still fits on the full volume decides
    // which call fails.
    auto failedAt = [&](const char* call) {
      std::string text = "<ts> error writing file: " + c.output + ": ";
      text.append(call).append(" ").append(c.output).append(": no space left on device\n");
      return text.append(testing_support::SignSummary(1, 0));
    };
    EXPECT_TRUE(r.err == failedAt("write") || r.err == failedAt("open")) << r.err;
    EXPECT_EQ(ReadFileText(Under(in, "b.audit")), big) << "the original was damaged";
    EXPECT_EQ(ListTree(in), std::vector<std::string>{"b.audit"}) << "a file was left behind";
    EXPECT_EQ(ListTree(out), std::vector<std::string>{}) << "a file was left behind";
    // Only where the tool writes: the volume's root holds the system's own.
    EXPECT_EQ(FindLeaks(r, in), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace reliability
