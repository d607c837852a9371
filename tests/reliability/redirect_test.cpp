// Writes that another local user tries to redirect: links planted in shared
// directories, FIFOs planted at an output path, the input swapped while it
// is signed in place, and the output's directory swapped while it is
// written. Nothing outside what the user asked for may change, and the
// batch goes on.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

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
using testing_support::KeyFixture;
using testing_support::Launch;
using testing_support::ListDir;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::TracingAvailable;
using testing_support::Under;

const std::string& kAudit = testing_support::kSampleAudit;

const std::string kSecret = "root's own secret\n";

class Redirect : public testing_support::ScratchTest {
 protected:
  Redirect() : ScratchTest("sealwright-redirect") {}

  // A link at rel to target, owned by uid as if that user had made it.
  void plantLink(const std::string& target, const std::string& rel, uid_t uid) {
    ASSERT_EQ(::symlink(target.c_str(), path(rel).c_str()), 0) << rel;
    ASSERT_EQ(::lchown(path(rel).c_str(), uid, static_cast<gid_t>(-1)), 0) << rel;
  }
  std::string linkTarget(const std::string& rel) const {
    char buf[4096];
    ssize_t n = ::readlink(path(rel).c_str(), buf, sizeof buf);
    return n < 0 ? std::string("not a link: ") + std::strerror(errno)
                 : std::string(buf, static_cast<size_t>(n));
  }

  Result sign(std::vector<std::string> args, Launch launch = {}) {
    args.insert(args.begin(), {"-k", KeyFixture("private.pem")});
    launch.dir = dir_;
    launch.args = args;
    return RunTool(launch);
  }
};

#define SKIP_UNLESS_NOBODY()                                                    \
  if (!CanRunAsNobody()) {                                                      \
    GTEST_SKIP() << "needs root and the user nobody to stand for another user"; \
  }

