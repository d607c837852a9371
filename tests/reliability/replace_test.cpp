// A file replaced through a new file and a rename (here with -R, a file of
// one name): the new file has no name while it is written, takes one only
// for the instant of its rename, with every signal that would end the tool
// held meanwhile, and the old file is no longer open when it is renamed
// over. Stopped at each of its calls, the tool is killed, signalled or made
// to fail there.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/key_fixtures.h"
#include "support/sample_audit.h"
#include "support/scratch.h"
#include "support/summary.h"
#include "support/tool.h"

namespace reliability {
namespace {

using testing_support::Call;
using testing_support::InjectionAvailable;
using testing_support::KeyFixture;
using testing_support::Launch;
using testing_support::ListDir;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::TracingAvailable;
using testing_support::Under;
using testing_support::WriteFileText;

const std::string& kAudit = testing_support::kSampleAudit;
const std::string kNewName = ".b.audit.sealwright-new";

class Replace : public testing_support::ScratchTest {
 protected:
  Replace() : ScratchTest("sealwright-replace") {}
  void SetUp() override {
    if (!TracingAvailable()) GTEST_SKIP() << "the tool cannot be stopped at its calls here";
    ScratchTest::SetUp();
  }

  void reset() {
    for (const std::string& name : ListDir(dir_)) RemoveTree(path(name));
    WriteFileText(path("b.audit"), kAudit);
  }

  // Signs b.audit over itself, stopped at the calls of the write.
  Result signOver(const std::function<void(Call&)>& onCall = nullptr) {
    Launch launch = launchHere({"-k", KeyFixture("private.pem"), "-R", "b.audit"});
    if (onCall) {
      launch.writesOnly = launch.stopAtData = true;
      launch.onCall = onCall;
    }
    return RunTool(launch);
  }

  // The signed file, from a run that nothing hits, and the calls of its
  // write.
  std::string signedText(std::vector<std::string>* calls) {
    reset();
    Result r = signOver([&](Call& call) {
      if (onWritePath(call)) calls->push_back(std::to_string(call.kind) + " " + call.path);
    });
    EXPECT_EQ(r.err, "<ts> Signed file: b.audit\n" + testing_support::SignSummary(1, 1));
    return get("b.audit");
  }

  // The calls of the write: everything it does to files but the log.
  static bool onWritePath(const Call& call) {
    // Neither the log's capture nor a pipe (a sanitizer's runtime writes to
    // one of its own to probe memory).
    if (call.path.find("sealwright-capture") != std::string::npos) return false;
    if (call.path.rfind("pipe:", 0) == 0) return false;
    return call.kind != Call::Stat && call.kind != Call::OpenForReading &&
           call.kind != Call::FirstRead;
  }
};

// Killed at any call of the write, the tool leaves the old file or the new
// one, and no temporary name: at most, killed right between naming the new
// file and renaming it, the new file's own name, which the next run
// removes.
TEST_F(Replace, KilledAtAnyCallLeavesNoTemporaryName) {
  std::vector<std::string> calls;
  const std::string signedFile = signedText(&calls);
  ASSERT_GE(calls.size(), 3u) << ::testing::PrintToString(calls);
  for (size_t at = 0; at < calls.size(); ++at) {
    SCOPED_TRACE("killed at " + calls[at]);
    reset();
    size_t seen = 0;
    Result r = signOver([&](Call& call) {
      if (onWritePath(call) && seen++ == at) call.kill = true;
    });
    EXPECT_EQ(r.signal, SIGKILL);
    const std::vector<std::string> left = ListDir(dir_);
    for (const std::string& name : left) {
      EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "a temporary name was left: " << name;
    }
    const bool named = left == std::vector<std::string>{kNewName, "b.audit"};
    EXPECT_TRUE(named || left == std::vector<std::string>{"b.audit"})
        << ::testing::PrintToString(left);
    const std::string now = get("b.audit");
    EXPECT_TRUE(now == kAudit || now == signedFile) << "neither the old nor the new file";
    if (named) {
      EXPECT_EQ(get(kNewName), signedFile);
    }

    Result next = signOver();
    std::string want = named ? "<ts> Removed unfinished file: " + kNewName + "\n" : "";
    want += now == signedFile ? "<ts>   - No change, not writing file: b.audit\n" +
                                    testing_support::SignSummary(1, 0)
                              : "<ts> Signed file: b.audit\n" + testing_support::SignSummary(1, 1);
    EXPECT_EQ(next.err, want);
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"b.audit"});
  }
}

