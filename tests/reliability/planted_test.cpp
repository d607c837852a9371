// What another local user plants where root signs: links in directories
// they own, in -o and above it, devices and FIFOs, their own files in
// sticky directories, and links that would make root read what only root
// may. Nothing is written or read through them, each such file fails on
// its own line, and root's and the user's own links work as ever.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>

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
using testing_support::Launch;
using testing_support::ListDir;
using testing_support::ReadFileText;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::SignSummary;
using testing_support::TracingAvailable;
using testing_support::WriteFileText;

const std::string& kAudit = testing_support::kSampleAudit;
const std::string kSecret = "root's own secret\n";
const std::string kSecretAudit = "<item>root's own policy</item>\n";

mode_t currentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

class Planted : public testing_support::ScratchTest {
 protected:
  Planted() : ScratchTest("sealwright-planted") {}
  void SetUp() override {
    ScratchTest::SetUp();
    if (::getpwnam("nobody") != nullptr) nobody_ = ::getpwnam("nobody")->pw_uid;
  }

  void put(const std::string& rel, const std::string& data, mode_t mode = 0644) {
    WriteFileText(path(rel), data);
    ASSERT_EQ(::chmod(path(rel).c_str(), mode), 0) << rel;
  }
  void makeDir(const std::string& rel, mode_t mode, uid_t owner = 0) {
    ASSERT_EQ(::mkdir(path(rel).c_str(), mode), 0) << rel;
    ASSERT_EQ(::chmod(path(rel).c_str(), mode), 0) << rel;
    ASSERT_EQ(::chown(path(rel).c_str(), owner, static_cast<gid_t>(-1)), 0) << rel;
  }
  void own(const std::string& rel, uid_t owner) {
    ASSERT_EQ(::lchown(path(rel).c_str(), owner, static_cast<gid_t>(-1)), 0) << rel;
  }
  // A link at rel to target, owned by owner as if that user had made it.
  void link(const std::string& target, const std::string& rel, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), path(rel).c_str()), 0) << rel;
    own(rel, owner);
  }
  mode_t modeOf(const std::string& rel) const {
    struct stat st;
    return ::lstat(path(rel).c_str(), &st) == 0 ? st.st_mode : 0;
  }

  Result sign(std::vector<std::string> args, bool asNobody = false, Launch launch = {}) {
    args.insert(args.begin(), {"-k", KeyFixture("private.pem")});
    launch.dir = dir_;
    launch.args = args;
    launch.asNobody = asNobody;
    return RunTool(launch);
  }

  uid_t nobody_ = 0;
};

#define SKIP_UNLESS_NOBODY()                                                    \
  if (!CanRunAsNobody()) {                                                      \
    GTEST_SKIP() << "needs root and the user nobody to stand for another user"; \
  }

std::string refusedLine(const std::string& out, const std::string& reason) {
  return "<ts> error writing file: " + out + ": open " + out + ": " + reason + "\n";
}

