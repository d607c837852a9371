#include "fs/filelist.h"

#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "util/syserr.h"

namespace {

using Paths = std::vector<std::string>;

// Each test works in a fresh directory of its own, entered as the current
// one, so that paths read as they would on a command line.
class FileListTest : public testing_support::ScratchTest {
 protected:
  FileListTest() : ScratchTest("filelist-test") {}
  void SetUp() override {
    ScratchTest::SetUp();
    Enter();
  }

  // An empty file at rel, its directories made as needed.
  void file(const std::string& rel) const { put(rel, ""); }
  static void dir(const std::string& path) { std::filesystem::create_directories(path); }
  static void link(const std::string& target, const std::string& path) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
  }

  // The files gathered from paths by one FindFiles on an empty list, which
  // must succeed.
  static Paths gather(const Paths& paths) {
    fs::FileList files;
    const util::Error err = files.FindFiles(paths);
    EXPECT_FALSE(err) << err.message();
    EXPECT_EQ(files.size(), files.paths().size());
    return files.paths();
  }
};

TEST_F(FileListTest, WalksBreadthFirst) {
  file("top/a.audit");
  file("top/sub/b.audit");
  file("top/z.audit");
  file("extra.audit");
  EXPECT_EQ(gather({"top", "extra.audit"}),
            (Paths{"extra.audit", "top/a.audit", "top/z.audit", "top/sub/b.audit"}));

  // A subdirectory comes after the rest of its level and after every given path.
  file("d/s/x.audit");
  file("d/y.audit");
  file("z.audit");
  EXPECT_EQ(gather({"d", "z.audit"}), (Paths{"z.audit", "d/y.audit", "d/s/x.audit"}));

  // Deeper levels wait for the whole level above, across given directories.
  file("p/1/2/deep");
  file("q/1/shallow");
  EXPECT_EQ(gather({"p", "q"}), (Paths{"q/1/shallow", "p/1/2/deep"}));
}

TEST_F(FileListTest, EntriesInByteOrderWhateverTheirNames) {
  for (const char* name : {"a2.audit", "a10.audit", "B.audit", "a.audit", ".hidden", "notes.txt",
                           "\xc3\xa9t\xc3\xa9.audit", "_under", "Z"}) {
    file(std::string("d/") + name);
  }
  EXPECT_EQ(gather({"d"}),
            (Paths{"d/.hidden", "d/B.audit", "d/Z", "d/_under", "d/a.audit", "d/a10.audit",
                   "d/a2.audit", "d/notes.txt", "d/\xc3\xa9t\xc3\xa9.audit"}));
}

// What an interrupted write leaves beside a file is no input, found in a
// directory; names that only look alike are.
TEST_F(FileListTest, LeavesOutTheWritePathsOwnFiles) {
  const Paths leftovers = {"d/.a.audit.sealwright-new", "d/.a.audit.sealwright-old",
                           "d/.a.audit.tmp-0123456789abcdef"};
  const Paths inputs = {"d/.a.audit.tmp-0123456789ABCDEF", "d/.a.audit.tmp-0123456789abcde",
                        "d/.sealwright-old", "d/a.audit", "d/a.audit.sealwright-old"};
  for (const Paths* names : {&leftovers, &inputs}) {
    for (const std::string& name : *names) file(name);
  }
  fs::FileList files;
  ASSERT_FALSE(files.FindFiles({"d"}));
  EXPECT_EQ(files.paths(), inputs);
  EXPECT_EQ(files.leftovers(), leftovers);
}

TEST_F(FileListTest, JoinsCleanedAndKeepsGivenPathsAsTheyAre) {
  file("d/a.audit");
  EXPECT_EQ(gather({"./d/"}), (Paths{"d/a.audit"}));
  EXPECT_EQ(gather({"d//a.audit"}), (Paths{"d//a.audit"}));
  EXPECT_EQ(gather({"d/../d"}), (Paths{"d/a.audit"}));
  const std::string absolute = dir_ + "/d";
  EXPECT_EQ(gather({absolute + "/"}), (Paths{absolute + "/a.audit"}));
}

