// Faults met by the real binary: full disks and size limits while writing,
// files that change between gathering and reading, permissions, a broken
// standard error, and inputs of unusual shape and size. Each run must do all
// the work it still can, lose nothing and end as the run always ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "secrets.h"
#include "support/files.h"
#include "support/sample_audit.h"
#include "support/scratch.h"
#include "support/summary.h"
#include "support/tool.h"

#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif

namespace reliability {
namespace {

using testing_support::Call;
using testing_support::CanRunAsNobody;
using testing_support::ErrorStream;
using testing_support::kNotStarted;
using testing_support::Launch;
using testing_support::ListTree;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::TracingAvailable;
using testing_support::Under;
using testing_support::WriteFileText;

const std::string& kAudit = testing_support::kSampleAudit;

// An audit of about size bytes.
std::string bigAudit(size_t size) {
  std::string text = kAudit;
  while (text.size() < size) text += "  info : \"" + std::string(100, 'x') + "\"\n";
  return text;
}

// The content below the signature lines that the tool writes.
std::string contentOf(const std::string& signedText) {
  size_t at = 0;
  for (int line = 0; line < 2; ++line) {
    if (signedText.compare(at, 9, "#TRUSTED ") != 0 &&
        signedText.compare(at, 18, "#TRUST-RSA-SHA256 ") != 0) {
      break;
    }
    at = signedText.find('\n', at) + 1;
  }
  return signedText.substr(at);
}

// The three input files of the write faults: b.audit is the one that fails.
const char* const kInputs[] = {"a.audit", "b.audit", "c.audit"};

enum class Fault { SizeLimit, SizeLimitSignalled, DiskFull, NoInodes, DeviceFull };
enum class Output { Replace, Directory, Beside };

struct WriteFault {
  Fault fault;
  Output output;
  const char* label;
};

// Where the signed copy of the input named name goes.
std::string outputOf(const WriteFault& c, const std::string& root, const std::string& name) {
  switch (c.output) {
    case Output::Replace:
      return Under(root, "in/" + name);
    case Output::Directory:
      return Under(root, "out/" + name);
    case Output::Beside:
      break;
  }
  return Under(root, "in/" + name) + ".signed";
}

// The line for an output that could not be written.
std::string writeError(const WriteFault& c, const std::string& out) {
  const std::string op = c.fault == Fault::NoInodes ? "open " : "write ";
  const bool limited = c.fault == Fault::SizeLimit || c.fault == Fault::SizeLimitSignalled;
  const std::string reason = limited ? "file too large" : "no space left on device";
  return "<ts> error writing file: " + out + ": " + op + out + ": " + reason + "\n";
}

class Faults : public testing_support::ScratchTest {
 protected:
  Faults() : ScratchTest("sealwright-faults") {}
  void SetUp() override {
    keys_ = CopyKeys();
    ScratchTest::SetUp();
  }
  void TearDown() override {
    for (const std::string& m : mounts_) unmount(m);
    ScratchTest::TearDown();
    RemoveTree(keys_);
  }

  void makeDirs(const std::string& rel) {
    if (rel.empty()) return;
    for (size_t slash = rel.find('/');; slash = rel.find('/', slash + 1)) {
      ::mkdir(path(rel.substr(0, slash)).c_str(), 0755);
      if (slash == std::string::npos) break;
    }
  }
  void setMode(const std::string& rel, mode_t mode) {
    ASSERT_EQ(::chmod(path(rel).c_str(), mode), 0) << rel;
  }

  // Signs with the encrypted key; no run may show a secret.
  Result sign(std::vector<std::string> args, Launch launch = {}) {
    std::vector<std::string> full = SigningKeyArgs(keys_);
    full.insert(full.end(), args.begin(), args.end());
    launch.dir = dir_;
    launch.args = full;
    Result r = RunTool(launch);
    EXPECT_EQ(FindLeaks(r, dir_), std::vector<std::string>{});
    return r;
  }
  Result check(std::vector<std::string> args, Launch launch = {}) {
    std::vector<std::string> full = CheckingKeyArgs(keys_);
    full.insert(full.end(), args.begin(), args.end());
    launch.dir = dir_;
    launch.args = full;
    return RunTool(launch);
  }
  void expectValid(const std::vector<std::string>& files) {
    if (files.empty()) return;
    Result r = check(files);
    EXPECT_EQ(r.status, 0);
    std::string want;
    for (const std::string& f : files)
      want += "<ts> Valid   - " + f.substr(f.rfind('/') + 1) + "\n";
    EXPECT_EQ(r.err, want + testing_support::CheckSummary(static_cast<int>(files.size()),
                                                          static_cast<int>(files.size()), 0, 0));
  }

