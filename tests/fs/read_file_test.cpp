// Bounded whole-file reading.
#include "fs/read_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "support/files.h"
#include "util/syserr.h"
#include "util/unique_fd.h"

namespace {

// Checks bounded and whole-file reads against scratch files, then the hand-over of a descriptor
// between owners. The read tests compare contents, error text and errno, and remove their scratch
// file before they finish. The descriptor test asks the kernel whether a number is still open, so
// its result doesn't rest on what the owner objects report.
TEST(ReadFileAtMost, BoundHoldsWhileReading) {
  struct Case {
    std::string name;
    std::string path;
    size_t limit;
    bool tooLarge;
  };
  const std::string ten = testing_support::ScratchFile("ten", "0123456789");
  // The limit is inclusive: ten bytes pass at 10 and fail at 9. /dev/zero never reaches end of
  // file, so that case ends only if the bound is applied during the read.
  const Case cases[] = {
      {"exactly the limit", ten, 10, false},
      {"one byte over", ten, 9, true},
      {"far below", ten, 1 << 20, false},
      {"endless device", "/dev/zero", 100000, true},
  };
  for (const Case& c : cases) {
    util::Result<util::Buffer> buf = fs::ReadFileAtMost(c.path, c.limit);
    if (c.tooLarge) {
      ASSERT_FALSE(buf.ok()) << c.name;
      EXPECT_EQ(buf.error().message(), util::SysError("read", c.path, EFBIG).message()) << c.name;
      EXPECT_EQ(buf.error().errnum(), EFBIG) << c.name;
    } else {
      ASSERT_TRUE(buf.ok()) << c.name << ": " << buf.error().message();
      EXPECT_EQ(buf->view(), "0123456789") << c.name;
    }
  }
  ::unlink(ten.c_str());
  util::Result<util::Buffer> missing = fs::ReadFileAtMost("no-such-file", 10);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), util::SysError("open", "no-such-file", ENOENT).message());
}

TEST(ReadFile, GivesTheBytesAndWhichFileTheyCameFrom) {
  // The explicit length 7 keeps the embedded NUL; without it the string would stop after "abc".
  const std::string path = testing_support::ScratchFile("bytes", std::string("abc\0def", 7));
  util::Result<fs::FileBytes> file = fs::ReadFile(path);
  ASSERT_TRUE(file.ok()) << file.error().message();
  EXPECT_EQ(file->bytes.view(), std::string_view("abc\0def", 7));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The extra parentheses stop the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_TRUE((file->id == fs::FileId{st.st_dev, st.st_ino}));
  ::unlink(path.c_str());

  util::Result<fs::FileBytes> missing = fs::ReadFile(path);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "open " + path + ": no such file or directory");
  EXPECT_EQ(missing.error().errnum(), ENOENT);
}

}  // namespace

namespace {

// The descriptor is closed exactly once, by whoever owns it last.
TEST(UniqueFd, ClosesOnceByItsLastOwner) {
  // F_GETFD changes nothing and fails on a closed descriptor.
  auto isOpen = [](int fd) { return fcntl(fd, F_GETFD) != -1; };
  int raw = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    util::UniqueFd a(raw);
    util::UniqueFd b(std::move(a));
    EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move): a moved-from owner holds none
    EXPECT_EQ(b.get(), raw);
    util::UniqueFd c;
    c = std::move(b);
    EXPECT_TRUE(isOpen(raw));
  }
  // This must run before the next open, which may reuse the lowest free number and make raw look
  // open again.
  EXPECT_FALSE(isOpen(raw));

  util::UniqueFd d(open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(d);
  const int kept = d.release();
  EXPECT_FALSE(d);
  EXPECT_TRUE(isOpen(kept));
  util::UniqueFd e(kept);
  EXPECT_EQ(e.Close(), 0);
  EXPECT_FALSE(e);
  EXPECT_FALSE(isOpen(kept));
  EXPECT_EQ(e.Close(), 0);  // nothing held: nothing closed
}

}  // namespace
