// The tool under an address-space limit: what it holds grows with the file
// it works on, within set bounds, and running out of memory ends one file
// or start-up with a line of its own, never the process on an exception.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/key_fixtures.h"
#include "support/scratch.h"
#include "support/summary.h"
#include "support/tool.h"

namespace reliability {
namespace {

using testing_support::AddressSpaceLimitUnavailable;
using testing_support::Exists;
using testing_support::KeyFixture;
using testing_support::Launch;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::Under;
using testing_support::WriteFileText;

constexpr unsigned long kMiB = 1024UL * 1024;
constexpr int kLines = 4000000;  // 44 MB of lines

class Memory : public testing_support::ScratchTest {
 protected:
  Memory() : ScratchTest("sealwright-memory") {}
  void SetUp() override {
    const std::string unavailable = AddressSpaceLimitUnavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    ScratchTest::SetUp();
  }

  Result run(std::vector<std::string> args, unsigned long limit) {
    Launch launch = launchHere(std::move(args));
    launch.addressSpaceLimit = limit;
    return RunTool(launch);
  }

  // Writes kLines of the shortest signature line above a tiny audit as
  // name; returns the file's size.
  unsigned long writeSignatureLines(const std::string& name) {
    std::string text;
    text.reserve(11 * kLines + 64);
    for (int i = 0; i < kLines; ++i) text += "TRUSTED 00\n";
    text += "<custom_item>\n</custom_item>\n";
    WriteFileText(Under(dir_, name), text);
    return text.size();
  }
};

TEST_F(Memory, ShortSignatureLinesCheckWithinThreeTimesTheFileSize) {
  // Held as one object per line, these took about thirteen times the file.
  const unsigned long limit = 3 * writeSignatureLines("lines.audit") + 32 * kMiB;

  Result r = run({"-C", "-k", KeyFixture("public.pem"), "lines.audit"}, limit);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "<ts> INVALID - lines.audit - sha1(" + std::to_string(kLines) +
                       "): signature verification failed\n" +
                       testing_support::CheckSummary(1, 0, 1, 0));
}

TEST_F(Memory, FileTooBigToHoldFailsAloneAndTheRunGoesOn) {
  // Sparse: it takes no room on disk, only in memory once read.
  const std::string big = Under(dir_, "big.audit");
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(256 * kMiB)), 0);
  ::close(fd);
  WriteFileText(Under(dir_, "a.audit"), "<custom_item>\n</custom_item>\n");
  const std::string failure =
      "<ts> ERROR: Reading file: big.audit: read big.audit: cannot allocate memory\n";

  Result r = run({"-C", "-k", KeyFixture("public.pem"), "big.audit", "a.audit"}, 64 * kMiB);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            failure + "<ts> NONE    - a.audit\n" + testing_support::CheckSummary(2, 0, 0, 1));

  r = run({"-k", KeyFixture("private.pem"), "big.audit", "a.audit"}, 64 * kMiB);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            failure + "<ts> Signed file: a.audit.signed\n" + testing_support::SignSummary(2, 1));
  EXPECT_FALSE(Exists(big + ".signed"));
}

TEST_F(Memory, SignatureLinesThatDoNotFitBesideTheFileFailItAlone) {
  // The file fits in the limit, but not with its parsed lines too.
  const unsigned long limit = writeSignatureLines("lines.audit") + 24 * kMiB;
  WriteFileText(Under(dir_, "a.audit"), "<custom_item>\n</custom_item>\n");

  Result r = run({"-C", "-k", KeyFixture("public.pem"), "lines.audit", "a.audit"}, limit);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "<ts> ERROR: Reading file: lines.audit: read lines.audit: cannot allocate memory\n"
            "<ts> NONE    - a.audit\n" +
                testing_support::CheckSummary(2, 0, 0, 1));
}

TEST_F(Memory, GatheringThatRunsOutOfMemoryEndsStartUp) {
  // Two links at each level to the next: no loop, yet twice as many paths
  // at every level, 2^40 in all.
  constexpr int kLevels = 40;
  for (int level = 0; level <= kLevels; ++level) {
    const std::string here = Under(dir_, "l" + std::to_string(level));
    ASSERT_EQ(::mkdir(here.c_str(), 0755), 0);
    if (level == kLevels) {
      WriteFileText(Under(here, "a.audit"), "<custom_item>\n</custom_item>\n");
      continue;
    }
    const std::string next = "../l" + std::to_string(level + 1);
    ASSERT_EQ(::symlink(next.c_str(), Under(here, "a").c_str()), 0);
    ASSERT_EQ(::symlink(next.c_str(), Under(here, "b").c_str()), 0);
  }
  Result r = run({"-C", "-k", KeyFixture("public.pem"), "l0"}, 32 * kMiB);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<ts> Unabled to find files: cannot allocate memory\n");
}

}  // namespace
}  // namespace reliability