  // Mounts a small tmpfs at rel, in a mount namespace of this test process
  // and the tools it starts. Returns why not, or "" when mounted.
  std::string mountSmall(const std::string& rel, const std::string& options) {
#if defined(__linux__)
    if (std::string why = privateMounts(); !why.empty()) return why;
    makeDirs(rel);
    if (::mount("tmpfs", path(rel).c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return std::string("mount tmpfs: ") + std::strerror(errno);
    }
    mounts_.push_back(path(rel));
    return "";
#else
    (void)rel, (void)options;
    return "mounting a small file system needs Linux";
#endif
  }
  // Mounts at rel a new ext2 file system of 1 MiB, which can set no space
  // aside for a write, from an image file on a loop device. Returns why
  // not, or "" when mounted.
  std::string mountExt2(const std::string& rel) {
#if defined(__linux__)
    if (std::string why = privateMounts(); !why.empty()) return why;
    if (::system("command -v mkfs.ext2 >/dev/null 2>&1") != 0) return "no mkfs.ext2 here";
    const std::string image = path(rel + ".img");
    makeDirs(rel);
    int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, 1 << 20) != 0) {
      std::string why = std::string("image: ") + std::strerror(errno);
      if (fd >= 0) ::close(fd);
      return why;
    }
    ::close(fd);
    if (::system(("mkfs.ext2 -q -F -m 0 '" + image + "' >/dev/null 2>&1").c_str()) != 0) {
      return "mkfs.ext2 failed";
    }
    if (::system(("mount -o loop '" + image + "' '" + path(rel) + "' >/dev/null 2>&1").c_str()) !=
        0) {
      return "no loop device could be mounted here";
    }
    ::unlink(image.c_str());
    mounts_.push_back(path(rel));
    return "";
#else
    (void)rel;
    return "mounting a loop device needs Linux";
#endif
  }
  // Leaves no free inode on the tmpfs at rel.
  std::string useUpInodes(const std::string& rel) {
#if defined(__linux__)
    struct statvfs fs;
    if (::statvfs(path(rel).c_str(), &fs) != 0) return std::strerror(errno);
    std::string options = "nr_inodes=" + std::to_string(fs.f_files - fs.f_ffree);
    if (::mount("tmpfs", path(rel).c_str(), "tmpfs", MS_REMOUNT, options.c_str()) != 0) {
      return std::string("remount: ") + std::strerror(errno);
    }
    return "";
#else
    (void)rel;
    return "needs Linux";
#endif
  }
  // Mounts made from here on are seen by this test process and the tools it
  // starts alone. Returns why not, or "" once so.
  static std::string privateMounts() {
#if defined(__linux__)
    if (::geteuid() != 0) return "mounting needs root";
    static bool unshared = false;
    if (!unshared) {
      if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
      if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("mount: ") + std::strerror(errno);
      }
      unshared = true;
    }
    return "";
#else
    return "needs Linux";
#endif
  }
  static void unmount(const std::string& where) {
#if defined(__linux__)
    ::umount2(where.c_str(), MNT_DETACH);
#else
    (void)where;
#endif
  }

  // Signs a.audit, b.audit (large) and c.audit under root, where the fault
  // hits the write of b.audit (or, without inodes, of all three): the run
  // goes on, nothing is lost, nothing is left behind.
  void expectOnlyBigFileFails(const WriteFault& c, const std::string& root);

  std::string keys_;
  std::vector<std::string> mounts_;
};

