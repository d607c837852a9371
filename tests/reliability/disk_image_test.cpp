// A full disk on a file system that sets no space aside for a write, made
// from an image as the system allows: on macOS a 2 MiB HFS+ disk image,
// made and attached with hdiutil as any user may; on Linux, as root, a
// 2 MiB ext2 file system of 1 KiB blocks on a loop device, mounted in a
// mount namespace of this test, and 32 MiB of btrfs (with btrfs-progs),
// which writes every changed block anew. The other Linux fault tests mount
// a small tmpfs, which sets space aside (fallocate) and so fails a write
// before it begins; here writes fail midway. A signed write that does not
// fit must fail with the disk's reason, keep the original whole and leave
// nothing behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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

using testing_support::Launch;
using testing_support::ListTree;
using testing_support::ReadFileText;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::Under;
using testing_support::WriteFileText;

#if defined(__APPLE__)
const char kHdiutil[] = "/usr/bin/hdiutil";
#endif

// Runs the program argv[0] with standard output discarded; its exit status,
// or -1 when it did not run to its end.
int runQuietly(const std::vector<std::string>& argv) {
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  args.reserve(copy.size() + 1);
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) ::dup2(devNull, 1), ::dup2(devNull, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Why disk images cannot be made and attached here, or "" when they can.
std::string whyNoDiskImages() {
#if defined(__APPLE__)
  if (::access(kHdiutil, X_OK) != 0) return std::string("no ") + kHdiutil + " here";
  return "";
#elif defined(__linux__)
  if (::geteuid() != 0) return "mounting an image needs root";
  if (runQuietly({"mkfs.ext2", "-V"}) != 0) return "no mkfs.ext2 here (e2fsprogs)";
  // Mounts made from here on are seen by this test and the tools it starts
  // alone.
  static const std::string unshared = [] {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("mount: ") + std::strerror(errno);
    }
    return std::string();
  }();
  return unshared;
#else
  return "no way to make a disk image is known here";
#endif
}

// Makes an image at image and mounts it at volume, with the file system
// fs on Linux (2 MiB of ext2, or 32 MiB of btrfs, its least with data and
// metadata mixed); gives why not, or "".
std::string attach(const std::string& image, const std::string& volume, const std::string& fs) {
#if defined(__APPLE__)
  if (runQuietly({kHdiutil, "create", "-quiet", "-size", "2m", "-fs", "HFS+", "-volname",
                  "sealwright-full", image}) != 0) {
    return "hdiutil create failed";
  }
  if (runQuietly({kHdiutil, "attach", "-quiet", "-nobrowse", "-noautoopen", "-mountpoint", volume,
                  image}) != 0) {
    return "hdiutil attach failed";
  }
  return "";
#else
  const bool btrfs = fs == "btrfs";
  if (btrfs && runQuietly({"mkfs.btrfs", "--version"}) != 0) return "no mkfs.btrfs here";
  const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::ftruncate(fd, btrfs ? 32 << 20 : 2 << 20) != 0) {
    if (fd >= 0) ::close(fd);
    return std::string("image: ") + std::strerror(errno);
  }
  ::close(fd);
  const std::vector<std::string> format =
      btrfs ? std::vector<std::string>{"mkfs.btrfs", "-q", "-f", "--mixed", image}
            : std::vector<std::string>{"mkfs.ext2", "-q", "-F", "-b", "1024", "-m", "0", image};
  if (runQuietly(format) != 0) return format[0] + " failed";
  if (runQuietly({"mount", "-o", "loop", image, volume}) != 0) {
    return "no loop device could be mounted here";
  }
  return "";
#endif
}

void detach(const std::string& volume) {
#if defined(__APPLE__)
  if (runQuietly({kHdiutil, "detach", "-quiet", volume}) != 0) {
    runQuietly({kHdiutil, "detach", "-quiet", "-force", volume});
  }
#else
  ::umount2(volume.c_str(), MNT_DETACH);
#endif
}

const std::string& kAudit = testing_support::kSampleAudit;

class DiskImageFull : public testing_support::ScratchTest {
 protected:
  DiskImageFull() : ScratchTest("sealwright-image") {}
  void SetUp() override {
    const std::string why = whyNoDiskImages();
    if (!why.empty()) GTEST_SKIP() << why;
    keys_ = CopyKeys();
    ScratchTest::SetUp();
    volume_ = Under(dir_, "volume");
    ASSERT_EQ(::mkdir(volume_.c_str(), 0755), 0);
    const std::string failed = attach(Under(dir_, "full.img"), volume_, fileSystem());
    if (failed.rfind("no ", 0) == 0) GTEST_SKIP() << failed;
    ASSERT_EQ(failed, "");
    attached_ = true;
  }
  // The file system of the image, on Linux.
  virtual std::string fileSystem() const { return "ext2"; }

