// A file written in place (here one with a second name, which must keep
// sharing it) survives every failure on the way: each call of the write
// made to fail with EIO or ENOSPC, or the tool killed before it. Afterwards
// both names hold the old content whole, or the new content whole, or a
// complete copy of the old content is kept beside them, which the next run
// puts back before it signs the file again; never a mix. And the next run
// puts back only a copy that no other user could have put there.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
using testing_support::CanRunAsNobody;
using testing_support::InjectionAvailable;
using testing_support::KeyFixture;
using testing_support::Launch;
using testing_support::ListDir;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::Under;
using testing_support::WriteFileText;

const std::string kCopy = ".a.audit.sealwright-old";

// An audit of a little over size bytes, whose last block is partly used.
std::string auditOf(size_t size) {
  std::string text = testing_support::kSampleAudit;
  while (text.size() < size) text += "  info : \"" + std::string(70, 'i') + "\"\n";
  return text + "end\n";
}

// Old signature lines that the new ones are shorter than.
std::string oldSignatureLines() {
  std::string lines;
  for (int i = 0; i < 3; ++i) lines += "#TRUSTED " + std::string(700, 'a') + "\n";
  return lines;
}

class InPlace : public testing_support::ScratchTest {
 protected:
  InPlace() : ScratchTest("sealwright-in-place") {}

  // a.audit holding text, with the second name a.link.
  void makeLinked(const std::string& text) {
    for (const std::string& name : ListDir(dir_)) ::unlink(path(name).c_str());
    WriteFileText(path("a.audit"), text);
    ASSERT_EQ(::link(path("a.audit").c_str(), path("a.link").c_str()), 0);
  }

  Result signInPlace(Launch launch = {}) {
    launch.dir = dir_;
    launch.args = {"-k", KeyFixture("private.pem"), "-R", "a.audit"};
    return RunTool(launch);
  }
};

// Whether a data call goes to a file of the test's own: not the log's
// capture, nor a pipe or socket (a sanitizer's runtime probes memory with
// writes to a pipe of its own, which must not be made to fail).
bool toOwnFile(const Call& call) {
  for (const char* kind : {"pipe:", "socket:", "anon_inode:"}) {
    if (call.path.rfind(kind, 0) == 0) return false;
  }
  return call.path.find("sealwright-capture") == std::string::npos;
}

// The calls of the write that a fault may hit: everything it does to files
// but writing the log.
bool onWritePath(const Call& call) {
  switch (call.kind) {
    case Call::Write:
    case Call::Truncate:
    case Call::Sync:
    case Call::Allocate:
      return toOwnFile(call);
    case Call::Unlink:
    case Call::LinkTo:
    case Call::RenameTo:
    case Call::CreateUnnamed:
    case Call::OpenForWriting:
      return true;
    default:
      return false;
  }
}

TEST_F(InPlace, EveryFaultLeavesOldOrNewOrACopyPutBackNextRun) {
  if (!InjectionAvailable()) GTEST_SKIP() << "calls can be made to fail on x86-64 Linux alone";
  struct Shape {
    const char* label;
    std::string old;
  };
  const std::string content = auditOf(12 << 10);
  const Shape shapes[] = {
      {"the new content is longer", content},
      {"the new content is shorter", oldSignatureLines() + content},
  };
  struct Fault {
    const char* label;
    int errnum;  // 0: killed
  };
  const Fault faults[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"SIGKILL", 0}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.label);
    // The signed file, from a run that nothing hits, and its calls.
    makeLinked(shape.old);
    std::vector<std::string> calls;
    Launch clean;
    clean.writesOnly = clean.stopAtData = true;
    clean.onCall = [&](Call& call) {
      if (onWritePath(call)) calls.push_back(std::to_string(call.kind) + " " + call.path);
    };
    ASSERT_EQ(signInPlace(clean).err,
              "<ts> Signed file: a.audit\n" + testing_support::SignSummary(1, 1));
    const std::string signedText = get("a.audit");
    ASSERT_NE(signedText, shape.old);
    // At least: the copy made, synced and named, the file written, synced,
    // the copy removed.
    ASSERT_GE(calls.size(), 6u) << ::testing::PrintToString(calls);

    for (const Fault& fault : faults) {
      for (size_t at = 0; at < calls.size(); ++at) {
        SCOPED_TRACE(std::string(fault.label) + " at " + calls[at]);
        makeLinked(shape.old);
        Launch launch;
        launch.writesOnly = launch.stopAtData = true;
        size_t seen = 0;
        launch.onCall = [&](Call& call) {
          if (!onWritePath(call) || seen++ != at) return;
          call.failWith = fault.errnum;
          call.kill = fault.errnum == 0;
        };
        Result r = signInPlace(launch);
        const bool kept = testing_support::Exists(path(kCopy));
        const std::string now = get("a.audit");
        EXPECT_EQ(get("a.link"), now) << "the names no longer share the file";
        if (kept) {
          EXPECT_EQ(get(kCopy), shape.old) << "the copy is not the old content";
        } else {
          EXPECT_TRUE(now == shape.old || now == signedText) << "a mix of old and new";
        }
        if (fault.errnum != 0 && r.err.find("error writing file") != std::string::npos) {
          EXPECT_TRUE(kept || now == shape.old) << "a failed write was not undone";
        }
        // The next run puts back what was kept, then signs.
        Result next = signInPlace();
        std::string want;
        if (kept) want = "<ts> Restored file: a.audit from " + kCopy + "\n";
        if (!kept && now == signedText) {
          want += "<ts>   - No change, not writing file: a.audit\n" +
                  testing_support::SignSummary(1, 0);
        } else {
          want += "<ts> Signed file: a.audit\n" + testing_support::SignSummary(1, 1);
        }
        EXPECT_EQ(next.err, want);
        EXPECT_EQ(get("a.audit"), signedText);
        EXPECT_EQ(get("a.link"), signedText);
        EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"a.audit", "a.link"}));
      }
    }
  }
}

