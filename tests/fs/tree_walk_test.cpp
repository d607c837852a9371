// The gate's walk: links and other special entries are gathered as what
// they are, never followed; each directory is listed once; the patterns
// choose among the paths below a directory given.
#include "fs/tree_walk.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fs/patterns.h"
#include "support/scratch.h"

namespace {

using fs::EntryType;
using fs::Patterns;
using fs::TreeWalk;
using Found = std::vector<std::pair<std::string, EntryType>>;

class TreeWalkTest : public testing_support::ScratchTest {
 protected:
  TreeWalkTest() : ScratchTest("tree-walk-test") {}
  void SetUp() override {
    ScratchTest::SetUp();
    Enter();
  }

  // An empty file at rel, its directories made as needed.
  void file(const std::string& rel) const { put(rel, ""); }
  static void link(const std::string& target, const std::string& path) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
  }

  static TreeWalk walk(const std::vector<std::string>& paths, const Patterns& patterns = {}) {
    util::Result<TreeWalk> tree = TreeWalk::Gather(paths, patterns);
    EXPECT_TRUE(tree.ok()) << tree.error().message();
    return tree.ok() ? *std::move(tree) : TreeWalk();
  }
  static Found found(const TreeWalk& tree) {
    Found all;
    for (size_t i = 0; i < tree.size(); ++i) all.emplace_back(tree.paths()[i], tree.TypeOf(i));
    return all;
  }
};

constexpr EntryType kFile = EntryType::Regular;

TEST_F(TreeWalkTest, SpecialEntriesAreGatheredNotFollowed) {
  file("outside/secret.audit");
  file("rel/a.audit");
  std::filesystem::create_directories("rel/sub");
  link("../outside/secret.audit", "rel/b.audit");  // a policy replaced by a link
  link("../outside", "rel/dir");
  link("missing", "rel/dangling");
  ASSERT_EQ(mkfifo("rel/fifo", 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "rel/sub/sock");
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(sock);
  EXPECT_EQ(found(walk({"rel"})), (Found{{"rel/a.audit", kFile},
                                         {"rel/b.audit", EntryType::Link},
                                         {"rel/dangling", EntryType::Link},
                                         {"rel/dir", EntryType::Link},
                                         {"rel/fifo", EntryType::Fifo},
                                         {"rel/sub/sock", EntryType::Socket}}));
  // Given on the command line, a link is no more followed; with a final
  // "/" the system resolves it to the directory.
  EXPECT_EQ(found(walk({"rel/b.audit", "rel/dir"})),
            (Found{{"rel/b.audit", EntryType::Link}, {"rel/dir", EntryType::Link}}));
  EXPECT_EQ(found(walk({"rel/dir/"})), (Found{{"rel/dir/secret.audit", kFile}}));
  EXPECT_EQ(found(walk({"rel/fifo"})), (Found{{"rel/fifo", EntryType::Fifo}}));
  struct stat null;
  if (::lstat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode)) {
    EXPECT_EQ(found(walk({"/dev/null"})), (Found{{"/dev/null", EntryType::CharDevice}}));
  }
}

// Links that fan out, two at each level to the next, give more than 2^12
// paths when followed, as FindFiles does; unfollowed, each link is one
// entry.
TEST_F(TreeWalkTest, LinkFanOutStaysSmall) {
  constexpr int kLevels = 12;
  for (int level = 0; level < kLevels; ++level) {
    const std::string dir = "tree/d" + std::to_string(level);
    file(dir + "/f.audit");
    if (level + 1 < kLevels) {
      link("../d" + std::to_string(level + 1), dir + "/x");
      link("../d" + std::to_string(level + 1), dir + "/y");
    }
  }
  TreeWalk tree = walk({"tree"});
  // Per level one file and two links; the directories themselves.
  EXPECT_EQ(tree.size(), size_t{kLevels + 2 * (kLevels - 1)});
  EXPECT_EQ(tree.EntriesSeen(), size_t{1 + kLevels + kLevels + 2 * (kLevels - 1)});
  fs::FileList followed;
  ASSERT_FALSE(followed.FindFiles({"tree"}));
  EXPECT_GT(followed.size(), size_t{1} << kLevels);
}