void Faults::expectOnlyBigFileFails(const WriteFault& c, const std::string& root) {
  const std::string big = bigAudit(c.fault == Fault::DiskFull ? 600 << 10 : 256 << 10);
  const std::map<std::string, std::string> originals = {
      {"a.audit", kAudit}, {"b.audit", big}, {"c.audit", kAudit + "<item>c</item>\n"}};
  const std::string in = Under(root, "in"), out = Under(root, "out");
  for (const auto& [name, text] : originals) put(Under(in, name), text);
  makeDirs(out);

  std::set<std::string> tree = {root, in, out};
  for (const auto& [name, text] : originals) tree.insert(Under(in, name));
  if (c.fault == Fault::DeviceFull) {
    ASSERT_EQ(::symlink("/dev/full", path(outputOf(c, root, "b.audit")).c_str()), 0);
    tree.insert(outputOf(c, root, "b.audit"));
  }
  if (c.fault == Fault::NoInodes) {
    ASSERT_EQ(useUpInodes(root), "");
  }

  std::vector<std::string> args;
  if (c.output == Output::Replace) args = {"-R"};
  if (c.output == Output::Directory) args = {"-o", out};
  for (const auto& [name, text] : originals) args.push_back(Under(in, name));
  Launch launch;
  if (c.fault == Fault::SizeLimit || c.fault == Fault::SizeLimitSignalled) {
    launch.fileSizeLimit = 64 << 10;
    launch.sizeSignalIgnored = c.fault == Fault::SizeLimit;
  }
  Result r = sign(args, launch);

  std::string want;
  std::vector<std::string> written;
  for (const auto& [name, text] : originals) {
    const std::string output = outputOf(c, root, name);
    if (name == "b.audit" || c.fault == Fault::NoInodes) {
      want += writeError(c, output);
    } else {
      want += "<ts> Signed file: " + output;
      want += "\n";
      written.push_back(output);
      tree.insert(output);
    }
  }
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, want + testing_support::SignSummary(3, static_cast<int>(written.size())));
  EXPECT_EQ(get(Under(in, "b.audit")), big) << "the original was damaged";
  std::set<std::string> found = {root};
  for (const std::string& rel : ListTree(path(root))) found.insert(Under(root, rel));
  EXPECT_EQ(found, tree) << "a file was left behind";
  for (const std::string& output : written) {
    std::string name = output.substr(output.rfind('/') + 1);
    if (c.output == Output::Beside) name.resize(name.size() - 7);
    EXPECT_EQ(contentOf(get(output)), originals.at(name)) << output;
  }
  expectValid(written);
}

TEST_F(Faults, FullDiskOrSizeLimitWhileWriting) {
  const WriteFault cases[] = {
      {Fault::SizeLimit, Output::Replace, "size limit, -R"},
      {Fault::SizeLimit, Output::Directory, "size limit, -o"},
      {Fault::SizeLimitSignalled, Output::Replace, "size limit, SIGXFSZ at its default, -R"},
      {Fault::SizeLimitSignalled, Output::Directory, "size limit, SIGXFSZ at its default, -o"},
      {Fault::DiskFull, Output::Replace, "full tmpfs, -R"},
      {Fault::DiskFull, Output::Directory, "full tmpfs, -o"},
      {Fault::NoInodes, Output::Replace, "tmpfs without free inodes, -R"},
      {Fault::NoInodes, Output::Directory, "tmpfs without free inodes, -o"},
      {Fault::DeviceFull, Output::Directory, "output is /dev/full, -o"},
      {Fault::DeviceFull, Output::Beside, "output is /dev/full, .signed"},
  };
  int tried = 0;
  for (const WriteFault& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string root = "case" + std::to_string(tried++);
    makeDirs(root);
    if (c.fault == Fault::DeviceFull && ::access("/dev/full", W_OK) != 0) {
      std::cout << "[ SKIPPED  ] " << c.label << ": no writable /dev/full here\n";
      continue;
    }
    if (c.fault == Fault::DiskFull || c.fault == Fault::NoInodes) {
      std::string why = mountSmall(root, "size=1m,mode=0755");
      if (!why.empty()) {
        std::cout << "[ SKIPPED  ] " << c.label << ": " << why << "\n";
        continue;
      }
    }
    expectOnlyBigFileFails(c, root);
  }
  std::cout << "write faults tried: " << tried << "\n";
}

