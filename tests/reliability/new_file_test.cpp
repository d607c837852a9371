// Output files that do not exist yet: where the system can, each is made
// without a name and named once complete, so no temporary name ever shows
// in the directory, and whatever appears at the name meanwhile is neither
// written over nor followed.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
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
using testing_support::CanRunAsNobody;
using testing_support::Exists;
using testing_support::KeyFixture;
using testing_support::kNotStarted;
using testing_support::Launch;
using testing_support::ListDir;
using testing_support::ReadFileText;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::TracingAvailable;
using testing_support::WriteFileText;

const std::string& kAudit = testing_support::kSampleAudit;

const std::vector<std::string> kInputs = {"a.audit", "b.audit", "c.audit"};

// Why files without a name cannot be made in dir; empty when they can.
std::string UnnamedFilesUnavailable(const std::string& dir) {
#if defined(__linux__) && defined(O_TMPFILE)
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return std::string("no file without a name here: ") + std::strerror(errno);
  ::close(fd);
  if (::access("/proc/self/fd", X_OK) != 0) return "no /proc to name such a file through";
  return "";
#else
  (void)dir;
  return "files without a name are made on Linux alone";
#endif
}

class NewFile : public testing_support::ScratchTest {
 protected:
  NewFile() : ScratchTest("sealwright-new-file") {}
  void SetUp() override {
    if (!TracingAvailable()) GTEST_SKIP() << "the tool cannot be stopped at its calls here";
    ScratchTest::SetUp();
    if (std::string why = UnnamedFilesUnavailable(dir_); !why.empty()) GTEST_SKIP() << why;
    makeDir("in", 0755);
    for (const std::string& name : kInputs) WriteFileText(path("in/" + name), kAudit);
  }

  // Signs the inputs into out, calling onCall at each write the tool starts.
  Result signInto(const std::function<void(const Call&)>& onCall, bool asNobody = false) {
    Launch launch = launchHere({"-k", KeyFixture("private.pem"), "-o", "out"});
    for (const std::string& name : kInputs) launch.args.push_back("in/" + name);
    launch.asNobody = asNobody;
    launch.writesOnly = true;
    launch.onCall = onCall;
    return RunTool(launch);
  }
};

// Every output is named once, complete, by a link: the directory never
// holds a temporary name, as root or as a user without privileges, for
// whom the descriptor's entry under /proc must serve as well.
TEST_F(NewFile, NoTemporaryNameEverShows) {
  for (bool asNobody : {false, true}) {
    SCOPED_TRACE(asNobody ? "as nobody" : "as root");
    if (asNobody && !CanRunAsNobody()) {
      std::cout << "[ SKIPPED  ] as nobody: needs root and the user nobody\n";
      continue;
    }
    RemoveTree(path("out"));
    makeDir("out", 0777);
    std::vector<std::string> calls, seen;
    Result r = signInto(
        [&](const Call& call) {
          const char* kinds[] = {"stat",    "open for reading", "first read", "open for writing",
                                 "unnamed", "rename to",        "link to"};
          calls.push_back(std::string(kinds[call.kind]) + " " + call.path);
          // Stopped before the link: what the directory holds meanwhile.
          if (call.kind == Call::LinkTo) {
            for (const std::string& name : ListDir(path("out"))) seen.push_back(name);
          }
        },
        asNobody);
    if (r.status == kNotStarted) GTEST_SKIP() << "the tool cannot be started as nobody here";
    EXPECT_EQ(r.status, 0);
    std::string want;
    for (const std::string& name : kInputs) want += "<ts> Signed file: out/" + name + "\n";
    EXPECT_EQ(r.err, want + testing_support::SignSummary(3, 3));
    EXPECT_EQ(calls, (std::vector<std::string>{"unnamed out", "link to out/a.audit", "unnamed out",
                                               "link to out/b.audit", "unnamed out",
                                               "link to out/c.audit"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"a.audit", "a.audit", "b.audit"}));
    EXPECT_EQ(ListDir(path("out")), kInputs);
    struct stat st;
    ASSERT_EQ(::stat(path("out/b.audit").c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask);
    EXPECT_EQ(st.st_uid, asNobody ? ::getpwnam("nobody")->pw_uid : 0u);
  }
}

// Another user puts something at an output name after the tool found it
// free and before the file is named: that write fails, what was put there
// stays as it is, a link there is not followed, and the batch goes on.
TEST_F(NewFile, WhatAppearsMeanwhileIsNotWrittenOver) {
  const uid_t other = CanRunAsNobody() ? ::getpwnam("nobody")->pw_uid : ::geteuid();
  const std::string secret = "root's own secret\n", planted = "another user's file\n";
  struct Case {
    const char* label;
    std::function<void(const std::string&)> plant;  // given the output path
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a link to root's file",
       [&](const std::string& p) {
         ASSERT_EQ(::symlink(path("safe/secret").c_str(), p.c_str()), 0);
         ASSERT_EQ(::lchown(p.c_str(), other, static_cast<gid_t>(-1)), 0);
       },
       [&] {
         char buf[4096];
         ssize_t n = ::readlink(path("out/b.audit").c_str(), buf, sizeof buf);
         EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), path("safe/secret"));
       }},
      {"a dangling link",
       [&](const std::string& p) {
         ASSERT_EQ(::symlink(path("safe/new").c_str(), p.c_str()), 0);
         ASSERT_EQ(::lchown(p.c_str(), other, static_cast<gid_t>(-1)), 0);
       },
       [&] { EXPECT_FALSE(Exists(path("safe/new"))) << "the link was followed"; }},
      {"a file",
       [&](const std::string& p) {
         WriteFileText(p, planted);
         ASSERT_EQ(::chown(p.c_str(), other, static_cast<gid_t>(-1)), 0);
       },
       [&] { EXPECT_EQ(ReadFileText(path("out/b.audit")), planted); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemoveTree(path("out"));
    RemoveTree(path("safe"));
    makeDir("out", 01777);
    makeDir("safe", 0700);
    WriteFileText(path("safe/secret"), secret);
    int writes = 0;
    Result r = signInto([&](const Call& call) {
      // The start of the second write into out, however it is made.
      const bool starts = call.kind == Call::CreateUnnamed ||
                          (call.kind == Call::OpenForWriting && call.path.rfind("out/", 0) == 0);
      if (starts && ++writes == 2) c.plant(path("out/b.audit"));
    });
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "<ts> Signed file: out/a.audit\n"
              "<ts> error writing file: out/b.audit: open out/b.audit: file exists\n"
              "<ts> Signed file: out/c.audit\n" +
                  testing_support::SignSummary(3, 2));
    c.check();
    EXPECT_EQ(ReadFileText(path("safe/secret")), secret);
    EXPECT_EQ(ListDir(path("safe")), std::vector<std::string>{"secret"});
    EXPECT_EQ(ListDir(path("out")), kInputs);
  }
}

}  // namespace
}  // namespace reliability