TEST_F(FileListTest, FirstAppearanceWins) {
  file("a.audit");
  file("d/a.audit");
  file("d/b.audit");
  link("a.audit", "alias.audit");
  const struct {
    Paths given;
    Paths want;
  } cases[] = {
      {{"a.audit", "a.audit"}, {"a.audit"}},
      {{"d/a.audit", "d"}, {"d/a.audit", "d/b.audit"}},
      {{"d/a.audit", "./d"}, {"d/a.audit", "d/b.audit"}},
      // A given path comes before everything found by listing.
      {{"d", "d/b.audit", "d"}, {"d/b.audit", "d/a.audit"}},
      // Different texts for one file are different paths; no cleaning, case counts.
      {{"a.audit", "./a.audit"}, {"a.audit", "./a.audit"}},
      {{"a.audit", "alias.audit"}, {"a.audit", "alias.audit"}},
  };
  for (const auto& c : cases) EXPECT_EQ(gather(c.given), c.want) << testing::PrintToString(c.given);

  fs::FileList files;
  files.Add("d/a.audit");
  files.Add("D/a.audit");
  files.Add("d/./a.audit");
  files.Add("d/a.audit");
  EXPECT_EQ(files.paths(), (Paths{"d/a.audit", "D/a.audit", "d/./a.audit"}));
  EXPECT_EQ(files.size(), 3u);

  // A second walk keeps what the first gathered.
  EXPECT_FALSE(files.FindFiles({"d", "a.audit"}));
  EXPECT_EQ(files.paths(),
            (Paths{"d/a.audit", "D/a.audit", "d/./a.audit", "a.audit", "d/b.audit"}));
  EXPECT_EQ(files.size(), 5u);
}

TEST_F(FileListTest, GatherGivesTheListOrTheWalksError) {
  file("a.audit");
  util::Result<fs::FileList> found = fs::FileList::Gather({"a.audit", "a.audit"});
  ASSERT_TRUE(found.ok()) << found.error().message();
  EXPECT_EQ(found->paths(), (Paths{"a.audit"}));

  util::Result<fs::FileList> files = fs::FileList::Gather({"a.audit", "missing"});
  ASSERT_FALSE(files.ok());
  EXPECT_EQ(files.error().message(), "stat missing: " + util::Reason(ENOENT));
  EXPECT_EQ(files.error().errnum(), ENOENT);
}

TEST_F(FileListTest, GathersWithoutLookingAtContentOrPermissions) {
  dir("d/empty");
  file("d/locked.audit");
  ASSERT_EQ(chmod("d/locked.audit", 0), 0);
  EXPECT_EQ(gather({"d"}), (Paths{"d/locked.audit"}));

  fs::FileList files;
  EXPECT_FALSE(files.FindFiles({"d/empty"}));
  EXPECT_EQ(files.size(), 0u);
  EXPECT_TRUE(files.paths().empty());
}

TEST_F(FileListTest, FollowsSymbolicLinks) {
  file("real/x.audit");
  file("real/in/y.audit");
  dir("d");
  link("../real", "d/link");
  EXPECT_EQ(gather({"d"}), (Paths{"d/link/x.audit", "d/link/in/y.audit"}));

  // Two links to one directory are no loop: each yields the whole set.
  link("real", "l1");
  link("real", "l2");
  EXPECT_EQ(gather({"l1", "l2", "real"}),
            (Paths{"l1/x.audit", "l2/x.audit", "real/x.audit", "l1/in/y.audit", "l2/in/y.audit",
                   "real/in/y.audit"}));
  // Nor is a link to a sibling directory deeper down.
  link("../real/in", "real/side");
  EXPECT_EQ(gather({"real"}), (Paths{"real/x.audit", "real/in/y.audit", "real/side/y.audit"}));

  // Links to files and to directories listed among plain files and
  // directories: each is taken for what it points to, at its place in the
  // order, under its own name.
  file("mix/b.audit");
  file("mix/d/in.audit");
  link("b.audit", "mix/a-file-link");
  link("d", "mix/c-dir-link");
  link("../real/x.audit", "mix/e-file-link-out");
  link("a-file-link", "mix/f-link-to-link");
  EXPECT_EQ(gather({"mix"}),
            (Paths{"mix/a-file-link", "mix/b.audit", "mix/e-file-link-out", "mix/f-link-to-link",
                   "mix/c-dir-link/in.audit", "mix/d/in.audit"}));
}