// A file with a second name is written in place, so that both names keep
// sharing it; a write that cannot complete must still leave it whole, also
// where no space can be set aside beforehand (ext2).
TEST_F(Faults, HardLinkedFileSurvivesAFailedWrite) {
  // A whole number of pages, so that the signature lines need one more.
  const std::string big = bigAudit(256 << 10).substr(0, 256 << 10);
  enum class Disk { Limited, FullTmpfs, FullExt2 };
  const std::pair<Disk, const char*> disks[] = {{Disk::Limited, "size limit"},
                                                {Disk::FullTmpfs, "full tmpfs"},
                                                {Disk::FullExt2, "full ext2"}};
  for (const auto& [disk, label] : disks) {
    SCOPED_TRACE(label);
    const std::string root = "disk" + std::to_string(static_cast<int>(disk));
    makeDirs(root);
    if (disk != Disk::Limited) {
      std::string why =
          disk == Disk::FullTmpfs ? mountSmall(root, "size=1m,mode=0755") : mountExt2(root);
      if (!why.empty()) {
        std::cout << "[ SKIPPED  ] " << label << ": " << why << "\n";
        continue;
      }
    }
    put(Under(root, "b.audit"), big);
    ASSERT_EQ(::link(path(Under(root, "b.audit")).c_str(), path(Under(root, "b.link")).c_str()), 0);
    if (disk != Disk::Limited) {
      // Whatever space is left goes to a filler, a block at a time.
      int fd = ::open(path(Under(root, "filler")).c_str(), O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(fd, 0);
      const std::string block(1024, 'f');
      while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
      }
      ::close(fd);
    }
    Launch launch;
    if (disk == Disk::Limited) launch.fileSizeLimit = 64 << 10;
    Result r = sign({"-R", Under(root, "b.audit")}, launch);
    const std::string out = Under(root, "b.audit");
    EXPECT_EQ(r.status, 0);
    const WriteFault fault = {disk == Disk::Limited ? Fault::SizeLimit : Fault::DiskFull,
                              Output::Replace, ""};
    EXPECT_EQ(r.err, writeError(fault, out) + testing_support::SignSummary(1, 0));
    EXPECT_EQ(get(Under(root, "b.audit")), big) << "the original was damaged";
    EXPECT_EQ(get(Under(root, "b.link")), big) << "the other name lost the original";
  }
}

