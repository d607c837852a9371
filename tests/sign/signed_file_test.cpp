/*
 * Checks ReadSignedFile and WriteSignedFile against the real file system, in a temporary directory
 * made for the test and removed after it. The reading tests settle where the leading signature
 * lines end and the content begins. The writing tests compare the resulting bytes, then look at
 * modes, owners, inodes, links and the names left in the directory, so a stray temporary file
 * shows up. Work that needs a file size limit or another user runs in a forked child, which sends
 * its outcome back to the parent as text.
 */
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/signed_file.h"
#include "support/files.h"

namespace {

namespace stdfs = std::filesystem;
using check::ReadSignedFile;
using check::WriteSignedFile;
using sign::Digest;
using sign::Signature;
using sign::Signatures;
using util::Error;

// The bytes are raw, not hex: sha1("\x0a") stands for the line "#TRUSTED 0a".
Signature sha1(std::string bytes) { return {Digest::SHA1, "TRUSTED", std::move(bytes)}; }
Signature sha256(std::string bytes) {
  return {Digest::SHA256, "TRUST-RSA-SHA256", std::move(bytes)};
}

// Owns one directory per test. Tests compare names(dir_) with an exact set after a write, so a
// helper that leaves another file there breaks them.
class SignedFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing_support::MakeTempDir("signed_file_test"); }
  // Runs even when SetUp skipped the test. dir_ is then still empty and RemoveTree returns at
  // once.
  void TearDown() override { testing_support::RemoveTree(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  static void put(const std::string& path, const std::string& bytes) {
    testing_support::WriteFileText(path, bytes);
  }
  static std::string get(const std::string& path) { return testing_support::ReadFileText(path); }
  // The names in dir, so that a test sees any file left behind.
  static std::set<std::string> names(const std::string& dir) {
    const std::vector<std::string> listed = testing_support::ListDir(dir);
    return {listed.begin(), listed.end()};
  }
  // Uses lstat, not stat, so a symbolic link is reported as a link and not as the file it leads
  // to.
  static struct stat lstatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }

  std::string dir_;
};

// Compares signatures through their text form, which covers kind and bytes together. The form is
// normalised: a line read as "TRUST-RSA-SHA256 0B" comes back as "#TRUST-RSA-SHA256 0b".
std::vector<std::string> lines(const Signatures& list) {
  std::vector<std::string> out;
  for (const Signature& s : list) out.push_back(s.ToString());
  return out;
}