  void TearDown() override {
    if (attached_) detach(volume_);
    ScratchTest::TearDown();
    if (!keys_.empty()) RemoveTree(keys_);
  }

  // Takes whatever space is left on the volume, a page at a time.
  void fill() {
    const int fd = ::open(Under(volume_, "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string page(4096, 'f');
    while (::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) {
    }
    ::close(fd);
  }
  unsigned long long freeBytes() const {
    struct statvfs fs;
    if (::statvfs(volume_.c_str(), &fs) != 0) return 0;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  }
  // Leaves exactly bytes free on the full volume: the filler gives back a
  // block at a time, and a second one takes back what was given too much
  // (the filler's own index blocks). Gives whether that worked.
  bool leaveFree(unsigned long long bytes) {
    const std::string filler = Under(volume_, "filler");
    struct stat st;
    if (::stat(filler.c_str(), &st) != 0) return false;
    for (off_t size = st.st_size; freeBytes() < bytes && size > 0;) {
      size = size > 1024 ? size - 1024 : 0;
      if (::truncate(filler.c_str(), size) != 0) return false;
    }
    const int fd = ::open(Under(volume_, "filler2").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(1024, 'f');
    while (fd >= 0 && freeBytes() > bytes &&
           ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
      ::fsync(fd);
    }
    if (fd >= 0) ::close(fd);
    return freeBytes() == bytes;
  }

  Result sign(const std::vector<std::string>& args) {
    Launch launch = launchHere(SigningKeyArgs(keys_));
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    return RunTool(launch);
  }

  std::string keys_, volume_;
  bool attached_ = false;
};

TEST_F(DiskImageFull, SignedWriteFailsAndKeepsTheOriginal) {
  const std::string in = Under(volume_, "in"), out = Under(volume_, "out");
  ASSERT_EQ(::mkdir(in.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  std::string big = kAudit;
  while (big.size() < (256 << 10)) big += "  info : \"" + std::string(100, 'x') + "\"\n";
  WriteFileText(Under(in, "b.audit"), big);
  fill();
  ASSERT_LT(freeBytes(), big.size()) << "the volume did not fill up";

  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string output;
  };
  const Case cases[] = {
      {"-R", {"-R", "volume/in/b.audit"}, "volume/in/b.audit"},
      {"-o", {"-o", "volume/out", "volume/in/b.audit"}, "volume/out/b.audit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Result r = sign(c.args);
    EXPECT_EQ(r.status, 0);
    // Whether the new file's entry still fits on the full volume decides
    // which call fails.
    auto failedAt = [&](const char* call) {
      std::string text = "<ts> error writing file: " + c.output + ": ";
      text.append(call).append(" ").append(c.output).append(": no space left on device\n");
      return text.append(testing_support::SignSummary(1, 0));
    };
    EXPECT_TRUE(r.err == failedAt("write") || r.err == failedAt("open")) << r.err;
    EXPECT_EQ(ReadFileText(Under(in, "b.audit")), big) << "the original was damaged";
    EXPECT_EQ(ListTree(in), std::vector<std::string>{"b.audit"}) << "a file was left behind";
    EXPECT_EQ(ListTree(out), std::vector<std::string>{}) << "a file was left behind";
    // Only where the tool writes: the volume's root holds the system's own.
    EXPECT_EQ(FindLeaks(r, in), std::vector<std::string>{});
  }
}

// A file with a second name is written in place, over a copy of its old
// content. Here the disk holds the copy but not the signed file's growth,
// and the file's last block is partly used: the write beyond the old size
// fills that block, then fails for want of the next one, and the file must
// be cut back to its old size, every old byte as it was.
TEST_F(DiskImageFull, HardLinkedFileCutBackAfterAFailedExtension) {
  const std::string in = Under(volume_, "in");
  ASSERT_EQ(::mkdir(in.c_str(), 0755), 0);
  std::string text = kAudit;
  // 500 bytes short of a whole number of pages, so that the first write
  // beyond the old size fills the last block, in the last page, and the
  // next page needs a block there is no room for: that write is cut short.
  while (text.size() < (24 << 10)) text += "  info : \"" + std::string(100, 'x') + "\"\n";
  text.resize((24 << 10) - 500);
  text.back() = '\n';
  WriteFileText(Under(in, "b.audit"), text);
  ASSERT_EQ(::link(Under(in, "b.audit").c_str(), Under(in, "b.link").c_str()), 0);
  struct stat st;
  ASSERT_EQ(::stat(Under(in, "b.audit").c_str(), &st), 0);
  fill();
  // Room for the copy, blocks and index alike, and nothing more.
  ASSERT_TRUE(leaveFree(static_cast<unsigned long long>(st.st_blocks) * 512))
      << "could not leave exactly the copy's room free: " << freeBytes();

  Result r = sign({"-R", "volume/in/b.audit"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "<ts> error writing file: volume/in/b.audit: write volume/in/b.audit: no space left "
            "on device\n" +
                testing_support::SignSummary(1, 0));
  EXPECT_EQ(ReadFileText(Under(in, "b.audit")), text) << "not cut back to the original";
  EXPECT_EQ(ReadFileText(Under(in, "b.link")), text);
  EXPECT_EQ(ListTree(in), (std::vector<std::string>{"b.audit", "b.link"}));
}

// btrfs writes every changed block anew, so writing a file over in place
// needs as much room again as it overwrites, and a full disk fails that
// write midway. A hard-linked file signed there holds its old content or
// its new content afterwards, or a copy of the old content is kept beside
// it that the next run, with room again, puts back: never a mix.
class BtrfsImageFull : public DiskImageFull {
 protected:
  std::string fileSystem() const override { return "btrfs"; }
};

TEST_F(BtrfsImageFull, HardLinkedFileHoldsOldOrNewContent) {
#if !defined(__linux__)
  GTEST_SKIP() << "btrfs images are made on Linux";
#endif
  std::string text = kAudit;
  while (text.size() < (2 << 20)) text += "  info : \"" + std::string(100, 'x') + "\"\n";
  // The signed file, made elsewhere.
  WriteFileText(Under(dir_, "b.audit"), text);
  ASSERT_EQ(sign({"-R", "b.audit"}).status, 0);
  const std::string signedText = ReadFileText(Under(dir_, "b.audit"));

  const std::string in = Under(volume_, "in");
  ASSERT_EQ(::mkdir(in.c_str(), 0755), 0);
  WriteFileText(Under(in, "b.audit"), text);
  ASSERT_EQ(::link(Under(in, "b.audit").c_str(), Under(in, "b.link").c_str()), 0);
  // Room for the growth, not for the blocks written anew: a spacer that
  // goes once the rest is full.
  WriteFileText(Under(volume_, "spacer"), std::string(1 << 20, 's'));
  ::sync();
  fill();
  ASSERT_EQ(::unlink(Under(volume_, "spacer").c_str()), 0);
  ::sync();

  Result r = sign({"-R", "volume/in/b.audit"});
  EXPECT_EQ(r.status, 0);
  const std::string copy = Under(in, ".b.audit.sealwright-old");
  const bool kept = testing_support::Exists(copy);
  const std::string now = ReadFileText(Under(in, "b.audit"));
  EXPECT_EQ(ReadFileText(Under(in, "b.link")), now);
  if (kept) {
    EXPECT_EQ(ReadFileText(copy), text);
  } else {
    EXPECT_TRUE(now == text || now == signedText) << "a mix of old and new";
  }
  std::cout << "full btrfs: " << r.err << (kept ? "(a copy kept)\n" : "");

  // With room again, the next run ends with the signed file.
  ASSERT_EQ(::unlink(Under(volume_, "filler").c_str()), 0);
  Result next = sign({"-R", "volume/in/b.audit"});
  const std::string restored =
      kept ? "<ts> Restored file: volume/in/b.audit from volume/in/.b.audit.sealwright-old\n" : "";
  EXPECT_EQ(next.err, restored + (now == signedText && !kept
                                      ? "<ts>   - No change, not writing file: b.audit\n" +
                                            testing_support::SignSummary(1, 0)
                                      : "<ts> Signed file: volume/in/b.audit\n" +
                                            testing_support::SignSummary(1, 1)));
  EXPECT_EQ(ReadFileText(Under(in, "b.audit")), signedText);
  EXPECT_EQ(ReadFileText(Under(in, "b.link")), signedText);
  EXPECT_EQ(ListTree(in), (std::vector<std::string>{"b.audit", "b.link"}));
}

}  // namespace
}  // namespace reliability