// A signed file exactly as large as the file size limit is written; one
// byte more than the limit allows fails and keeps the original, whether
// the file is replaced or, with a second name, written in place.
TEST_F(Faults, SignedFileAtTheSizeLimit) {
  const std::string text = bigAudit(8 << 10);
  put("probe/b.audit", text);
  ASSERT_EQ(sign({"-R", "probe/b.audit"}).status, 0);
  const std::string signedText = get("probe/b.audit");
  struct Case {
    const char* label;
    bool twoNames;
    size_t limit;
    bool written;
  };
  const Case cases[] = {
      {"replaced, limit the signed size", false, signedText.size(), true},
      {"replaced, one byte less", false, signedText.size() - 1, false},
      {"in place, limit the signed size", true, signedText.size(), true},
      {"in place, one byte less", true, signedText.size() - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemoveTree(path("in"));
    put("in/b.audit", text);
    if (c.twoNames) {
      ASSERT_EQ(::link(path("in/b.audit").c_str(), path("in/b.link").c_str()), 0);
    }
    Launch launch;
    launch.fileSizeLimit = c.limit;
    Result r = sign({"-R", "in/b.audit"}, launch);
    EXPECT_EQ(r.err, c.written
                         ? "<ts> Signed file: in/b.audit\n" + testing_support::SignSummary(1, 1)
                         : writeError({Fault::SizeLimit, Output::Replace, ""}, "in/b.audit") +
                               testing_support::SignSummary(1, 0));
    EXPECT_EQ(get("in/b.audit"), c.written ? signedText : text);
    std::vector<std::string> names = {"b.audit"};
    if (c.twoNames) {
      EXPECT_EQ(get("in/b.link"), get("in/b.audit"));
      names.push_back("b.link");
    }
    EXPECT_EQ(ListTree(path("in")), names) << "a file was left behind";
  }
}

// A file mounted over the output cannot be renamed over (EBUSY): the tool
// writes it in place instead, and the new file it had named for the rename
// does not stay behind.
TEST_F(Faults, FileMountedOverTheOutput) {
#if defined(__linux__)
  if (std::string why = privateMounts(); !why.empty()) GTEST_SKIP() << why;
  put("in/b.audit", kAudit);
  put("elsewhere/b.audit", kAudit);
  ASSERT_EQ(::mount(path("elsewhere/b.audit").c_str(), path("in/b.audit").c_str(), nullptr, MS_BIND,
                    nullptr),
            0)
      << std::strerror(errno);
  mounts_.push_back(path("in/b.audit"));
  Result r = sign({"-R", "in/b.audit"});
  EXPECT_EQ(r.err, "<ts> Signed file: in/b.audit\n" + testing_support::SignSummary(1, 1));
  EXPECT_EQ(ListTree(path("in")), std::vector<std::string>{"b.audit"}) << "a file was left behind";
  EXPECT_EQ(contentOf(get("in/b.audit")), kAudit);
  unmount(path("in/b.audit"));
  mounts_.pop_back();
  EXPECT_EQ(contentOf(get("elsewhere/b.audit")), kAudit) << "not written in place";
  EXPECT_EQ(ListTree(path("in")), std::vector<std::string>{"b.audit"});
#else
  GTEST_SKIP() << "mounting a file over another needs Linux";
#endif
}

#define SKIP_UNLESS_TRACING() \
  if (!TracingAvailable()) GTEST_SKIP() << "the tool cannot be stopped at its calls here"

// b.audit is gathered as a readable regular file, then changed while the
// tool is stopped right before it opens the file to read it.
TEST_F(Faults, FileGoneOrLockedBetweenGatheringAndReading) {
  SKIP_UNLESS_TRACING();
  struct Change {
    const char* label;
    bool asNobody;
    std::function<void(const std::string&)> apply;  // given the file's full path
    std::string reason;                             // of the failed read
  };
  const Change changes[] = {
      {"removed", false, [](const std::string& p) { ::unlink(p.c_str()); },
       "open in/b.audit: no such file or directory"},
      {"made unreadable", true, [](const std::string& p) { ::chmod(p.c_str(), 0); },
       "open in/b.audit: permission denied"},
      {"replaced by a directory", false,
       [](const std::string& p) {
         ::unlink(p.c_str());
         ::mkdir(p.c_str(), 0755);
       },
       "read in/b.audit: is a directory"},
      {"replaced by a dangling link", false,
       [](const std::string& p) {
         ::unlink(p.c_str());
         (void)!::symlink("gone", p.c_str());
       },
       "open in/b.audit: no such file or directory"},
      // Neither may hold up the batch: a FIFO would block the open until
      // someone writes to it, a device may never end.
      {"replaced by a FIFO", false,
       [](const std::string& p) {
         ::unlink(p.c_str());
         ::mkfifo(p.c_str(), 0644);
       },
       "open in/b.audit: not a regular file"},
      {"replaced by a link to an endless device", false,
       [](const std::string& p) {
         ::unlink(p.c_str());
         (void)!::symlink("/dev/zero", p.c_str());
       },
       "open in/b.audit: not a regular file"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    if (change.asNobody && !CanRunAsNobody()) {
      std::cout << "[ SKIPPED  ] " << change.label << ": needs root and the user nobody\n";
      continue;
    }
    RemoveTree(path("in"));
    // Open to all, so that nobody too may sign them in place.
    for (const char* name : kInputs) {
      put(std::string("in/") + name, kAudit);
      setMode(std::string("in/") + name, 0666);
    }
    setMode("in", 0777);
    Launch launch;
    launch.asNobody = change.asNobody;
    int changed = 0;
    launch.onCall = [&](const Call& call) {
      if (call.kind != Call::OpenForReading || call.path != "in/b.audit") return;
      ++changed;
      change.apply(path(call.path));
    };
    Result r = sign({"-R", "in"}, launch);
    if (r.status == kNotStarted) GTEST_SKIP() << "the tool cannot be started as nobody here";
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "<ts> Signed file: in/a.audit\n<ts> ERROR: Reading file: b.audit: " + change.reason +
                  "\n<ts> Signed file: in/c.audit\n" + testing_support::SignSummary(3, 2));
    expectValid({"in/a.audit", "in/c.audit"});
  }
}

TEST_F(Faults, EntryGoneAfterItsDirectoryWasListed) {
  SKIP_UNLESS_TRACING();
  put("d/a.audit", kAudit);
  put("d/x.audit", kAudit);
  Launch launch;
  launch.onCall = [&](const Call& call) {
    if (call.kind == Call::Stat && call.path == "d/x.audit") ::unlink(path(call.path).c_str());
  };
  Result r = sign({"d"}, launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<ts> Unabled to find files: stat d/x.audit: no such file or directory\n");
  EXPECT_EQ(ListTree(dir_), (std::vector<std::string>{"d", "d/a.audit"}));
}

// The file grows or shrinks after the tool learnt its size and before it
// reads: what is signed is what was read, whole.
TEST_F(Faults, FileChangingSizeWhileRead) {
  SKIP_UNLESS_TRACING();
  const std::string grown = "<item>grown</item>\n" + std::string(300000, 'g') + "\n";
  struct Change {
    const char* label;
    std::function<void(const std::string&)> apply;
    std::string after;  // the file's content once changed
  };
  const Change changes[] = {
      {"grows", [&](const std::string& p) { WriteFileText(p, kAudit + grown); }, kAudit + grown},
      {"shrinks", [](const std::string& p) { (void)!::truncate(p.c_str(), 35); },
       kAudit.substr(0, 35)},
      {"becomes empty", [](const std::string& p) { (void)!::truncate(p.c_str(), 0); }, ""},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    put("b.audit", kAudit);
    Launch launch;
    launch.onCall = [&](const Call& call) {
      if (call.kind == Call::FirstRead && call.path == "b.audit") change.apply(path(call.path));
    };
    Result r = sign({"-R", "b.audit"}, launch);
    EXPECT_EQ(r.status, 0);
    if (change.after.empty()) {
      EXPECT_EQ(r.err, "<ts> ERROR: File does not appear to be an .audit file - b.audit\n" +
                           testing_support::SignSummary(1, 0));
      EXPECT_EQ(get("b.audit"), "");
      continue;
    }
    EXPECT_EQ(r.err, "<ts> Signed file: b.audit\n" + testing_support::SignSummary(1, 1));
    EXPECT_EQ(contentOf(get("b.audit")), change.after);
    expectValid({"b.audit"});
  }
}

#define SKIP_UNLESS_NOBODY()                                                     \
  if (!CanRunAsNobody()) {                                                       \
    GTEST_SKIP() << "permissions bind only an unprivileged user: needs root to " \
                    "become nobody";                                             \
  }

// Gathering stops at a directory it may not list, before anything is read.
TEST_F(Faults, DirectoryThatMayNotBeListed) {
  SKIP_UNLESS_NOBODY();
  put("closed/a.audit", kAudit);
  put("top/locked/a.audit", kAudit);
  put("top/ok.audit", kAudit);
  put("blind/b.audit", kAudit);
  setMode("closed", 0311);  // may be searched, not listed
  setMode("top/locked", 0311);
  setMode("blind", 0644);  // may be listed, not searched
  const std::vector<std::string> before = ListTree(dir_);
  const std::pair<const char*, std::string> cases[] = {
      {"closed", "open closed: permission denied"},
      {"top", "open top/locked: permission denied"},
      {"blind", "stat blind/b.audit: permission denied"},
  };
  for (const auto& [arg, reason] : cases) {
    SCOPED_TRACE(arg);
    Launch launch;
    launch.asNobody = true;
    Result r = sign({"-R", arg}, launch);
    if (r.status == kNotStarted) GTEST_SKIP() << "the tool cannot be started as nobody here";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "<ts> Unabled to find files: " + reason + "\n");
    EXPECT_EQ(ListTree(dir_), before);
  }
}

TEST_F(Faults, OutputThatMayNotBeWritten) {
  SKIP_UNLESS_NOBODY();
  put("in/a.audit", kAudit);
  put("in/c.audit", kAudit);
  put("ro-in/a.audit", kAudit);
  put("rw/a.audit", kAudit);
  makeDirs("ro");
  setMode("ro", 0555);
  setMode("ro-in", 0555);
  setMode("rw", 0777);  // the directory would allow a rename; the file does not
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"-o", "ro", "in/a.audit", "in/c.audit"},
       0,
       "<ts> error writing file: ro/a.audit: open ro/a.audit: permission denied\n"
       "<ts> error writing file: ro/c.audit: open ro/c.audit: permission denied\n" +
           testing_support::SignSummary(2, 0)},
      {{"-o", "ro/new", "in/a.audit"},
       1,
       "<ts> Invalid output directory: error creating dir: mkdir ro/new: permission denied\n"},
      {{"ro-in/a.audit", "in/c.audit"},
       0,
       "<ts> error writing file: ro-in/a.audit.signed: open ro-in/a.audit.signed: permission "
       "denied\n<ts> error writing file: in/c.audit.signed: open in/c.audit.signed: permission "
       "denied\n" +
           testing_support::SignSummary(2, 0)},
      {{"-R", "rw/a.audit"},
       0,
       "<ts> error writing file: rw/a.audit: open rw/a.audit: permission denied\n" +
           testing_support::SignSummary(1, 0)},
  };
  const std::vector<std::string> before = ListTree(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    Launch launch;
    launch.asNobody = true;
    Result r = sign(c.args, launch);
    if (r.status == kNotStarted) GTEST_SKIP() << "the tool cannot be started as nobody here";
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ListTree(dir_), before);
    EXPECT_EQ(get("rw/a.audit"), kAudit);
  }
}

