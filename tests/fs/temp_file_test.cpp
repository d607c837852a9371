// The write path's temporary file: made in the directory it is given,
// gone unless kept, kept only where it is told.
#include "temp_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "util/result.h"
#include "util/unique_fd.h"

namespace {

using testing_support::ListDir;
using testing_support::ReadFileText;
using testing_support::Under;
using testing_support::WriteFileText;
using Names = std::vector<std::string>;

// A directory held open, as the write path holds the one it writes in, and
// then moved: whatever a temporary file does must happen in the directory
// held, wherever it went.
class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing_support::MakeTempDir("temp-file");
    ASSERT_EQ(::mkdir(Under(root_, "held").c_str(), 0755), 0);
    dir_ = util::UniqueFd(::open(Under(root_, "held").c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(dir_);
    ASSERT_EQ(::rename(Under(root_, "held").c_str(), Under(root_, "moved").c_str()), 0);
    held_ = Under(root_, "moved");
  }
  void TearDown() override { testing_support::RemoveTree(root_); }

  std::string path(const std::string& name) const { return Under(held_, name); }

  // A temporary file beside "out", named or not, holding "new"; nothing
  // where the system makes no file without a name.
  std::optional<fs::TempFile> make(bool named) {
    util::Result<fs::TempFile> made = named ? fs::TempFile::Named(dir_.get(), "out", 0644, O_WRONLY)
                                            : fs::TempFile::Unnamed(dir_.get(), "out", 0644);
    if (!made.ok()) {
      EXPECT_TRUE(!named && made.error().errnum() == ENOTSUP) << made.error().message();
      return std::nullopt;
    }
    EXPECT_EQ(::write(made->fd(), "new", 3), 3);
    return std::move(*made);
  }

  std::string root_;
  std::string held_;
  util::UniqueFd dir_;
};

TEST_F(TempFileTest, GoneUnlessKeptAndKeptOnlyWhereTold) {
  enum class Step { None, Keep, KeepWhereFree };
  struct Case {
    const char* name;
    Step step;
    bool targetExists;  // "out" holds "old" beforehand
    bool targetIsDir;   // "out" is a directory that is not empty
    int err;            // what the step fails with; 0: it succeeds
    std::string out;    // "out"'s content afterwards; empty: a directory
  };
  const Case cases[] = {
      {"never kept: removed", Step::None, false, false, 0, ""},
      {"kept at a free name", Step::Keep, false, false, 0, "new"},
      {"kept over a file: replaces it", Step::Keep, true, false, 0, "new"},
      {"kept over a directory: fails, nothing left", Step::Keep, false, true, EISDIR, ""},
      {"kept where free at a free name", Step::KeepWhereFree, false, false, 0, "new"},
      {"kept where free at a taken name: fails", Step::KeepWhereFree, true, false, EEXIST, "old"},
  };
  for (const bool named : {true, false}) {
    for (const Case& c : cases) {
      const std::string label = std::string(named ? "named, " : "unnamed, ") + c.name;
      testing_support::RemoveTree(path("out"));
      if (c.targetExists) WriteFileText(path("out"), "old");
      if (c.targetIsDir) {
        ASSERT_EQ(::mkdir(path("out").c_str(), 0755), 0) << label;
        WriteFileText(path("out/inside"), "x");
      }
      const Names before = ListDir(held_);
      {
        std::optional<fs::TempFile> temp = make(named);
        if (!temp) continue;
        EXPECT_EQ(temp->name().empty(), !named) << label;
        EXPECT_EQ(ListDir(held_).size(), before.size() + (named ? 1 : 0)) << label;
        util::Error err;
        if (c.step == Step::Keep) err = temp->Keep("out");
        if (c.step == Step::KeepWhereFree) err = temp->KeepWhereFree("out");
        EXPECT_EQ(err.errnum(), c.err) << label << ": " << err.message();
        EXPECT_FALSE(temp->Close()) << label;
      }
      // Only "out" may be there afterwards, and only where it was or was kept.
      const bool outThere = c.step != Step::None || c.targetExists || c.targetIsDir;
      EXPECT_EQ(ListDir(held_), outThere ? Names{"out"} : Names{}) << label;
      if (c.targetIsDir) {
        EXPECT_EQ(ListDir(path("out")), Names{"inside"}) << label;
      } else if (outThere) {
        EXPECT_EQ(ReadFileText(path("out")), c.out) << label;
      }
    }
  }
}

// What stands at a name a named temporary file would take is never opened,
// followed or removed, whoever put it there: the name is passed over.
TEST_F(TempFileTest, NeverTakesANameThatIsThere) {
  const std::string victim = Under(root_, "victim");
  struct Case {
    const char* name;
    bool link;          // a symbolic link to victim, else a regular file
    bool victimExists;  // victim holds "keep"
  };
  const Case cases[] = {
      {"a link to nothing", true, false},
      {"a link to a file", true, true},
      {"a file", false, false},
  };
  // The first name offered is the planted one; then fresh ones.
  static int offered;
  auto plantedFirst = [](const std::string& beside) {
    return offered++ == 0 ? std::string(".planted") : fs::TempNameFor(beside);
  };
  for (const Case& c : cases) {
    ::unlink(victim.c_str());
    if (c.victimExists) WriteFileText(victim, "keep");
    if (c.link) {
      ASSERT_EQ(::symlink(victim.c_str(), path(".planted").c_str()), 0) << c.name;
    } else {
      WriteFileText(path(".planted"), "keep");
    }
    struct stat planted;
    ASSERT_EQ(::lstat(path(".planted").c_str(), &planted), 0) << c.name;
    offered = 0;
    {
      util::Result<fs::TempFile> temp =
          fs::TempFile::Named(dir_.get(), "out", 0644, O_WRONLY, plantedFirst);
      ASSERT_TRUE(temp.ok()) << c.name << ": " << temp.error().message();
      EXPECT_EQ(offered, 2) << c.name;
      EXPECT_NE(temp->name(), ".planted") << c.name;
      EXPECT_EQ(::write(temp->fd(), "new", 3), 3) << c.name;
    }
    EXPECT_EQ(ListDir(held_), Names{".planted"}) << c.name;
    struct stat now;
    ASSERT_EQ(::lstat(path(".planted").c_str(), &now), 0) << c.name;
    EXPECT_EQ(now.st_ino, planted.st_ino) << c.name;
    EXPECT_EQ(now.st_mode, planted.st_mode) << c.name;
    EXPECT_EQ(c.link ? "keep" : ReadFileText(path(".planted")), "keep") << c.name;
    EXPECT_EQ(testing_support::Exists(victim), c.victimExists) << c.name;
    EXPECT_EQ(c.victimExists ? ReadFileText(victim) : "keep", "keep") << c.name;
    ::unlink(path(".planted").c_str());
  }
  ::unlink(victim.c_str());
}

}  // namespace