// In a sticky, world-writable directory, a link that belongs to another
// user than the signing one (root) is not followed, at whatever step of the
// output path or of a chain of links it stands, even where that user owns
// the directory.
TEST_F(Redirect, LinkPlantedInStickyDirectory) {
  SKIP_UNLESS_NOBODY();
  const uid_t nobody = ::getpwnam("nobody")->pw_uid;
  enum class Plant {
    Output,           // a link at the output path beside the input, to root's secret
    Chained,          // root's link at the output path, to the planted one
    OutputInDir,      // a link at the output path in the -o directory
    OutputDirectory,  // the -o directory is a link to root's private directory
  };
  struct Case {
    const char* label;
    bool nobodysDirectory;  // the sticky directory is nobody's, else root's
    bool plantedByNobody;
    Plant plant;
    bool followed;
  };
  const Case cases[] = {
      {"nobody's link at the output path", false, true, Plant::Output, false},
      {"root's link to nobody's link there", false, true, Plant::Chained, false},
      {"nobody's link at the output path, -o", false, true, Plant::OutputInDir, false},
      {"nobody's link as the output directory, -o", false, true, Plant::OutputDirectory, false},
      {"root's own link there", false, false, Plant::Output, true},
      {"root's own link in nobody's sticky directory", true, false, Plant::Output, true},
      // Writes follow no other user's link, whoever owns the directory.
      {"the directory owner's link, nobody's", true, true, Plant::Output, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string id = std::to_string(n++);
    const std::string tmp = "tmp" + id, safe = "safe" + id, src = "src" + id;
    makeDir(tmp, 01777);
    makeDir(safe, 0700);
    makeDir(src, 0755);
    if (c.nobodysDirectory) {
      ASSERT_EQ(::chown(path(tmp).c_str(), nobody, 0), 0);
    }
    const std::string secret = Under(safe, "secret");
    put(secret, kSecret);
    ASSERT_EQ(::chmod(path(secret).c_str(), 0600), 0);
    const uid_t planter = c.plantedByNobody ? nobody : 0;

    // With -o the input is named like the secret, so that its output would
    // replace the secret through a link to the directory.
    const bool intoDirectory = c.plant == Plant::OutputInDir || c.plant == Plant::OutputDirectory;
    const std::string in = intoDirectory ? Under(src, "secret") : Under(tmp, "a.audit");
    put(in, kAudit);
    std::string out = intoDirectory ? Under(tmp, "secret") : Under(tmp, "a.audit.signed");
    std::string planted = out, plantedTo = path(secret);
    std::vector<std::string> args = {in};
    if (c.plant == Plant::Chained) {
      planted = Under(tmp, "planted");
      plantLink(path(planted), out, 0);
    }
    if (intoDirectory) {
      args = {"-o", Under(tmp, "out"), in};
      out = Under(tmp, "out/secret");
      planted = out;
      if (c.plant == Plant::OutputInDir) {
        makeDir(Under(tmp, "out"), 01777);
      } else {
        planted = Under(tmp, "out");
        plantedTo = path(safe);
      }
    }
    plantLink(plantedTo, planted, planter);

    Result r = sign(args);
    EXPECT_EQ(r.status, 0);
    if (c.followed) {
      EXPECT_EQ(r.err, "<ts> Signed file: " + out + "\n" + testing_support::SignSummary(1, 1));
      EXPECT_NE(get(secret), kSecret);
    } else {
      std::string want = "<ts> error writing file: " + out;
      want += ": open " + out + ": permission denied\n";
      EXPECT_EQ(r.err, want + testing_support::SignSummary(1, 0));
      EXPECT_EQ(get(secret), kSecret);
    }
    EXPECT_EQ(linkTarget(planted), plantedTo);
    EXPECT_EQ(ListDir(path(safe)), std::vector<std::string>{"secret"});
  }
}

// A FIFO planted at an output path, with nobody reading it, fails that one
// write at once; the other files of the batch are signed.
TEST_F(Redirect, FifoPlantedAtOutputPath) {
  struct Case {
    const char* label;
    std::vector<std::string> args;  // before the inputs
    std::string output;             // of b.audit, where the FIFO or the link to it is
    bool throughLink;
  };
  const Case cases[] = {
      {"beside the input", {}, "in/b.audit.signed", false},
      {"in the output directory", {"-o", "out"}, "out/b.audit", false},
      {"a link to a FIFO beside the input", {}, "in/b.audit.signed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemoveTree(path("in"));
    RemoveTree(path("out"));
    makeDir("in", 0755);
    makeDir("out", 0755);
    for (const char* name : {"a.audit", "b.audit", "c.audit"}) put(Under("in", name), kAudit);
    const std::string fifo = c.throughLink ? "in/fifo" : c.output;
    ASSERT_EQ(::mkfifo(path(fifo).c_str(), 0644), 0);
    if (c.throughLink) {
      ASSERT_EQ(::symlink("fifo", path(c.output).c_str()), 0);
    }

    // Should the tool wait for a reader, one comes after a while, so that
    // the test fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread rescuer([&] {
      for (int i = 0; i < 100 && !done; ++i) ::usleep(100000);
      int fd = done ? -1 : ::open(path(fifo).c_str(), O_RDONLY | O_NONBLOCK);
      char buf[4096];
      while (fd >= 0 && !done) {
        if (::read(fd, buf, sizeof buf) <= 0) ::usleep(10000);
      }
      if (fd >= 0) ::close(fd);
    });
    std::vector<std::string> args = c.args;
    for (const char* name : {"a.audit", "b.audit", "c.audit"}) args.push_back(Under("in", name));
    Result r = sign(args);
    done = true;
    rescuer.join();

    const std::string dir = c.args.empty() ? "in/" : "out/";
    const std::string suffix = c.args.empty() ? ".signed" : "";
    EXPECT_EQ(r.status, 0);
    std::string want;
    for (const std::string name : {"a.audit", "b.audit", "c.audit"}) {
      if (name == "b.audit") {
        want.append("<ts> error writing file: ").append(c.output).append(": open ");
        want.append(c.output).append(": no such device or address\n");
      } else {
        want.append("<ts> Signed file: ").append(dir).append(name).append(suffix).append("\n");
      }
    }
    EXPECT_EQ(r.err, want + testing_support::SignSummary(3, 2));
    struct stat st;
    ASSERT_EQ(::lstat(path(fifo).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
  }
}

// With -R, the owner of the directory swaps the input for a link to a file
// only root may write, or for another file, after the tool read it: the
// write goes nowhere, and neither file changes.
TEST_F(Redirect, InputSwappedWhileSignedInPlace) {
  if (!TracingAvailable()) GTEST_SKIP() << "the tool cannot be stopped at its calls here";
  struct Case {
    const char* label;
    bool twoNames;     // written in place rather than replaced
    bool atTemporary;  // swapped once the new file is being written, else at the write's first look
    bool forLink;      // swapped for a link to the secret, else for another file
    std::string reason;
  };
  const Case cases[] = {
      {"for a link, before the write", false, false, true,
       "open in/b.audit: file changed while being signed"},
      {"for a link, a file with two names", true, false, true,
       "open in/b.audit: file changed while being signed"},
      {"for another file, before the rename", false, true, false,
       "rename in/b.audit: file changed while being signed"},
  };
  const std::string other = "<item>another file</item>\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemoveTree(path("in"));
    RemoveTree(path("safe"));
    makeDir("in", 0755);
    makeDir("safe", 0700);
    put("safe/secret", kSecret);
    ASSERT_EQ(::chmod(path("safe/secret").c_str(), 0600), 0);
    put("in/b.audit", kAudit);
    if (c.twoNames) {
      ASSERT_EQ(::link(path("in/b.audit").c_str(), path("in/b.2").c_str()), 0);
    }
    bool read = false;
    int swaps = 0;
    Launch launch;
    launch.onCall = [&](const Call& call) {
      // The write's first look comes after the read.
      read = read || (call.kind == Call::FirstRead && call.path == "in/b.audit");
      const bool first = read && call.kind == Call::Stat && call.path == "in/b.audit";
      const bool temporary =
          call.kind == Call::CreateUnnamed ||
          (call.kind == Call::OpenForWriting && call.path.find(".tmp-") != std::string::npos);
      if (swaps > 0 || (c.atTemporary ? !temporary : !first)) return;
      ++swaps;
      ASSERT_EQ(::rename(path("in/b.audit").c_str(), path("in/b.moved").c_str()), 0);
      if (c.forLink) {
        ASSERT_EQ(::symlink(path("safe/secret").c_str(), path("in/b.audit").c_str()), 0);
      } else {
        put("in/b.audit", other);
      }
    };
    Result r = sign({"-R", "in/b.audit"}, launch);
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "<ts> error writing file: in/b.audit: " + c.reason + "\n" +
                         testing_support::SignSummary(1, 0));
    EXPECT_EQ(get("safe/secret"), kSecret);
    EXPECT_EQ(get("in/b.moved"), kAudit);
    EXPECT_EQ(get("in/b.audit"), c.forLink ? kSecret : other);
    std::vector<std::string> left = {"b.audit", "b.moved"};
    if (c.twoNames) left.insert(left.begin(), "b.2");
    EXPECT_EQ(ListDir(path("in")), left);
  }
}

