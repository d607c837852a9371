// The digests of a tree: every kept regular file once, in byte order of
// its printed path, and nothing that is not a regular file.
#include "manifest/digest_tree.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/scratch.h"
#include "util/hex.h"
#include "util/printable.h"

namespace {

using testing_support::WriteFileText;

// SHA-256 of "abc" and of nothing.
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

fs::Patterns patterns(const std::vector<std::string>& include,
                      const std::vector<std::string>& exclude) {
  fs::Patterns p;
  for (const std::string& glob : include) p.Include(glob);
  for (const std::string& glob : exclude) p.Exclude(glob);
  return p;
}

class DigestTree : public testing_support::ScratchTest {
 protected:
  DigestTree() : ScratchTest("sealwright-tree") {}

  std::string at(const std::string& name) const { return path(name); }
  void mkdir(const std::string& name) { ASSERT_EQ(::mkdir(at(name).c_str(), 0755), 0); }

  // "path digest" per entry.
  std::vector<std::string> digests(const fs::Patterns& filter = {}) {
    util::Result<std::vector<manifest::Entry>> entries = manifest::DigestTree(dir_, filter);
    EXPECT_TRUE(entries.ok()) << entries.error().message();
    std::vector<std::string> lines;
    if (!entries.ok()) return lines;
    for (const manifest::Entry& e : *entries)
      lines.push_back(e.path + " " + util::HexEncode(e.sha256));
    return lines;
  }