// The signature lines end at the first line that is not one, and everything from there on is
// content, byte for byte. In the five-line example the fourth line has a CR before its line feed,
// so it ends the run, and the fifth stays content although it would be a signature line at the
// top.
TEST_F(SignedFileTest, ReadSplitsSignatureLinesFromContent) {
  struct Case {
    const char* what;
    // A std::string with an explicit length can hold a NUL byte. The binary case has 15 bytes: 12
    // for the signature line with its line feed and 3 of content.
    std::string file;
    std::vector<std::string> signatures;
    std::string content;
  } cases[] = {
      {"empty file", "", {}, ""},
      {"signature lines only",
       "#TRUSTED 0a\nTRUST-RSA-SHA256 0B\n",
       {"#TRUSTED 0a", "#TRUST-RSA-SHA256 0b"},
       ""},
      {"last line without line feed",
       "#TRUSTED 0a\n#TRUSTED 0b",
       {"#TRUSTED 0a", "#TRUSTED 0b"},
       ""},
      {"empty first line", "\n#TRUSTED 0a\n", {}, "\n#TRUSTED 0a\n"},
      {"CR LF line ends", "#TRUSTED 0a\r\n<item>\r\n", {}, "#TRUSTED 0a\r\n<item>\r\n"},
      {"byte-order mark",
       "\xef\xbb\xbf#TRUSTED 0a\n<item>\n",
       {},
       "\xef\xbb\xbf#TRUSTED 0a\n<item>\n"},
      {"signature line below content",
       "#TRUSTED 0a\n<item>\n#TRUSTED 0a\n",
       {"#TRUSTED 0a"},
       "<item>\n#TRUSTED 0a\n"},
      {"two of one kind",
       "#TRUSTED 0a\n#TRUSTED 0b\n<item>",
       {"#TRUSTED 0a", "#TRUSTED 0b"},
       "<item>"},
      {"content without line feed", "#TRUSTED 0a\n<item>", {"#TRUSTED 0a"}, "<item>"},
      {"five-line example",
       "TRUST-RSA-SHA256 D4E5F6\n#TRUSTED 0a1b2c\n#TRUSTED 0a1b2c\n#TRUSTED 3d\r\n#TRUSTED 3d\n",
       {"#TRUST-RSA-SHA256 d4e5f6", "#TRUSTED 0a1b2c", "#TRUSTED 0a1b2c"},
       "#TRUSTED 3d\r\n#TRUSTED 3d\n"},
      {"binary content",
       std::string("#TRUSTED 0a\n\0\xff\n", 15),
       {"#TRUSTED 0a"},
       std::string("\0\xff\n", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(path("in"), c.file);
    util::Result<check::SignedFile> read = ReadSignedFile(path("in"));
    ASSERT_TRUE(read.ok()) << read.error().message();
    EXPECT_EQ(lines(read->signatures), c.signatures);
    EXPECT_EQ(read->content.view(), c.content);
  }
}

TEST_F(SignedFileTest, ReadReportsFileSystemError) {
  util::Result<check::SignedFile> read = ReadSignedFile(path("missing"));
  EXPECT_FALSE(read.ok());
  // The message is made of the operation, the path as the caller gave it and the system's reason
  // in lower case; errnum keeps the plain errno value beside it.
  EXPECT_EQ(read.error().message(), "open " + path("missing") + ": no such file or directory");
  EXPECT_EQ(read.error().errnum(), ENOENT);
}

// At most one line of each kind is written, SHA-1 before SHA-256, whatever the order in the list.
// From {sha256 d4e5f6, sha1 0a1b2c, sha1 0a1b2c} come two lines, "#TRUSTED 0a1b2c" and then
// "#TRUST-RSA-SHA256 d4e5f6". A second signature of a kind is dropped even when its bytes differ,
// as 0b is after 0a.
TEST_F(SignedFileTest, WriteGivesFirstSHA1ThenFirstSHA256Line) {
  struct Case {
    const char* what;
    Signatures signatures;
    // Content that itself looks like signature lines is copied unchanged below the new ones.
    std::string content;
    std::string file;
  } cases[] = {
      {"five-line example",
       {sha256("\xd4\xe5\xf6"), sha1("\x0a\x1b\x2c"), sha1("\x0a\x1b\x2c")},
       "#TRUSTED 3d\r\n#TRUSTED 3d\n",
       "#TRUSTED 0a1b2c\n#TRUST-RSA-SHA256 d4e5f6\n#TRUSTED 3d\r\n#TRUSTED 3d\n"},
      {"both kinds, empty content",
       {sha1("\x0a"), sha256("\x0b")},
       "",
       "#TRUSTED 0a\n#TRUST-RSA-SHA256 0b\n"},
      {"SHA-256 only", {sha256("\x0b")}, "<item>", "#TRUST-RSA-SHA256 0b\n<item>"},
      {"first of two SHA-1", {sha1("\x0a"), sha1("\x0b")}, "<item>\n", "#TRUSTED 0a\n<item>\n"},
      {"no signatures", {}, "<item>\n", "<item>\n"},
      {"nothing", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases write to the same name, so each one after the first also replaces the file of the
    // case before. The last case must leave it empty.
    Error err = WriteSignedFile(path("out"), c.content, c.signatures);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(get(path("out")), c.file);
  }
  EXPECT_EQ(names(dir_), std::set<std::string>{"out"});
}

TEST_F(SignedFileTest, WriteThenReadGivesContentAndWrittenSignatures) {
  // CR LF lines of an old file stay content below the new lines.
  put(path("audit"), "#TRUSTED 0a\r\n<item>\r\n");
  util::Result<check::SignedFile> read = ReadSignedFile(path("audit"));
  ASSERT_TRUE(read.ok());
  // Refers into read, which therefore has to outlive the write below.
  const check::Content& content = read->content;
  // 256 bytes become 512 hex digits on one line. 0x7f and 0x80 lie on the two sides of the signed
  // char limit, so a conversion that extends the sign would spoil the SHA-1 line.
  Signatures fresh{sha256(std::string(256, '\x7f')), sha1(std::string(256, '\x80'))};
  // An Error is true when something failed, so ASSERT_FALSE here means that the write succeeded.
  ASSERT_FALSE(WriteSignedFile(path("audit"), content.view(), fresh));

  std::string sha1Line = "#TRUSTED ";
  for (int i = 0; i < 256; ++i) sha1Line += "80";
  std::string sha256Line = "#TRUST-RSA-SHA256 ";
  for (int i = 0; i < 256; ++i) sha256Line += "7f";
  EXPECT_EQ(get(path("audit")), sha1Line + "\n" + sha256Line + "\n#TRUSTED 0a\r\n<item>\r\n");

  util::Result<check::SignedFile> back = ReadSignedFile(path("audit"));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(lines(back->signatures), (std::vector<std::string>{sha1Line, sha256Line}));
  EXPECT_EQ(back->content.view(), "#TRUSTED 0a\r\n<item>\r\n");
  // fresh lists SHA-256 first while the file gives SHA-1 first, so the match must not depend on
  // order.
  EXPECT_TRUE(back->signatures.MatchesUnpaired(fresh));
}

TEST_F(SignedFileTest, WriteReplacesExistingFileKeepingItsModes) {
  // 04755 adds the set-user-ID bit, which the system may clear when a file is written or changes
  // owner, so it is the mode most easily lost.
  for (mode_t mode : {0600, 0640, 0751, 04755}) {
    SCOPED_TRACE(mode);
    // The old content is longer than the new, so bytes left over from it would show in the
    // comparison below.
    put(path("audit"), "#TRUSTED 0a\nan older and much longer content\n");
    // From the second round on the file still has the mode of the round before, because put only
    // replaces the content; the mode has to be set each time.
    ASSERT_EQ(::chmod(path("audit").c_str(), mode), 0);
    ASSERT_FALSE(WriteSignedFile(path("audit"), "<item>\n", {sha1("\x0b")}));
    EXPECT_EQ(get(path("audit")), "#TRUSTED 0b\n<item>\n");
    // The mask 07777 drops the file type and keeps the set-ID and sticky bits along with the
    // permissions.
    EXPECT_EQ(lstatOf(path("audit")).st_mode & 07777, mode);
    EXPECT_EQ(names(dir_), std::set<std::string>{"audit"});
  }
}

// The mode is 0644 with the mask's bits taken away: 0644 & ~027 is 0640 and 0644 & ~077 is 0600.
// Mask 0 still gives 0644, so a new file is not made group-writable.
TEST_F(SignedFileTest, NewFileGets0644LessCreationMask) {
  for (auto [mask, want] :
       {std::pair<mode_t, mode_t>{022, 0644}, {027, 0640}, {0, 0644}, {077, 0600}}) {
    SCOPED_TRACE(mask);
    // The mask belongs to the whole process. It is put back before the first ASSERT, which would
    // leave the function and let the changed mask reach later tests.
    mode_t old = ::umask(mask);
    Error err = WriteSignedFile(path("new"), "<item>\n", {});
    ::umask(old);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(lstatOf(path("new")).st_mode & 07777, want);
    // The next round must create the file again; an existing one would keep its old mode.
    ASSERT_EQ(::unlink(path("new").c_str()), 0);
  }
}

// A new file takes the group of a directory with the set-group-ID bit, as a
// plain creation gives it.
TEST_F(SignedFileTest, NewFileTakesGroupOfSetGroupDirectory) {
  // Systems differ in whether this group is called "nogroup" or "nobody".
  const struct group* other = ::getgrnam("nogroup");
  if (other == nullptr) other = ::getgrnam("nobody");
  // With the process's own group the test would pass even if the directory's group were ignored.
  if (other == nullptr || other->gr_gid == ::getegid()) GTEST_SKIP() << "no other group here";
  ASSERT_EQ(::mkdir(path("shared").c_str(), 0755), 0);
  // An owner of -1 leaves the owner unchanged, so only the group is set.
  if (::chown(path("shared").c_str(), static_cast<uid_t>(-1), other->gr_gid) != 0) {
    GTEST_SKIP() << "may not give a directory another group here";
  }
  // The set-group-ID bit comes last, since a change of group can clear it and mkdir may ignore it
  // in its mode argument.
  ASSERT_EQ(::chmod(path("shared").c_str(), 02755), 0);
  Error err = WriteSignedFile(path("shared/new"), "<item>\n", {});
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(lstatOf(path("shared/new")).st_gid, other->gr_gid);
  EXPECT_EQ(names(path("shared")), std::set<std::string>{"new"});
}

// The message must name the target the caller asked for, not some other file used on the way, and
// a failed write must leave no new name behind.
TEST_F(SignedFileTest, WriteReportsOpenErrorsWithOutputPath) {
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);
  struct Case {
    std::string target;
    std::string message;
  } cases[] = {
      {path("missing/out"), "open " + path("missing/out") + ": no such file or directory"},
      {path("sub"), "open " + path("sub") + ": is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(WriteSignedFile(c.target, "<item>\n", {sha1("\x0a")}).message(), c.message);
  }
  EXPECT_EQ(names(dir_), std::set<std::string>{"sub"});
  EXPECT_TRUE(names(path("sub")).empty());
}

// With the identity of the file read, the write goes to that file alone:
// when the name leads elsewhere by then, nothing changes anywhere.
TEST_F(SignedFileTest, WriteGoesOnlyToTheFileRead) {
  const std::string original = "<item>original</item>\n";
  struct Case {
    const char* what;
    // Runs between the read and the write, to change what the name leads to at just that point.
    std::function<void(const std::string&)> swap;  // given the path of the file read
    bool written;
  } cases[] = {
      {"unchanged", [](const std::string&) {}, true},
      {"swapped for a link to another file",
       [&](const std::string& p) {
         // Renaming keeps the file that was read alive under another name, so its inode number
         // cannot be given to a newcomer.
         ASSERT_EQ(::rename(p.c_str(), (p + ".moved").c_str()), 0);
         ASSERT_EQ(::symlink(path("secret").c_str(), p.c_str()), 0);
       },
       false},
      {"swapped for a link to a file with two names",
       [&](const std::string& p) {
         // The second name raises the link count to 2. A file with several names is written in
         // place rather than replaced, so this case covers that way of writing too.
         ASSERT_EQ(::link(path("secret").c_str(), path("secret.2").c_str()), 0);
         ASSERT_EQ(::rename(p.c_str(), (p + ".moved").c_str()), 0);
         ASSERT_EQ(::symlink(path("secret").c_str(), p.c_str()), 0);
       },
       false},
      {"swapped for another file",
       [&](const std::string& p) {
         ASSERT_EQ(::rename(p.c_str(), (p + ".moved").c_str()), 0);
         // The newcomer holds the same bytes as the file read, so only the file's identity can
         // tell them apart, not its content.
         put(p, original);
       },
       false},
      {"removed", [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty directory. Plain unlink is enough because the cases make
    // files and links but no directories.
    for (const std::string& name : names(dir_)) ASSERT_EQ(::unlink(path(name).c_str()), 0);
    put(path("secret"), "secret\n");
    ASSERT_EQ(::chmod(path("secret").c_str(), 0600), 0);
    put(path("audit"), original);
    util::Result<check::SignedFile> read = ReadSignedFile(path("audit"));
    ASSERT_TRUE(read.ok());
    const check::Content& content = read->content;
    c.swap(path("audit"));
    // Each name with what it holds, or for a link where it leads.
    auto snapshot = [&] {
      std::map<std::string, std::string> all;
      for (const std::string& name : names(dir_)) {
        // A link is recorded by its target text, since reading through it would show the other
        // file's content and hide a changed link.
        all[name] = S_ISLNK(lstatOf(path(name)).st_mode)
                        ? "-> " + stdfs::read_symlink(path(name)).string()
                        : get(path(name));
      }
      return all;
    };
    // Taken after the swap, so the later comparison shows what the write did and not what the swap
    // did.
    const auto before = snapshot();

    fs::WriteOptions onlyThere;
    // Points into content, which must stay alive until the write has returned.
    onlyThere.mustBe = &content.source();
    Error err = WriteSignedFile(path("audit"), content.view(), {sha1("\x0a")}, onlyThere);
    if (c.written) {
      EXPECT_FALSE(err) << err.message();
      EXPECT_EQ(get(path("audit")), "#TRUSTED 0a\n" + original);
      EXPECT_EQ(names(dir_), (std::set<std::string>{"audit", "secret"}));
      continue;
    }
    // The removed file gives this message too: with an identity demanded, a missing name is
    // neither created anew nor reported as "no such file or directory".
    EXPECT_EQ(err.message(), "open " + path("audit") + ": file changed while being signed");
    EXPECT_EQ(snapshot(), before);
  }
}

// Runs body in a forked child and gives back the text it returned, so that a
// test may change limits or identity without touching this process.
std::string inChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string result = body();
    // Sent only after body has finished. The child then leaves through _exit, which skips the exit
    // handlers inherited from the test program, such as the one that removes the shared scratch
    // directory.
    ssize_t ignored = ::write(fds[1], result.data(), result.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buf[4096];
  // read returns 0 only when no write end is open any more, which is why the parent closes its own
  // before this loop.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) result.append(buf, n);
  ::close(fds[0]);
  // The child is waited for after the pipe is drained. The other way round, a child with more text
  // than the pipe holds would block in write while the parent waits for it.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal is reported as well, so a crash in body cannot pass for an empty
  // result.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return result;
}

TEST_F(SignedFileTest, WriteFailingHalfWayLeavesOriginal) {
  const std::string original = "#TRUSTED 0a\n<item>original</item>\n";
  put(path("audit"), original);
  ASSERT_EQ(::symlink("audit", path("link").c_str()), 0);
  // 1 << 20 is 1048576 bytes, sixteen times the 65536 bytes the child may write, so the write
  // fails after it has begun.
  std::string big(1 << 20, 'x');
  for (const char* name : {"audit", "link"}) {
    SCOPED_TRACE(name);
    // The limit is set in a child because an unprivileged process cannot raise a hard limit again.
    // SIGXFSZ is ignored there, since by default it would kill the child; with it ignored, write
    // fails with EFBIG and the error can be reported.
    std::string message = inChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlim_t max = 64 << 10;
      struct rlimit limit = {max, max};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
      return WriteSignedFile(path(name), big, {sha1("\x0b")}).message();
    });
    // For the link, the message carries the link's own name and not that of the file behind it.
    EXPECT_EQ(message, "write " + path(name) + ": file too large");
    EXPECT_EQ(get(path("audit")), original);
    EXPECT_EQ(names(dir_), (std::set<std::string>{"audit", "link"}));
  }
}

// Writing to a link changes the file it leads to and leaves the link in place, whether the link is
// relative, absolute or leads to a further link.
TEST_F(SignedFileTest, SymbolicLinksStayLinks) {
  ASSERT_EQ(::mkdir(path("data").c_str(), 0755), 0);
  put(path("data/real"), "old\n");
  ASSERT_EQ(::chmod(path("data/real").c_str(), 0640), 0);
  // A relative target is resolved from the directory that holds the link, so "data/real" is right
  // here whatever the working directory is.
  ASSERT_EQ(::symlink("data/real", path("relative").c_str()), 0);
  ASSERT_EQ(::symlink("relative", path("chain").c_str()), 0);
  ASSERT_EQ(::symlink(path("data/real").c_str(), path("absolute").c_str()), 0);
  // The directory data exists but data/new does not, so this link can be written through to create
  // a file.
  ASSERT_EQ(::symlink("data/new", path("dangling").c_str()), 0);

  for (const char* link : {"relative", "chain", "absolute"}) {
    SCOPED_TRACE(link);
    // The text differs for each link, so a write that did not arrive cannot hide behind the one
    // before.
    std::string content = std::string("via ") + link + "\n";
    ASSERT_FALSE(WriteSignedFile(path(link), content, {}));
    EXPECT_TRUE(S_ISLNK(lstatOf(path(link)).st_mode));
    EXPECT_EQ(get(path("data/real")), content);
    EXPECT_EQ(lstatOf(path("data/real")).st_mode & 07777, 0640u);
  }
  // A link to a file not there yet creates that file.
  ASSERT_FALSE(WriteSignedFile(path("dangling"), "new\n", {}));
  EXPECT_TRUE(S_ISLNK(lstatOf(path("dangling")).st_mode));
  EXPECT_EQ(get(path("data/new")), "new\n");

  EXPECT_EQ(stdfs::read_symlink(path("chain")), "relative");
  EXPECT_EQ(names(dir_),
            (std::set<std::string>{"absolute", "chain", "dangling", "data", "relative"}));
  // A temporary file would be likely to stand beside the real file and not beside the link, so
  // data is checked as well.
  EXPECT_EQ(names(path("data")), (std::set<std::string>{"new", "real"}));
}

// Links are followed wherever they stand in the name, and ".." goes up
// from where a link led.
TEST_F(SignedFileTest, NamesThroughDirectoryLinksAndDots) {
  ASSERT_EQ(::mkdir(path("data").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(path("data/sub").c_str(), 0755), 0);
  put(path("data/real"), "old\n");
  ASSERT_EQ(::symlink("data", path("dlink").c_str()), 0);
  ASSERT_EQ(::symlink("data/sub", path("sublink").c_str()), 0);
  // Resolved from data/sub, where the link stands, "../real" is data/real.
  ASSERT_EQ(::symlink("../real", path("data/sub/up").c_str()), 0);
  // For "sublink/../real", sublink leads to data/sub and ".." goes up to data, which gives
  // data/real. Cancelling "sublink/.." as text would give "real" in the top directory, where no
  // such file exists.
  for (const std::string name : {"dlink/real", "./data/./real", "data/../data/real",
                                 "sublink/../real", "sublink/up", "dlink//sub/../real"}) {
    SCOPED_TRACE(name);
    const std::string content = "via " + name + "\n";
    ASSERT_FALSE(WriteSignedFile(path(name), content, {}));
    EXPECT_EQ(get(path("data/real")), content);
  }
  // A slash at the end asks for the directory itself, so this fails although dlink is a link.
  EXPECT_EQ(WriteSignedFile(path("dlink/"), "x\n", {}).message(),
            "open " + path("dlink/") + ": is a directory");
  EXPECT_EQ(WriteSignedFile(path("data/real/x"), "x\n", {}).message(),
            "open " + path("data/real/x") + ": not a directory");
  EXPECT_EQ(names(dir_), (std::set<std::string>{"data", "dlink", "sublink"}));
  EXPECT_EQ(names(path("data")), (std::set<std::string>{"real", "sub"}));
  EXPECT_EQ(names(path("data/sub")), (std::set<std::string>{"up"}));
}

// Renaming a new file over one name would leave the other name with the old content, so the inode
// must stay the same and be written in place.
TEST_F(SignedFileTest, HardLinkedFileIsUpdatedUnderAllNames) {
  put(path("a"), "old\n");
  ASSERT_EQ(::link(path("a").c_str(), path("b").c_str()), 0);
  ino_t inode = lstatOf(path("a")).st_ino;
  ASSERT_FALSE(WriteSignedFile(path("a"), "<item>\n", {sha1("\x0a")}));
  EXPECT_EQ(get(path("b")), "#TRUSTED 0a\n<item>\n");
  EXPECT_EQ(lstatOf(path("b")).st_ino, inode);
  EXPECT_EQ(lstatOf(path("a")).st_ino, inode);
  EXPECT_EQ(names(dir_), (std::set<std::string>{"a", "b"}));
}

TEST_F(SignedFileTest, DevicesAreWrittenNotReplaced) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full here";
  // Every write to /dev/full fails with ENOSPC, which shows that the data went to the device.
  EXPECT_EQ(WriteSignedFile("/dev/full", "<item>\n", {sha1("\x0a")}).message(),
            "write /dev/full: no space left on device");
  // Run as root, a replacement by rename could turn the device into a plain file for the whole
  // system; the type check would show it.
  EXPECT_TRUE(S_ISCHR(lstatOf("/dev/full").st_mode));
  EXPECT_FALSE(WriteSignedFile("/dev/null", "<item>\n", {sha1("\x0a")}));
  EXPECT_TRUE(S_ISCHR(lstatOf("/dev/null").st_mode));
}

// Cases where a directory or file refuses an unprivileged user. Root may
// write anything, so these run as "nobody" in a child.
class UnprivilegedWriteTest : public SignedFileTest {
 protected:
  void SetUp() override {
    // The skips come before the base SetUp, so no directory has been made when a test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    struct passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody here";
    // getpwnam returns storage that a later call may overwrite, so the numbers are copied out at
    // once.
    uid_ = nobody->pw_uid;
    gid_ = nobody->pw_gid;
    SignedFileTest::SetUp();
    // nobody needs search permission on this directory to reach anything below it.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  }

  // groups are the supplementary groups nobody is given.
  std::string writeAsNobody(const std::string& target, const std::string& content,
                            std::vector<gid_t> groups = {}) {
    return inChild([&] {
      // The order matters: once setuid has given up root, the process may no longer change its
      // groups.
      if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid_) != 0 ||
          ::setuid(uid_) != 0) {
        return std::string("could not become nobody");
      }
      Error err = WriteSignedFile(target, content, {sha1("\x0a")});
      // Success gets a text of its own, so it cannot be confused with an empty result.
      return err ? err.message() : std::string("ok");
    });
  }

  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

TEST_F(UnprivilegedWriteTest, ReadOnlyFileIsNotReplaced) {
  // The directory would let nobody rename over the file; the file says no.
  ASSERT_EQ(::mkdir(path("open").c_str(), 0777), 0);
  // mkdir takes the creation mask off its mode, so 0777 may have become 0755; chmod sets it
  // exactly.
  ASSERT_EQ(::chmod(path("open").c_str(), 0777), 0);
  put(path("open/audit"), "old\n");
  ASSERT_EQ(::chmod(path("open/audit").c_str(), 0644), 0);
  EXPECT_EQ(writeAsNobody(path("open/audit"), "new\n"),
            "open " + path("open/audit") + ": permission denied");
  EXPECT_EQ(get(path("open/audit")), "old\n");
  EXPECT_EQ(names(path("open")), std::set<std::string>{"audit"});
}

TEST_F(UnprivilegedWriteTest, ClosedDirectoryRefusesNewFile) {
  ASSERT_EQ(::mkdir(path("closed").c_str(), 0755), 0);
  // The directory belongs to root with mode 0755, so nobody may enter it but not add a name.
  EXPECT_EQ(writeAsNobody(path("closed/audit"), "new\n"),
            "open " + path("closed/audit") + ": permission denied");
  EXPECT_TRUE(names(path("closed")).empty());
}

TEST_F(UnprivilegedWriteTest, WritableFileInClosedDirectoryIsWrittenInPlace) {
  for (mode_t dirMode : {0755, 01777}) {
    // 0755: no new file may be made there; 01777: the sticky bit forbids
    // renaming over a file of another user.
    SCOPED_TRACE(dirMode);
    // to_string prints decimal, so the names are "dir493" for 0755 and "dir1023" for 01777.
    std::string sub = path("dir" + std::to_string(dirMode));
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(sub.c_str(), dirMode), 0);
    // The old line is longer than the new content, so an in-place write that did not shorten the
    // file would leave its tail behind.
    put(sub + "/audit", "an old line that is longer\n");
    ASSERT_EQ(::chmod((sub + "/audit").c_str(), 0666), 0);
    ino_t inode = lstatOf(sub + "/audit").st_ino;

    EXPECT_EQ(writeAsNobody(sub + "/audit", "new\n"), "ok");
    EXPECT_EQ(get(sub + "/audit"), "#TRUSTED 0a\nnew\n");
    struct stat st = lstatOf(sub + "/audit");
    // The same inode shows that the file was written in place; owner and mode must be untouched as
    // well.
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(names(sub), std::set<std::string>{"audit"});
  }
}

TEST_F(UnprivilegedWriteTest, GroupOfSharedFileSurvives) {
  // A group-writable file of another user in a shared directory: a new file
  // would be nobody's, so the file is written in place and keeps its owner,
  // its group and so the group's access.
  const gid_t shared = 4242;
  ASSERT_EQ(::mkdir(path("shared").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(path("shared").c_str(), 0777), 0);
  put(path("shared/audit"), "old\n");
  ASSERT_EQ(::chown(path("shared/audit").c_str(), 0, shared), 0);
  ASSERT_EQ(::chmod(path("shared/audit").c_str(), 0664), 0);

  const ino_t inode = lstatOf(path("shared/audit")).st_ino;
  // Others may only read the file at mode 0664, so nobody can write it only through the
  // supplementary group passed here.
  EXPECT_EQ(writeAsNobody(path("shared/audit"), "new\n", {shared}), "ok");
  struct stat st = lstatOf(path("shared/audit"));
  EXPECT_EQ(st.st_ino, inode);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, shared);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(get(path("shared/audit")), "#TRUSTED 0a\nnew\n");
  EXPECT_EQ(names(path("shared")), std::set<std::string>{"audit"});
}

// No child is needed, as the test process is root itself. A file newly made by root would belong
// to root, so its owner and group have to be carried over from the old one.
TEST_F(UnprivilegedWriteTest, OwnerAndGroupSurviveWhenRootWrites) {
  put(path("audit"), "old\n");
  ASSERT_EQ(::chown(path("audit").c_str(), uid_, gid_), 0);
  ASSERT_EQ(::chmod(path("audit").c_str(), 0640), 0);
  ASSERT_FALSE(WriteSignedFile(path("audit"), "new\n", {}));
  struct stat st = lstatOf(path("audit"));
  EXPECT_EQ(st.st_uid, uid_);
  EXPECT_EQ(st.st_gid, gid_);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(get(path("audit")), "new\n");
}

}  // namespace