// A user who may write above the output's directory moves it away and puts
// a link to root's private directory in its place while the tool writes.
// Once the tool opened the directory, the file goes into it, wherever it
// was moved; before that, after the tool looked at it, the write fails.
// The private directory never gets anything.
TEST_F(Redirect, OutputDirectorySwappedForLink) {
  if (!TracingAvailable()) GTEST_SKIP() << "the tool cannot be stopped at its calls here";
  enum class Stop {
    Look,    // the tool's look at the output name, after its directory's
    Create,  // the making of the new file: without a name, or a temporary
  };
  struct Case {
    const char* label;
    std::vector<std::string> args;  // before the input
    std::string output;             // as the tool names it
    bool existing;                  // an old output is there, to be replaced
    Stop stop;
    bool lands;  // the file goes into the moved directory, else the write fails
  };
  const Case cases[] = {
      {"beside the input, a new file", {}, "in/a.audit.signed", false, Stop::Create, true},
      {"into -o, a new file", {"-o", "out"}, "out/a.audit", false, Stop::Create, true},
      {"beside the input, over the old output", {}, "in/a.audit.signed", true, Stop::Create, true},
      {"into -o, over the old output", {"-o", "out"}, "out/a.audit", true, Stop::Create, true},
      {"over the input, -R", {"-R"}, "in/a.audit", true, Stop::Create, true},
      {"beside the input, before its directory's open",
       {},
       "in/a.audit.signed",
       false,
       Stop::Look,
       false},
      // The output directory is open from start-up on.
      {"into -o, at the write's first look", {"-o", "out"}, "out/a.audit", false, Stop::Look, true},
  };
  const std::string old = "<item>the old output</item>\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* dir : {"in", "out", "moved", "safe"}) RemoveTree(path(dir));
    makeDir("in", 0755);
    makeDir("out", 0755);
    makeDir("safe", 0700);
    put("safe/secret", kSecret);
    put("in/a.audit", kAudit);
    if (c.existing && c.output != "in/a.audit") put(c.output, old);
    const std::string dir = c.output.substr(0, c.output.find('/'));
    const std::string base = c.output.substr(c.output.find('/') + 1);
    std::vector<std::string> held = ListDir(path(dir));

    int swaps = 0, looked = 0;
    bool read = false;
    Launch launch;
    launch.onCall = [&](const Call& call) {
      const bool temporary =
          call.kind == Call::OpenForWriting && call.path.find(".tmp-") != std::string::npos;
      const bool creates = call.kind == Call::CreateUnnamed || temporary;
      // After the read, the output is looked at once for what an
      // interrupted run left beside it, then by the write.
      read = read || (call.kind == Call::FirstRead && call.path == "in/a.audit");
      const bool looks = read && call.kind == Call::Stat && call.path == c.output && ++looked == 2;
      if (swaps > 0 || !(c.stop == Stop::Look ? looks : creates)) return;
      ++swaps;
      ASSERT_EQ(::rename(path(dir).c_str(), path("moved").c_str()), 0);
      ASSERT_EQ(::symlink(path("safe").c_str(), path(dir).c_str()), 0);
    };
    std::vector<std::string> args = c.args;
    args.push_back("in/a.audit");
    Result r = sign(args, launch);
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(r.status, 0);
    if (c.lands) {
      EXPECT_EQ(r.err, "<ts> Signed file: " + c.output + "\n" + testing_support::SignSummary(1, 1));
      const std::string text = get(Under("moved", base));
      EXPECT_TRUE(text.size() > kAudit.size() &&
                  text.compare(text.size() - kAudit.size(), kAudit.size(), kAudit) == 0)
          << text;
      if (std::find(held.begin(), held.end(), base) == held.end()) held.push_back(base);
      std::sort(held.begin(), held.end());
    } else {
      EXPECT_EQ(r.err, "<ts> error writing file: " + c.output + ": open " + c.output +
                           ": file changed while being signed\n" +
                           testing_support::SignSummary(1, 0));
    }
    EXPECT_EQ(ListDir(path("moved")), held);
    EXPECT_EQ(linkTarget(dir), path("safe"));
    EXPECT_EQ(ListDir(path("safe")), std::vector<std::string>{"secret"});
    EXPECT_EQ(get("safe/secret"), kSecret);
  }
}

}  // namespace
}  // namespace reliability
