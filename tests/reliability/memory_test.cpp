// The tool under an address-space limit: what it holds grows with the file
// it works on, within set bounds, and running out of memory ends one file
// or start-up with a line of its own, never the process on an exception.
#include <string>

#include <gtest/gtest.h>

#include "files.h"
#include "tests/support/summary.h"
#include "tool.h"

namespace reliability {
namespace {

constexpr unsigned long kMiB = 1024 * 1024;

class Memory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!AddressSpaceLimitAvailable()) {
      GTEST_SKIP() << "an AddressSanitizer build cannot start under an address-space limit";
    }
    dir_ = MakeTempDir("sealwright-memory");
  }
  void TearDown() override { RemoveTree(dir_); }

  Result run(std::vector<std::string> args, unsigned long limit) {
    Launch launch;
    launch.dir = dir_;
    launch.args = std::move(args);
    launch.addressSpaceLimit = limit;
    return RunTool(launch);
  }

  std::string dir_;
};

TEST_F(Memory, ShortSignatureLinesCheckWithinThreeTimesTheFileSize) {
  // Held as one object per line, these took about thirteen times the file.
  constexpr int kLines = 4000000;
  std::string text;
  text.reserve(11 * kLines + 64);
  for (int i = 0; i < kLines; ++i) text += "TRUSTED 00\n";
  text += "<custom_item>\n</custom_item>\n";
  WriteFileText(Under(dir_, "lines.audit"), text);
  const unsigned long limit = 3 * text.size() + 32 * kMiB;
  text = std::string();

  Result r = run({"-C", "-k", KeyFixture("public.pem"), "lines.audit"}, limit);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "<ts> INVALID - lines.audit - sha1(" + std::to_string(kLines) +
                       "): signature verification failed\n" +
                       testing_support::CheckSummary(1, 0, 1, 0));
}

}  // namespace
}  // namespace reliability
