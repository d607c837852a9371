// A large batch through the real binary: every file written once and found
// valid, no descriptor open at the end, and memory that grows with the path
// list only.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "secrets.h"
#include "support/files.h"
#include "support/scratch.h"
#include "support/summary.h"
#include "support/tool.h"

namespace reliability {
namespace {

using testing_support::Call;
using testing_support::Launch;
using testing_support::ListDir;
using testing_support::ReadFileText;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::TracingAvailable;
using testing_support::WriteFileText;

constexpr int kFiles = 20000;
constexpr int kFewFiles = 2000;
// More than the path list could take per file; far less than a copy of a
// file's content (about 2 KiB) kept per file.
[[maybe_unused]] constexpr long kBytesPerExtraFile = 700;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SEALWRIGHT_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SEALWRIGHT_UNDER_ASAN 1
#endif

std::string auditNumber(int i) {
  return "<check_type:\"Unix\">\n<custom_item>\n  description : \"check " + std::to_string(i) +
         "\"\n  info : \"" + std::string(1900, static_cast<char>('a' + i % 26)) +
         "\"\n</custom_item>\n</check_type>\n";
}

std::string nameNumber(int i) {
  std::string digits = std::to_string(i);
  return "f" + std::string(5 - digits.size(), '0') + digits + ".audit";
}

class Load : public testing_support::ScratchTest {
 protected:
  Load() : ScratchTest("sealwright-load") {}
  void SetUp() override {
    if (!TracingAvailable()) GTEST_SKIP() << "descriptors at exit can only be listed on Linux";
    keys_ = CopyKeys();
    ScratchTest::SetUp();
  }
  void TearDown() override {
    ScratchTest::TearDown();
    RemoveTree(keys_);
  }

  void makeBatch(const std::string& sub, int count) {
    ASSERT_EQ(::mkdir((dir_ + "/" + sub).c_str(), 0755), 0);
    for (int i = 0; i < count; ++i)
      WriteFileText(dir_ + "/" + sub + "/" + nameNumber(i), auditNumber(i));
  }

  // Runs the tool, counting the writes of each path and listing what is
  // open when it exits.
  Result run(std::vector<std::string> args, std::map<std::string, int>* writes) {
    Launch launch = launchHere(std::move(args));
    launch.listDescriptorsAtExit = true;
    launch.writesOnly = true;
    // A file is written by a rename or a link onto it or by opening it for
    // writing; hidden names are the temporary files renamed later, and a
    // file made without a name is written once it is linked.
    launch.onCall = [writes](const Call& call) {
      const std::string name = call.path.substr(call.path.rfind('/') + 1);
      if (call.kind == Call::CreateUnnamed) return;
      if (call.kind == Call::RenameTo || call.kind == Call::LinkTo || name[0] != '.') {
        ++(*writes)[call.path];
      }
    };
    Result r = RunTool(launch);
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> fds;
    for (const std::string& entry : r.openAtExit) fds.push_back(entry.substr(0, entry.find(' ')));
    EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"})) << "descriptors left open";
    return r;
  }

  Result signBatch(const std::string& in, const std::string& out, int count) {
    std::vector<std::string> args = SigningKeyArgs(keys_);
    args.insert(args.end(), {"-o", out, in});
    std::map<std::string, int> writes;
    Result r = run(args, &writes);
    std::string want;
    std::map<std::string, int> once;
    for (int i = 0; i < count; ++i) {
      want += "<ts> Signed file: " + out + "/" + nameNumber(i) + "\n";
      once[out + "/" + nameNumber(i)] = 1;
    }
    EXPECT_EQ(r.err, want + testing_support::SignSummary(count, count));
    EXPECT_EQ(writes, once) << "not every file was written exactly once";
    EXPECT_EQ(FindLeaks(r, dir_), std::vector<std::string>{});
    return r;
  }

  std::string keys_;
};

TEST_F(Load, TwentyThousandFilesSignedOnceThenValid) {
  makeBatch("aa", kFewFiles);
  makeBatch("bb", kFiles);
  const long fewRss = signBatch("aa", "oa", kFewFiles).maxRssKb;
  const long manyRss = signBatch("bb", "ob", kFiles).maxRssKb;

  std::vector<std::string> names;
  names.reserve(kFiles);
  for (int i = 0; i < kFiles; ++i) names.push_back(nameNumber(i));
  ASSERT_EQ(ListDir(dir_ + "/ob"), names) << "missing or extra files in the output";
  int intact = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string text = ReadFileText(dir_ + "/ob/" + names[i]);
    const std::string content = auditNumber(i);
    intact += text.size() > content.size() &&
              text.compare(text.size() - content.size(), content.size(), content) == 0;
  }
  EXPECT_EQ(intact, kFiles);

  std::vector<std::string> args = CheckingKeyArgs(keys_);
  args.push_back("ob");
  std::map<std::string, int> writes;
  Result checked = run(args, &writes);
  std::string want;
  for (const std::string& name : names) want += "<ts> Valid   - " + name + "\n";
  EXPECT_EQ(checked.err, want + testing_support::CheckSummary(kFiles, kFiles, 0, 0));
  EXPECT_TRUE(writes.empty()) << "checking wrote a file";

  std::cout << "peak RSS: " << fewRss << " KiB for " << kFewFiles << " files, " << manyRss
            << " KiB for " << kFiles << " files\n";
#ifdef SEALWRIGHT_UNDER_ASAN
  std::cout << "[ SKIPPED  ] memory growth: AddressSanitizer keeps freed memory in quarantine\n";
#else
  EXPECT_LT((manyRss - fewRss) * 1024, kBytesPerExtraFile * (kFiles - kFewFiles))
      << "memory grows with the number of files";
#endif
}

}  // namespace
}  // namespace reliability