// A signal that ends the tool, sent right before it names the new file,
// waits until the rename is done: the tool then ends by that signal,
// with the new file in place and no other name left.
TEST_F(Replace, EndingSignalWaitsForTheRename) {
  const int signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,
                         SIGUSR2, SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF};
  std::vector<std::string> calls;
  const std::string signedFile = signedText(&calls);
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    reset();
    int sent = 0;
    Result r = signOver([&](Call& call) {
      if (call.kind == Call::LinkTo && sent++ == 0) call.raise = sig;
    });
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(r.signal, sig);
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"b.audit"});
    EXPECT_EQ(get("b.audit"), signedFile);
  }
}

// The old file is not held open when the new one is renamed over it: some
// file systems (sshfs and other FUSE ones) hide an open file that a rename
// replaces, and delete it on its close when the rename then fails. A
// rename that fails keeps the old file and leaves no name behind.
TEST_F(Replace, TargetClosedBeforeTheRenameAndKeptWhenItFails) {
  if (!InjectionAvailable()) GTEST_SKIP() << "calls can be made to fail on x86-64 Linux alone";
  reset();
  const std::string target = path("b.audit");
  std::vector<std::string> openAtRename;
  Result r = signOver([&](Call& call) {
    if (call.kind != Call::RenameTo) return;
    const std::string fds = "/proc/" + std::to_string(call.pid) + "/fd";
    for (const std::string& fd : ListDir(fds)) {
      char link[4096];
      const ssize_t n = ::readlink(Under(fds, fd).c_str(), link, sizeof link);
      if (n > 0 && std::string(link, static_cast<size_t>(n)) == target) openAtRename.push_back(fd);
    }
    call.failWith = EIO;
  });
  EXPECT_EQ(openAtRename, std::vector<std::string>{}) << "the old file is open at the rename";
  EXPECT_EQ(r.err, "<ts> error writing file: b.audit: rename b.audit: input/output error\n" +
                       testing_support::SignSummary(1, 0));
  EXPECT_EQ(get("b.audit"), kAudit);
  EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"b.audit"});
}

// Where no file without a name can be made (here the system is made to
// refuse one), the new file gets a temporary name, which is made only
// while free: a link another user puts at that very name, before the tool
// opens it, is not followed, and the audit file does not become a link.
TEST_F(Replace, TemporaryNameIsNotOpenedThroughALink) {
  if (!InjectionAvailable()) GTEST_SKIP() << "calls can be made to fail on x86-64 Linux alone";
  reset();
  const std::string secret = "root's own secret\n";
  WriteFileText(path("secret"), secret);
  int planted = 0;
  std::vector<std::string> opened;
  Result r = signOver([&](Call& call) {
    if (call.kind == Call::CreateUnnamed) call.failWith = EOPNOTSUPP;
    if (call.kind != Call::OpenForWriting || call.path.find(".tmp-") == std::string::npos) return;
    opened.push_back(call.path);
    if (planted++ == 0) {
      ASSERT_EQ(::symlink(path("secret").c_str(), path(call.path).c_str()), 0);
    }
  });
  EXPECT_EQ(r.err, "<ts> Signed file: b.audit\n" + testing_support::SignSummary(1, 1));
  ASSERT_EQ(opened.size(), 2u) << "the planted name was not tried first, then another";
  EXPECT_EQ(get("secret"), secret);
  struct stat st;
  ASSERT_EQ(::lstat(path("b.audit").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the audit file became a link";
  EXPECT_NE(get("b.audit"), kAudit);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{opened[0], "b.audit", "secret"}));
}

}  // namespace
}  // namespace reliability