// A directory reached by two paths is listed once, under the first.
TEST_F(TreeWalkTest, EachDirectoryListedOnce) {
  file("rel/sub/a.audit");
  file("rel/b.audit");
  EXPECT_EQ(found(walk({"rel", "rel/sub", "./rel/", "rel/sub/a.audit"})),
            (Found{{"rel/sub/a.audit", kFile}, {"rel/b.audit", kFile}}));
  TreeWalk twice = walk({"rel/sub", "rel"});
  EXPECT_EQ(found(twice), (Found{{"rel/sub/a.audit", kFile}, {"rel/b.audit", kFile}}));
  EXPECT_EQ(twice.EntriesSeen(), 5u);  // rel/sub, rel, its two entries, a.audit
}

TEST_F(TreeWalkTest, PatternsMatchPathsBelowTheDirectoryGiven) {
  file("rel/a.audit");
  file("rel/README.md");
  file("rel/.gitkeep");
  file("rel/docs/guide.md");
  file("rel/drafts/c.audit");
  link("a.audit", "rel/link.md");
  link("a.audit", "rel/link");
  Patterns patterns;
  patterns.Include("*.audit");
  patterns.Exclude("drafts/*");
  patterns.Exclude("*.md");
  // The relative path is the same however the directory is written; a
  // file given is taken whatever the patterns say; an include pattern
  // leaves out regular files only, so the link stays in sight.
  for (const char* dir : {"rel", "rel/", "./rel", "rel/../rel"}) {
    EXPECT_EQ(
        found(walk({dir, "rel/README.md"}, patterns)),
        (Found{{"rel/README.md", kFile}, {"rel/a.audit", kFile}, {"rel/link", EntryType::Link}}))
        << dir;
  }
  ASSERT_EQ(chdir("rel"), 0);
  EXPECT_EQ(found(walk({"."}, patterns)), (Found{{"a.audit", kFile}, {"link", EntryType::Link}}));
}

TEST(Patterns, FnmatchWithoutPathnameFlags) {
  Patterns patterns;
  patterns.Exclude("*.md");
  patterns.Exclude("?gitkeep");
  patterns.Exclude("[ab]/x");
  struct Case {
    const char* relative;
    bool excluded;
  } cases[] = {
      {"README.md", true}, {"docs/sub/guide.md", true},
      {".gitkeep", true},  {"sub/.gitkeep", false},
      {"a/x", true},       {"c/x", false},
      {"md", false},       {"a.audit", false},
  };
  for (const Case& c : cases) EXPECT_EQ(patterns.Excluded(c.relative), c.excluded) << c.relative;
  EXPECT_TRUE(patterns.Included("anything"));
  EXPECT_TRUE(patterns.Keeps("a.audit"));
  patterns.Include("*.audit");
  EXPECT_FALSE(patterns.Included("README"));
  EXPECT_TRUE(patterns.Keeps("sub/a.audit"));
}

// Without links, the walk gathers what FindFiles gathers, in its order.
TEST_F(TreeWalkTest, SameOrderAsFindFiles) {
  for (const char* name :
       {"top/a.audit", "top/sub/b.audit", "top/sub/deeper/c.audit", "top/sub/deeper/d/e.audit",
        "top/z.audit", "top/B.audit", "top/sub2/x.audit", "top/sub2/s/y.audit", "top/.hidden",
        "extra.audit", "other/q.audit", "other/r/s.audit"}) {
    file(name);
  }
  std::filesystem::create_directories("top/empty");
  const std::vector<std::vector<std::string>> argumentLists = {
      {"top"},
      {"top", "extra.audit"},
      {"extra.audit", "./top/", "other", "top/sub/b.audit"},
      {"top/sub", "top", "other/r", "other"},
      {"top/sub/deeper/c.audit", "top/sub", "top/sub/deeper/c.audit"},
  };
  for (const auto& arguments : argumentLists) {
    fs::FileList files;
    ASSERT_FALSE(files.FindFiles(arguments));
    std::vector<std::string> fromFindFiles = files.paths();
    // FindFiles lists top/sub again under the second path, here it is
    // listed once; the paths, already gathered, are the same texts.
    TreeWalk tree = walk(arguments);
    EXPECT_EQ(tree.paths(), fromFindFiles) << testing::PrintToString(arguments);
  }
}

TEST_F(TreeWalkTest, FailuresAsFindFiles) {
  util::Result<TreeWalk> absent = TreeWalk::Gather({"gone"}, {});
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().message(), "stat gone: no such file or directory");
}

}  // namespace