// Each case signs one file into a world of its own making: root's private
// directory safe/ holds secret; the output path, a directory of it, or -o
// holds what is planted. A refused write changes nothing anywhere; a
// followed link is written through as it always was.
TEST_F(Planted, LinksAndTargetsOnTheWayToAWrite) {
  SKIP_UNLESS_NOBODY();
  const uid_t nobody = nobody_;
  // Device nodes need a privilege that some containers drop: the rows
  // whose labels name a device are skipped there.
  const std::string probe = path("probe");
  const bool devices = ::mknod(probe.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  ::unlink(probe.c_str());
  struct Case {
    const char* label;
    bool asNobody;  // the tool runs as nobody, else as root
    // Sets the world up in the case's directory d, and gives the arguments.
    std::function<std::vector<std::string>(const std::string& d)> plant;
    std::string output;  // below the case's directory
    std::string reason;  // of the refusal; empty: signed
    // What else must hold afterwards, below d.
    std::function<void(const std::string& d)> check;
  };
  auto secretKept = [&](const std::string& d) {
    EXPECT_EQ(get(d + "/safe/secret"), kSecret);
    EXPECT_EQ(ListDir(path(d + "/safe")), std::vector<std::string>{"secret"});
  };
  const Case cases[] = {
      {"nobody's link beside the input, in nobody's directory", false,
       [&](const std::string& d) {
         put(d + "/pol/a.audit", kAudit);
         own(d + "/pol/a.audit", nobody);
         link(path(d + "/safe/secret"), d + "/pol/a.audit.signed", nobody);
         return std::vector<std::string>{d + "/pol/a.audit"};
       },
       "pol/a.audit.signed", "permission denied", secretKept},
      {"nobody's dangling link beside the input, in nobody's directory", false,
       [&](const std::string& d) {
         put(d + "/pol/a.audit", kAudit);
         link(path(d + "/safe/made"), d + "/pol/a.audit.signed", nobody);
         return std::vector<std::string>{d + "/pol/a.audit"};
       },
       "pol/a.audit.signed", "permission denied", secretKept},
      {"nobody's link in -o, nobody's directory", false,
       [&](const std::string& d) {
         put(d + "/in/secret", kAudit);
         link(path(d + "/safe/secret"), d + "/pol/secret", nobody);
         return std::vector<std::string>{"-o", d + "/pol", d + "/in/secret"};
       },
       "pol/secret", "permission denied", secretKept},
      {"nobody's dangling link in -o", false,
       [&](const std::string& d) {
         put(d + "/in/made", kAudit);
         link(path(d + "/safe/made"), d + "/pol/made", nobody);
         return std::vector<std::string>{"-o", d + "/pol", d + "/in/made"};
       },
       "pol/made", "permission denied", secretKept},
      {"nobody's link as a parent of -o, nothing made through it", false,
       [&](const std::string& d) {
         put(d + "/in/secret", kAudit);
         link(path(d + "/safe"), d + "/pol/link", nobody);
         return std::vector<std::string>{"-o", d + "/pol/link/out", d + "/in/secret"};
       },
       "pol/link/out/secret", "permission denied", secretKept},
      {"nobody's link in a sticky directory as a parent of a missing -o", false,
       [&](const std::string& d) {
         makeDir(d + "/tmp", 01777);
         put(d + "/in/a.audit", kAudit);
         link(path(d + "/safe"), d + "/tmp/mlink", nobody);
         return std::vector<std::string>{"-o", d + "/tmp/mlink/made", d + "/in/a.audit"};
       },
       "tmp/mlink/made/a.audit", "permission denied", secretKept},
      {"a block device at the output path", false,
       [&](const std::string& d) {
         put(d + "/in/a.audit", kAudit);
         EXPECT_EQ(::mknod(path(d + "/in/a.audit.signed").c_str(), S_IFBLK | 0600, makedev(240, 0)),
                   0);
         return std::vector<std::string>{d + "/in/a.audit"};
       },
       "in/a.audit.signed", "is a block device",
       [&](const std::string& d) { EXPECT_TRUE(S_ISBLK(modeOf(d + "/in/a.audit.signed"))); }},
      {"root's link to a block device", false,
       [&](const std::string& d) {
         put(d + "/in/a.audit", kAudit);
         EXPECT_EQ(::mknod(path(d + "/safe/blk").c_str(), S_IFBLK | 0600, makedev(240, 0)), 0);
         link(path(d + "/safe/blk"), d + "/in/a.audit.signed", 0);
         return std::vector<std::string>{d + "/in/a.audit"};
       },
       "in/a.audit.signed", "is a block device",
       [&](const std::string& d) { EXPECT_TRUE(S_ISBLK(modeOf(d + "/safe/blk"))); }},
      {"nobody's character device beside the input", false,
       [&](const std::string& d) {
         put(d + "/in/a.audit", kAudit);
         EXPECT_EQ(::mknod(path(d + "/in/a.audit.signed").c_str(), S_IFCHR | 0666, makedev(1, 3)),
                   0);
         own(d + "/in/a.audit.signed", nobody);
         return std::vector<std::string>{d + "/in/a.audit"};
       },
       "in/a.audit.signed", "permission denied",
       [&](const std::string& d) { EXPECT_TRUE(S_ISCHR(modeOf(d + "/in/a.audit.signed"))); }},
      {"nobody's FIFO in nobody's directory", false,
       [&](const std::string& d) {
         put(d + "/pol/a.audit", kAudit);
         EXPECT_EQ(::mkfifo(path(d + "/pol/a.audit.signed").c_str(), 0666), 0);
         own(d + "/pol/a.audit.signed", nobody);
         return std::vector<std::string>{d + "/pol/a.audit"};
       },
       "pol/a.audit.signed", "permission denied",
       [&](const std::string& d) { EXPECT_TRUE(S_ISFIFO(modeOf(d + "/pol/a.audit.signed"))); }},
      {"nobody's file in a sticky directory, open to all", false,
       [&](const std::string& d) {
         makeDir(d + "/tmp", 01777);
         put(d + "/tmp/a.audit", kSecretAudit, 0600);
         put(d + "/tmp/a.audit.signed", "nobody's\n", 0666);
         own(d + "/tmp/a.audit.signed", nobody);
         return std::vector<std::string>{d + "/tmp/a.audit"};
       },
       "tmp/a.audit.signed", "permission denied",
       [&](const std::string& d) {
         EXPECT_EQ(get(d + "/tmp/a.audit.signed"), "nobody's\n");
         EXPECT_EQ(modeOf(d + "/tmp/a.audit.signed") & 07777, 0666u);
       }},
      {"root's character device is written", false,
       [&](const std::string& d) {
         put(d + "/in/a.audit", kAudit);
         EXPECT_EQ(::mknod(path(d + "/in/a.audit.signed").c_str(), S_IFCHR | 0666, makedev(1, 3)),
                   0);
         return std::vector<std::string>{d + "/in/a.audit"};
       },
       "in/a.audit.signed", "",
       [&](const std::string& d) { EXPECT_TRUE(S_ISCHR(modeOf(d + "/in/a.audit.signed"))); }},
      {"root's link in nobody's directory is followed", false,
       [&](const std::string& d) {
         put(d + "/pol/a.audit", kAudit);
         link(path(d + "/safe/out"), d + "/pol/a.audit.signed", 0);
         return std::vector<std::string>{d + "/pol/a.audit"};
       },
       "pol/a.audit.signed", "",
       [&](const std::string& d) {
         EXPECT_NE(get(d + "/safe/out").find(kAudit), std::string::npos);
         EXPECT_EQ(get(d + "/safe/secret"), kSecret);
       }},
      {"nobody's own link, run as nobody", true,
       [&](const std::string& d) {
         put(d + "/pol/a.audit", kAudit);
         link("real", d + "/pol/a.audit.signed", nobody);
         return std::vector<std::string>{d + "/pol/a.audit"};
       },
       "pol/a.audit.signed", "",
       [&](const std::string& d) {
         EXPECT_NE(get(d + "/pol/real").find(kAudit), std::string::npos);
       }},
      {"root's link, run as nobody", true,
       [&](const std::string& d) {
         put(d + "/pol/a.audit", kAudit);
         link("real", d + "/pol/a.audit.signed", 0);
         return std::vector<std::string>{d + "/pol/a.audit"};
       },
       "pol/a.audit.signed", "",
       [&](const std::string& d) {
         EXPECT_NE(get(d + "/pol/real").find(kAudit), std::string::npos);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string d = "case" + std::to_string(n++);
    if (!devices && std::string(c.label).find("device") != std::string::npos) {
      std::cout << "[ SKIPPED  ] " << c.label << ": device nodes cannot be made here\n";
      continue;
    }
    makeDir(d, 0755);
    makeDir(d + "/safe", 0700);
    makeDir(d + "/in", 0755);
    makeDir(d + "/pol", 0755, nobody);
    put(d + "/safe/secret", kSecret, 0600);
    std::vector<std::string> args = c.plant(d);
    Result r = sign(args, c.asNobody);
    const std::string out = d + "/" + c.output;
    EXPECT_EQ(r.status, 0);
    if (c.reason.empty()) {
      EXPECT_EQ(r.err, "<ts> Signed file: " + out + "\n" + SignSummary(1, 1));
    } else {
      EXPECT_EQ(r.err, refusedLine(out, c.reason) + SignSummary(1, 0));
    }
    c.check(d);
  }
}

// A FIFO another user planted, with that user reading it: the batch does
// not wait for it, nothing streams to them, and the next file is signed.
TEST_F(Planted, AnotherUsersFifoInAStickyDirectoryGetsNothing) {
  SKIP_UNLESS_NOBODY();
  makeDir("tmp", 01777);
  put("tmp/a.audit", kSecretAudit, 0600);
  put("tmp/b.audit", kAudit);
  ASSERT_EQ(::mkfifo(path("tmp/a.audit.signed").c_str(), 0666), 0);
  own("tmp/a.audit.signed", nobody_);
  int reader = ::open(path("tmp/a.audit.signed").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  Result r = sign({"tmp/a.audit", "tmp/b.audit"});
  char buf[4096];
  const ssize_t got = ::read(reader, buf, sizeof buf);
  ::close(reader);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, refusedLine("tmp/a.audit.signed", "permission denied") +
                       "<ts> Signed file: tmp/b.audit.signed\n" + SignSummary(2, 1));
  EXPECT_LE(got, 0) << "the content went to the FIFO's reader";
}

// What the tool looked at is swapped for something it must not write
// through between the look and the use: each guard of the write path
// holds on its own.
TEST_F(Planted, SwappedBetweenTheLookAndTheUse) {
  if (!TracingAvailable()) GTEST_SKIP() << "the tool cannot be stopped at its calls here";
  SKIP_UNLESS_NOBODY();
  struct Case {
    const char* label;
    Call::Kind stop;  // at the second call of this kind on the output, else the first
    bool second;
    std::function<void()> swap;
    std::string reason;
  };
  const std::string out = "in/a.audit.signed";
  auto moveAway = [&] { ASSERT_EQ(::rename(path(out).c_str(), path("in/old").c_str()), 0); };
  int reader = -1;
  const Case cases[] = {
      // The open follows no link: written in place, a file with two names
      // would change under both.
      {"the old output, for root's link to a file with two names, before the open",
       Call::OpenForWriting, false,
       [&] {
         moveAway();
         ASSERT_EQ(::symlink(path("safe/victim").c_str(), path(out).c_str()), 0);
       },
       "too many levels of symbolic links"},
      // What was opened is judged again, before anything is written.
      {"the old output, for nobody's FIFO with its planter reading, before the open",
       Call::OpenForWriting, false,
       [&] {
         moveAway();
         ASSERT_EQ(::mkfifo(path(out).c_str(), 0666), 0);
         own(out, nobody_);
         reader = ::open(path(out).c_str(), O_RDONLY | O_NONBLOCK);
         ASSERT_GE(reader, 0);
       },
       "permission denied"},
      // The owner judged is the owner of the link that is read.
      {"root's link, for nobody's link, between its look and its read", Call::Stat, true,
       [&] {
         moveAway();
         ASSERT_EQ(::symlink(path("safe/victim").c_str(), path(out).c_str()), 0);
         own(out, nobody_);
       },
       "permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* d : {"in", "safe"}) RemoveTree(path(d));
    makeDir("in", 0755);
    makeDir("safe", 0700);
    put("in/a.audit", kAudit);
    put("safe/victim", kSecret);
    ASSERT_EQ(::link(path("safe/victim").c_str(), path("safe/victim2").c_str()), 0);
    if (c.stop == Call::Stat) {
      link("real", out, 0);
    } else {
      put(out, "the old output\n");
    }
    int seen = 0, swaps = 0;
    reader = -1;
    Launch launch;
    launch.onCall = [&](const Call& call) {
      if (swaps > 0 || call.kind != c.stop || call.path != out) return;
      if (c.second && ++seen < 2) return;
      ++swaps;
      c.swap();
    };
    Result r = sign({"in/a.audit"}, false, launch);
    char buf[4096];
    const ssize_t got = reader < 0 ? 0 : ::read(reader, buf, sizeof buf);
    if (reader >= 0) ::close(reader);
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, refusedLine(out, c.reason) + SignSummary(1, 0));
    EXPECT_LE(got, 0) << "the content went to the FIFO's reader";
    EXPECT_EQ(get("safe/victim"), kSecret);
    EXPECT_EQ(ListDir(path("safe")), (std::vector<std::string>{"victim", "victim2"}));
  }
}

// With -o, the directory is opened once, at start-up. Swapped for root's
// link to another directory after the first file is written, it still
// gets every later file: none goes where the link leads.
TEST_F(Planted, OutputDirectorySwappedAfterTheFirstWrite) {
  if (!TracingAvailable()) GTEST_SKIP() << "the tool cannot be stopped at its calls here";
  makeDir("in", 0755);
  makeDir("out", 0755);
  makeDir("safe", 0700);
  put("safe/secret", kSecret);
  const std::vector<std::string> names = {"a.audit", "b.audit", "c.audit"};
  for (const std::string& name : names) put("in/" + name, kAudit);
  int swaps = 0;
  Launch launch;
  launch.onCall = [&](const Call& call) {
    // The first look at the second file's output, the first one written.
    if (swaps > 0 || call.kind != Call::Stat || call.path != "out/b.audit") return;
    ++swaps;
    ASSERT_EQ(::rename(path("out").c_str(), path("moved").c_str()), 0);
    ASSERT_EQ(::symlink(path("safe").c_str(), path("out").c_str()), 0);
  };
  std::vector<std::string> args = {"-o", "out"};
  for (const std::string& name : names) args.push_back("in/" + name);
  Result r = sign(args, false, launch);
  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(r.status, 0);
  std::string want;
  for (const std::string& name : names) want += "<ts> Signed file: out/" + name + "\n";
  EXPECT_EQ(r.err, want + SignSummary(3, 3));
  EXPECT_EQ(ListDir(path("moved")), names);
  EXPECT_EQ(ListDir(path("safe")), std::vector<std::string>{"secret"});
}

// Reads follow a link in a sticky, world-writable directory only where it
// belongs to the reader or to the directory's owner, whatever the system's
// setting; gathering is as it was. Elsewhere links are read as ever.
TEST_F(Planted, ReadsFollowNoPlantedLinkInAStickyDirectory) {
  SKIP_UNLESS_NOBODY();
  // Where the system refuses such a link itself, gathering fails on it
  // before any read.
  if (ReadFileText("/proc/sys/fs/protected_symlinks") == "1\n") {
    GTEST_SKIP() << "fs.protected_symlinks is on: gathering already refuses the link";
  }
  struct Case {
    const char* label;
    uid_t directoryOwner;
    uid_t linkOwner;
    bool sticky;
    bool read;
  };
  const Case cases[] = {
      {"nobody's link in root's sticky directory", 0, nobody_, true, false},
      {"the directory owner's link", nobody_, nobody_, true, true},
      {"root's own link", 0, 0, true, true},
      {"nobody's link in nobody's directory, not sticky", nobody_, nobody_, false, true},
  };
  makeDir("safe", 0700);
  put("safe/secret.audit", kSecretAudit, 0600);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string tmp = "tmp" + std::to_string(n++);
    makeDir(tmp, c.sticky ? 01777 : 0755, c.directoryOwner);
    link(path("safe/secret.audit"), tmp + "/m.audit", c.linkOwner);
    Result r = sign({tmp + "/m.audit"});
    EXPECT_EQ(r.status, 0);
    if (c.read) {
      EXPECT_EQ(r.err, "<ts> Signed file: " + tmp + "/m.audit.signed\n" + SignSummary(1, 1));
      // Root's secret is no one else's to read in its signed copy.
      EXPECT_EQ(modeOf(tmp + "/m.audit.signed") & 07777, 0600u);
    } else {
      EXPECT_EQ(r.err, "<ts> ERROR: Reading file: m.audit: open " + tmp +
                           "/m.audit: permission denied\n" + SignSummary(1, 0));
      EXPECT_FALSE(Exists(path(tmp + "/m.audit.signed")));
    }
  }
  EXPECT_EQ(get("safe/secret.audit"), kSecretAudit);
}

// A new signed file is never open to more users than its source: it gets
// the source's permission bits, at most 0644 and writable by its owner;
// an existing output keeps its own.
TEST_F(Planted, NewFileModeFollowsTheSource) {
  struct Case {
    mode_t source;
    mode_t made;
  };
  const Case cases[] = {
      {0600, 0600}, {0640, 0640}, {0644, 0644}, {0755, 0644}, {0666, 0644}, {0444, 0644},
  };
  const mode_t mask = currentUmask();
  makeDir("in", 0755);
  makeDir("out", 0755);
  for (const Case& c : cases) {
    char label[16];
    std::snprintf(label, sizeof label, "0%o", static_cast<unsigned>(c.source));
    SCOPED_TRACE(label);
    const std::string name = std::string("m") + label + ".audit";
    put("in/" + name, kAudit, c.source);
    Result beside = sign({"in/" + name});
    Result into = sign({"-o", "out", "in/" + name});
    EXPECT_EQ(beside.err, "<ts> Signed file: in/" + name + ".signed\n" + SignSummary(1, 1));
    EXPECT_EQ(into.err, "<ts> Signed file: out/" + name + "\n" + SignSummary(1, 1));
    EXPECT_EQ(modeOf("in/" + name + ".signed") & 07777, c.made & ~mask);
    EXPECT_EQ(modeOf("out/" + name) & 07777, c.made & ~mask);
  }
  // An existing output keeps its bits, wider or narrower.
  put("in/old.audit", kAudit, 0600);
  put("in/old.audit.signed", "old\n", 0664);
  Result r = sign({"in/old.audit"});
  EXPECT_EQ(r.err, "<ts> Signed file: in/old.audit.signed\n" + SignSummary(1, 1));
  EXPECT_EQ(modeOf("in/old.audit.signed") & 07777, 0664u);
}

}  // namespace
}  // namespace reliability