// A log line that cannot be written is ignored: the run does all its work.
TEST_F(Faults, BrokenStandardError) {
  const std::pair<ErrorStream, const char*> streams[] = {
      {ErrorStream::Closed, "closed"},
      {ErrorStream::AllClosed, "all standard descriptors closed"},
      {ErrorStream::ReaderGone, "pipe without reader"},
      {ErrorStream::Full, "/dev/full"},
  };
  for (const auto& [stream, label] : streams) {
    SCOPED_TRACE(label);
    if (stream == ErrorStream::Full && ::access("/dev/full", W_OK) != 0) {
      std::cout << "[ SKIPPED  ] " << label << ": no writable /dev/full here\n";
      continue;
    }
    RemoveTree(path("in"));
    for (const char* name : kInputs) put(std::string("in/") + name, kAudit);
    Launch launch;
    launch.err = stream;
    Result r = sign({"-R", "in"}, launch);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.signal, 0);
    for (const char* name : kInputs) {
      const std::string text = get(std::string("in/") + name);
      EXPECT_EQ(contentOf(text), kAudit) << name;
      EXPECT_EQ(text.find("Signed file"), std::string::npos) << "a log line went into " << name;
    }
    expectValid({"in/a.audit", "in/b.audit", "in/c.audit"});
    Result checked = check({"in"}, launch);
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.signal, 0);
  }
}