  std::string failure(const fs::Patterns& filter = {}) {
    util::Result<std::vector<manifest::Entry>> entries = manifest::DigestTree(dir_, filter);
    return entries.ok() ? "" : entries.error().message();
  }
};

TEST_F(DigestTree, EveryRegularFileInPrintedByteOrder) {
  mkdir("unix");
  mkdir("unix/deep");
  mkdir("empty");
  WriteFileText(at("b.audit"), "abc");
  WriteFileText(at("B.audit"), "");
  WriteFileText(at("unix/deep/c"), "abc");
  WriteFileText(at("unix-x"), "");
  WriteFileText(at("caf\xe9"), "");
  // "unix-x" sorts before "unix/...": '-' is below '/'.
  EXPECT_EQ(digests(),
            (std::vector<std::string>{"B.audit " + kEmpty, "b.audit " + kAbc, "caf\\xe9 " + kEmpty,
                                      "unix-x " + kEmpty, "unix/deep/c " + kAbc}));
}

// The order is made directory by directory as the tree is walked, and must
// still be that of the whole printed paths: names whose escapes sort them
// otherwise than their bytes do, a directory beside names that extend its
// own on either side of "/", and a "#" escaped at the top only. The wanted
// order is the printed paths sorted whole.
TEST_F(DigestTree, OrderIsThatOfTheWholePrintedPaths) {
  const std::vector<std::string> dirs = {"d", "d/e", "c", "g\x01", "#dir", "caf\xe9"};
  const std::vector<std::string> files = {
      // "#" escaped at the top only ("\\x23top" after "$x")
      "#top", "$x", "#dir/#in",
      // A directory among names that extend its own on either side of "/"
      "d-", "d.x", "d0", "d/#n", "d/e/f", "d/e-", "d/e.f", "d/e0",
      // Controls, invalid UTF-8 and backslashes, whose escapes sort them
      // otherwise than their bytes do
      "c\x01", "c/y", "c/\x7f", "cafz", "caf\xe9/a", "caf\xe9z", "g\x01/h", "g\x01x", "g]", "g\t",
      "b\\c", "b]"};
  for (const std::string& d : dirs) mkdir(d);
  std::vector<std::string> want;
  for (const std::string& f : files) {
    WriteFileText(at(f), "");
    want.push_back(util::PrintablePath(f) + " " + kEmpty);
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(digests(), want);
}

// Files are read whole into a few slots taken in turn and hashed on the
// helper thread, the smallest at once and those larger than a slot may
// grow as they are read: sizes on either side of each bound, enough files
// that each slot is reused while the others' digests are made, and each
// file with bytes of its own, so that a digest that went into another
// file's entry shows.
TEST_F(DigestTree, EverySizeHashedWhole) {
  std::vector<size_t> sizes = {8191,          8192,    65536,  65537, 1 << 20,
                               (1 << 20) + 1, 3 << 20, 300000, 9000,  0};
  for (size_t i = 0; i < 20; ++i) sizes.push_back(20000 + 1000 * i);
  std::vector<std::string> want;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string content(sizes[i], static_cast<char>('a' + i));
    const std::string name = "f" + std::to_string(i);
    WriteFileText(at(name), content);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ASSERT_EQ(EVP_Digest(content.data(), content.size(), md, &size, EVP_sha256(), nullptr), 1);
    want.push_back(name + " " +
                   util::HexEncode(std::string_view(reinterpret_cast<char*>(md), size)));
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(digests(), want);

  // A FIFO among them fails the walk, most often while a digest is still
  // being made: what that digest is written into must outlast it (the
  // sanitizer build sees it otherwise).
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
  EXPECT_EQ(failure(), dir_ + "/fifo: FIFO, not a regular file");
}

TEST_F(DigestTree, KeepsWhatThePatternsKeep) {
  mkdir("docs");
  WriteFileText(at("a.audit"), "abc");
  WriteFileText(at("README.md"), "");
  WriteFileText(at("docs/x.md"), "");
  WriteFileText(at(".gitkeep"), "");
  EXPECT_EQ(digests(patterns({}, {"*.md", ".gitkeep"})),
            (std::vector<std::string>{"a.audit " + kAbc}));
  // Without FNM_PATHNAME a "*" crosses "/".
  EXPECT_EQ(digests(patterns({"*.md"}, {})),
            (std::vector<std::string>{"README.md " + kEmpty, "docs/x.md " + kEmpty}));
  EXPECT_EQ(digests(patterns({"*.md"}, {"docs/*"})),
            (std::vector<std::string>{"README.md " + kEmpty}));
}

TEST_F(DigestTree, RefusesWhatIsNoRegularFile) {
  mkdir("sub");
  WriteFileText(at("sub/a.audit"), "abc");
  WriteFileText(dir_ + "-outside", "secret");
  ASSERT_EQ(::symlink((dir_ + "-outside").c_str(), at("sub/link.audit").c_str()), 0);
  EXPECT_EQ(failure(), dir_ + "/sub/link.audit: symbolic link, not a regular file");
  // An excluded link is left out like any excluded file.
  EXPECT_EQ(digests(patterns({}, {"*link*"})), (std::vector<std::string>{"sub/a.audit " + kAbc}));
  ASSERT_EQ(::unlink(at("sub/link.audit").c_str()), 0);
  ::unlink((dir_ + "-outside").c_str());

  // A link to a directory is not walked into either.
  ASSERT_EQ(::symlink("sub", at("dirlink").c_str()), 0);
  EXPECT_EQ(failure(), dir_ + "/dirlink: symbolic link, not a regular file");
  ASSERT_EQ(::unlink(at("dirlink").c_str()), 0);

  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
  EXPECT_EQ(failure(), dir_ + "/fifo: FIFO, not a regular file");
  ASSERT_EQ(::unlink(at("fifo").c_str()), 0);

  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock = at("sock");
  if (sock.size() < sizeof addr.sun_path) {
    std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(failure(), dir_ + "/sock: socket, not a regular file");
    ::unlink(sock.c_str());
  }
  ::close(s);

  if (::geteuid() == 0) {
    ASSERT_EQ(::mknod(at("null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    EXPECT_EQ(failure(), dir_ + "/null: device, not a regular file");
    ::unlink(at("null").c_str());
  }
  EXPECT_EQ(digests(), (std::vector<std::string>{"sub/a.audit " + kAbc}));
}

TEST_F(DigestTree, RefusesALineBreakInAName) {
  WriteFileText(at("a\nb"), "");
  EXPECT_EQ(failure(), dir_ + "/a\nb: CR or LF in the name");
  ASSERT_EQ(::rename(at("a\nb").c_str(), at("a\rb").c_str()), 0);
  EXPECT_EQ(failure(), dir_ + "/a\rb: CR or LF in the name");
}

TEST_F(DigestTree, FollowsTheDirectoryGivenOnly) {
  WriteFileText(at("a"), "abc");
  std::string link = dir_ + "-link";
  ASSERT_EQ(::symlink(dir_.c_str(), link.c_str()), 0);
  util::Result<std::vector<manifest::Entry>> entries = manifest::DigestTree(link, {});
  ::unlink(link.c_str());
  ASSERT_TRUE(entries.ok()) << entries.error().message();
  EXPECT_EQ(entries->size(), 1u);
  EXPECT_EQ(failure().empty(), true);
  EXPECT_EQ(manifest::DigestTree(dir_ + "/none", {}).error().message(),
            "open " + dir_ + "/none: no such file or directory");
}

}  // namespace