// Whatever sits at the copy's name, when it is not a copy this user, root
// or the file's owner made as a regular file of one name, is never put
// back: another user could have put it there.
TEST_F(InPlace, OnlyATrustedCopyIsPutBack) {
  const std::string planted = "<item>another user's lines</item>\n";
  const std::string mine = testing_support::kSampleAudit;
  struct Case {
    const char* label;
    bool needsNobody;
    void (*plant)(const std::string& copy, const std::string& dir, const std::string& text);
    bool restored;
  };
  const Case cases[] = {
      {"this user's copy", false,
       [](const std::string& copy, const std::string&, const std::string& text) {
         WriteFileText(copy, text);
       },
       true},
      {"another user's file", true,
       [](const std::string& copy, const std::string&, const std::string& text) {
         WriteFileText(copy, text);
         ASSERT_EQ(::chown(copy.c_str(), ::getpwnam("nobody")->pw_uid, static_cast<gid_t>(-1)), 0);
       },
       false},
      {"a link to a file", false,
       [](const std::string& copy, const std::string& dir, const std::string& text) {
         WriteFileText(Under(dir, "elsewhere"), text);
         ASSERT_EQ(::symlink("elsewhere", copy.c_str()), 0);
       },
       false},
      {"a second name of another file", false,
       [](const std::string& copy, const std::string& dir, const std::string& text) {
         WriteFileText(Under(dir, "elsewhere"), text);
         ASSERT_EQ(::link(Under(dir, "elsewhere").c_str(), copy.c_str()), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsNobody && !CanRunAsNobody()) {
      std::cout << "[ SKIPPED  ] " << c.label << ": needs root and the user nobody\n";
      continue;
    }
    for (const std::string& name : ListDir(dir_)) ::unlink(path(name).c_str());
    WriteFileText(path("a.audit"), mine);
    c.plant(path(kCopy), dir_, c.restored ? mine + "<item>old</item>\n" : planted);
    Result r = signInPlace();
    const std::string restored = "<ts> Restored file: a.audit from " + kCopy + "\n";
    EXPECT_EQ(r.err, (c.restored ? restored : "") + "<ts> Signed file: a.audit\n" +
                         testing_support::SignSummary(1, 1));
    const std::string text = get("a.audit");
    const std::string kept = c.restored ? mine + "<item>old</item>\n" : mine;
    EXPECT_TRUE(text.size() > kept.size() &&
                text.compare(text.size() - kept.size(), kept.size(), kept) == 0)
        << text;
    EXPECT_EQ(testing_support::Exists(path(kCopy)), !c.restored);
  }
}

// A file whose kept old content this user cannot put back (root's copy
// beside root's file, signed by nobody into a directory of their own) may
// be damaged: it is not signed, and the copy stays.
TEST_F(InPlace, FileWhoseCopyCannotBePutBackIsNotSigned) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root and the user nobody";
  WriteFileText(path("a.audit"), testing_support::kSampleAudit + "<item>half written");
  WriteFileText(path(kCopy), testing_support::kSampleAudit);
  ASSERT_EQ(::chmod(path(kCopy).c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(path("out").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(path("out").c_str(), 0777), 0);
  Launch launch = launchHere({"-k", KeyFixture("private.pem"), "-o", "out", "a.audit"});
  launch.asNobody = true;
  Result r = RunTool(launch);
  if (r.status == testing_support::kNotStarted) GTEST_SKIP() << "cannot start as nobody here";
  EXPECT_EQ(r.err, "<ts> ERROR: Reading file: a.audit: open a.audit: permission denied\n" +
                       testing_support::SignSummary(1, 0));
  EXPECT_EQ(ListDir(path("out")), std::vector<std::string>{});
  EXPECT_EQ(get(kCopy), testing_support::kSampleAudit);
}

// Where no copy can be kept beside the file (here a user who may write the
// file but not its directory), the file is still written in place, as it
// was before there were copies.
TEST_F(InPlace, WrittenWithoutACopyWhereNoneCanBeKept) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root and the user nobody";
  makeLinked(testing_support::kSampleAudit);
  ASSERT_EQ(::chmod(path("a.audit").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  Launch launch;
  launch.asNobody = true;
  Result r = signInPlace(launch);
  if (r.status == testing_support::kNotStarted) GTEST_SKIP() << "cannot start as nobody here";
  EXPECT_EQ(r.err, "<ts> Signed file: a.audit\n" + testing_support::SignSummary(1, 1));
  const std::string text = get("a.audit");
  EXPECT_EQ(text.rfind("#TRUSTED ", 0), 0u) << text;
  EXPECT_EQ(get("a.link"), text);
  EXPECT_EQ(ListDir(dir_), (std::vector<std::string>{"a.audit", "a.link"}));
}

}  // namespace
}  // namespace reliability