// Contents with zero bytes and no line feed are bytes like any other.
TEST_F(Faults, ZeroBytesWithoutLineFeed) {
  const std::string zeros(1 << 20, '\0');
  const std::pair<std::string, bool> contents[] = {
      {"<item>" + zeros, true},
      {zeros + "<item>", false},
      {zeros, false},
      {"#TRUSTED 0a" + zeros + "<item>", false},
  };
  int n = 0;
  for (const auto& [content, audit] : contents) {
    SCOPED_TRACE(n);
    const std::string name = "z" + std::to_string(n++) + ".audit";
    put(name, content);
    Result r = sign({name});
    EXPECT_EQ(r.status, 0);
    if (!audit) {
      const std::string refused =
          "<ts> ERROR: File does not appear to be an .audit file - " + name + "\n";
      EXPECT_EQ(r.err, refused + testing_support::SignSummary(1, 0));
      EXPECT_EQ(check({name}).err, refused + testing_support::CheckSummary(1, 0, 0, 0));
      continue;
    }
    EXPECT_EQ(r.err,
              "<ts> Signed file: " + name + ".signed\n" + testing_support::SignSummary(1, 1));
    EXPECT_EQ(contentOf(get(name + ".signed")), content);
    expectValid({name + ".signed"});
  }
}

