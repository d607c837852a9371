// How the names of outputs are resolved through links, as the system's own
// lookup would: a final slash in a link's target, and chains of links as
// long as the system follows.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/sample_audit.h"
#include "support/summary.h"
#include "support/tool.h"

namespace testing_cli {
namespace {

using testing_support::Exists;
using testing_support::ListDir;
using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::SignSummary;
using testing_support::Under;
using testing_support::WriteFileText;

const std::string kPrivate = std::string(SEALWRIGHT_TEST_DATA) + "/keys/private.pem";
const std::string& kAudit = testing_support::kSampleAudit;

class LinkResolution : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir("sealwright-links"); }
  void TearDown() override { RemoveTree(dir_); }

  std::string path(const std::string& rel) const { return Under(dir_, rel); }
  Result sign(std::vector<std::string> args) {
    args.insert(args.begin(), {"-k", kPrivate});
    return RunTool(dir_, args);
  }

  std::string dir_;
};

std::string failed(const std::string& out, const std::string& reason) {
  return "<ts> error writing file: " + out + ": open " + out + ": " + reason + "\n" +
         SignSummary(1, 0);
}

// A link whose target ends in "/" (or "/.") names a directory or nothing:
// the file it would name otherwise is not written, nor a file made.
TEST_F(LinkResolution, FinalSlashInALinkTarget) {
  struct Case {
    const char* label;
    std::string target;  // of out/a.audit
    std::string reason;
  };
  const Case cases[] = {
      {"a file with a final slash", "../t.txt/", "not a directory"},
      {"a file with a final slash and dot", "../t.txt/.", "not a directory"},
      {"a directory with a final slash", "../sub/", "is a directory"},
      {"nothing, with a final slash", "../missing/", "no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* d : {"in", "out", "sub"}) RemoveTree(path(d));
    for (const char* d : {"in", "out", "sub"}) ASSERT_EQ(::mkdir(path(d).c_str(), 0755), 0);
    WriteFileText(path("in/a.audit"), kAudit);
    WriteFileText(path("t.txt"), "a text\n");
    ASSERT_EQ(::symlink(c.target.c_str(), path("out/a.audit").c_str()), 0);
    Result r = sign({"-o", "out", "in/a.audit"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, failed("out/a.audit", c.reason));
    EXPECT_EQ(ReadFileText(path("t.txt")), "a text\n");
    EXPECT_EQ(ListDir(path("sub")), std::vector<std::string>{});
    EXPECT_FALSE(Exists(path("missing")));
  }
}

// Chains of links as long as the system follows in one name are followed
// by the write too, with -R and with -o; one more fails as the system's
// lookup does.
TEST_F(LinkResolution, ChainsAsLongAsTheSystemFollows) {
  // Linux follows 40 links in one name, macOS 32.
#if defined(__APPLE__)
  const int most = 32;
#else
  const int most = 40;
#endif
  struct Case {
    const char* label;
    bool replace;  // -R over the chain's first link, else -o into it
    int links;
    bool written;
  };
  const Case cases[] = {
      {"thirty links, -R", true, 30, true},
      {"thirty links, -o", false, 30, true},
      {"as many as the system follows, -o", false, most, true},
      {"one more, -o", false, most + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* d : {"in", "out", "chain"}) RemoveTree(path(d));
    for (const char* d : {"in", "out", "chain"}) ASSERT_EQ(::mkdir(path(d).c_str(), 0755), 0);
    WriteFileText(path("in/a.audit"), kAudit);
    WriteFileText(path("chain/real"), kAudit);
    // chain/l1 -> l2 -> ... -> l<links-1> -> real, and the first link at
    // the name signed.
    for (int i = 1; i < c.links; ++i) {
      const std::string next = i + 1 < c.links ? "l" + std::to_string(i + 1) : "real";
      ASSERT_EQ(::symlink(next.c_str(), path("chain/l" + std::to_string(i)).c_str()), 0);
    }
    const std::string first = c.links > 1 ? "../chain/l1" : "../chain/real";
    const std::string name = c.replace ? "in/b.audit" : "out/a.audit";
    ASSERT_EQ(::symlink(first.c_str(), path(name).c_str()), 0);
    Result r = c.replace ? sign({"-R", name}) : sign({"-o", "out", "in/a.audit"});
    EXPECT_EQ(r.status, 0);
    if (c.written) {
      EXPECT_EQ(r.err, "<ts> Signed file: " + name + "\n" + SignSummary(1, 1));
      EXPECT_NE(ReadFileText(path("chain/real")), kAudit);
    } else {
      EXPECT_EQ(r.err, failed(name, "too many levels of symbolic links"));
      EXPECT_EQ(ReadFileText(path("chain/real")), kAudit);
    }
    struct stat st;
    ASSERT_EQ(::lstat(path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
  }
}

}  // namespace
}  // namespace testing_cli