TEST_F(FileListTest, LoopingLinkEndsTheWalk) {
  const std::string loop = util::Reason(ELOOP);
  file("d/a.audit");
  file("d/sub/b.audit");
  link("..", "d/sub/up");
  link("..", "d/sub/up2");  // two loops in one place used to double the walk per level
  file("d/sub/z.audit");
  fs::FileList files;
  util::Error err = files.FindFiles({"d"});
  EXPECT_EQ(err.message(), "stat d/sub/up: " + loop);
  EXPECT_EQ(files.paths(), (Paths{"d/a.audit", "d/sub/b.audit"}));

  // A link to its own directory, and a given path that is itself the link.
  link(".", "self");
  EXPECT_EQ(fs::FileList().FindFiles({"self"}).message(), "stat self/self: " + loop);
  // Entered below the loop, the walk goes round once before it meets a
  // directory already on its way.
  EXPECT_EQ(fs::FileList().FindFiles({"d/sub/up/sub"}).message(),
            "stat d/sub/up/sub/up/sub: " + loop);
}

// Inode numbers repeat across file systems: a mounted file system whose root
// has the number of a directory above it is no loop. Two tmpfs roots are
// both inode 1.
TEST_F(FileListTest, LoopCheckTellsFileSystemsApart) {
#if defined(__linux__)
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace here: " << util::Reason(errno);
  }
  dir("outer");
  ASSERT_EQ(mount("tmpfs", "outer", "tmpfs", 0, "size=64k"), 0) << util::Reason(errno);
  file("outer/a.audit");
  dir("outer/inner");
  ASSERT_EQ(mount("tmpfs", "outer/inner", "tmpfs", 0, "size=64k"), 0) << util::Reason(errno);
  file("outer/inner/b.audit");
  struct stat a {
  }, b{};
  ASSERT_EQ(stat("outer", &a), 0);
  ASSERT_EQ(stat("outer/inner", &b), 0);
  if (a.st_ino != b.st_ino) GTEST_SKIP() << "the two roots have different inode numbers here";
  EXPECT_EQ(gather({"outer"}), (Paths{"outer/a.audit", "outer/inner/b.audit"}));
  umount2("outer/inner", MNT_DETACH);
  umount2("outer", MNT_DETACH);
#else
  GTEST_SKIP() << "mounting a file system needs Linux";
#endif
}

TEST_F(FileListTest, FailuresEndTheWalkAndKeepWhatCameBefore) {
  const std::string missing = util::Reason(ENOENT);
  file("a.audit");
  file("d/b.audit");
  link("nowhere", "d/c-broken");
  file("d/d.audit");
  ASSERT_EQ(mkfifo("d/e-pipe", 0644), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  const struct {
    Paths given;
    std::string message;
    Paths kept;
  } cases[] = {
      {{"a.audit", "missing", "d"}, "stat missing: " + missing, {"a.audit"}},
      {{"a.audit", "d"}, "stat d/c-broken: " + missing, {"a.audit", "d/b.audit"}},
      {{"pipe", "a.audit"}, "unknown item: pipe", {}},
      {{"d/b.audit", "d/d.audit", "d/e-pipe"},
       "unknown item: d/e-pipe",
       {"d/b.audit", "d/d.audit"}},
      {{"a.audit/x"}, "stat a.audit/x: " + util::Reason(ENOTDIR), {}},
  };
  for (const auto& c : cases) {
    fs::FileList files;
    EXPECT_EQ(files.FindFiles(c.given).message(), c.message);
    EXPECT_EQ(files.paths(), c.kept) << c.message;
    EXPECT_EQ(files.size(), c.kept.size());
  }
}

TEST_F(FileListTest, UnreadableDirectories) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const std::string denied = util::Reason(EACCES);
  file("closed/a.audit");
  file("blind/b.audit");
  ASSERT_EQ(chmod("closed", 0311), 0);  // searchable, not readable
  ASSERT_EQ(chmod("blind", 0600), 0);   // readable, not searchable
  EXPECT_EQ(fs::FileList().FindFiles({"closed"}).message(), "open closed: " + denied);
  EXPECT_EQ(fs::FileList().FindFiles({"blind"}).message(), "stat blind/b.audit: " + denied);
  chmod("closed", 0755);
  chmod("blind", 0755);
}

// A tree large enough that a duplicate index with a fault in it would show:
// the whole tree, given twice under texts that join to the same paths, gives
// every file once in the breadth-first order.
TEST_F(FileListTest, LargeTreeOnceAndInOrder) {
  Paths want;
  for (int top = 0; top < 20; ++top) {
    for (int leaf = 0; leaf < 500; ++leaf) {
      want.push_back("t/" + std::to_string(100 + top) + "/f" + std::to_string(1000 + leaf));
    }
  }
  for (const std::string& path : want) file(path);
  file("t/root-file");
  want.insert(want.begin(), "t/root-file");
  EXPECT_EQ(gather({"t", "./t", "t/"}), want);
}

}  // namespace