TEST_F(Faults, HundredMegabyteLine) {
  const size_t kLine = 100 << 20;
  struct Case {
    const char* label;
    std::string content;
    bool signable;
  };
  std::string blanks(kLine, ' ');
  for (size_t i = 0; i < kLine; i += 7) blanks[i] = '\t';
  const Case cases[] = {
      {"one content line", "<item>" + std::string(kLine, 'x'), true},
      {"white space before the tag", blanks + "<custom_item>\n", true},
      {"white space before a plugin call", "<item>\n" + blanks + "script_id (1);\n", false},
      {"a signature line", "#TRUST-RSA-SHA256 " + std::string(kLine, 'a') + "\n" + kAudit, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = "long" + std::to_string(n++) + ".audit";
    put(name, c.content);
    if (!c.signable) {
      Result r = sign({"-R", name});
      EXPECT_EQ(r.err, "<ts> ERROR: File does not appear to be an .audit file - " + name + "\n" +
                           testing_support::SignSummary(1, 0));
      EXPECT_EQ(get(name), c.content);
      continue;
    }
    const bool hasSignature = c.content[0] == '#';
    if (hasSignature) {
      Result r = check({name});
      EXPECT_EQ(r.err.rfind("<ts> INVALID - " + name + " - sha256(1): ", 0), 0u) << r.err;
    }
    Result r = sign({"-R", name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "<ts> Signed file: " + name + "\n" + testing_support::SignSummary(1, 1));
    EXPECT_EQ(contentOf(get(name)), hasSignature ? kAudit : c.content);
    expectValid({name});
    ::unlink(path(name).c_str());
  }
}

// Past 2 GiB, where a 32-bit size or offset would overflow. The input is
// sparse; the signed copy is written in full and removed at once.
TEST_F(Faults, TwoGigabyteFile) {
  const off_t kSize = (off_t{1} << 31) + 4096 + 5;
  struct statvfs fs;
  ASSERT_EQ(::statvfs(dir_.c_str(), &fs), 0);
  if (static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize <
      3 * static_cast<unsigned long long>(kSize)) {
    GTEST_SKIP() << "needs about 6 GiB free in " << dir_;
  }
  const std::string head = "<item>\n", tail = "end\n";
  int fd = ::open(path("big.audit").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), kSize - static_cast<off_t>(tail.size())),
            static_cast<ssize_t>(tail.size()));
  ASSERT_EQ(::close(fd), 0);

  Result r = sign({"-o", "out", "big.audit"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "<ts> Signed file: out/big.audit\n" + testing_support::SignSummary(1, 1));
  struct stat st;
  ASSERT_EQ(::stat(path("out/big.audit").c_str(), &st), 0);
  // The signature lines of a 2048-bit key: tag, blank, 512 digits, LF.
  const off_t lines = (9 + 512 + 1) + (18 + 512 + 1);
  EXPECT_EQ(st.st_size, kSize + lines);
  fd = ::open(path("out/big.audit").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string start(lines + head.size() + 64, '\0'), end(tail.size() + 64, '\0');
  ASSERT_EQ(::pread(fd, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
  ASSERT_EQ(::pread(fd, end.data(), end.size(), st.st_size - static_cast<off_t>(end.size())),
            static_cast<ssize_t>(end.size()));
  ::close(fd);
  EXPECT_EQ(start.substr(lines), head + std::string(64, '\0'));
  EXPECT_EQ(end, std::string(64, '\0') + tail);
  expectValid({"out/big.audit"});
  ::unlink(path("out/big.audit").c_str());
  ::unlink(path("big.audit").c_str());
}

}  // namespace
}  // namespace reliability
