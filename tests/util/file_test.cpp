// Bounded whole-file reading.
#include "pkg/util/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pkg/util/syserr.h"
#include "tests/support/files.h"

namespace {

// The limit is inclusive: ten bytes pass with a limit of 10 and fail with 9. The device row never
// reaches an end of file, so only counting the bytes as they arrive can stop it, at 100001.
TEST(ReadFileAtMost, BoundHoldsWhileReading) {
  struct Case {
    std::string name;
    std::string path;
    size_t limit;
    bool tooLarge;
  };
  const std::string ten = testing_support::ScratchFile("ten", "0123456789");
  const Case cases[] = {
      {"exactly the limit", ten, 10, false},
      {"one byte over", ten, 9, true},
      {"far below", ten, 1 << 20, false},
      {"endless device", "/dev/zero", 100000, true},
  };
  for (const Case& c : cases) {
    util::Buffer buf;
    util::Error err = util::ReadFileAtMost(c.path, c.limit, &buf);
    if (c.tooLarge) {
      // Too much content is reported as a failed read with EFBIG, in the same form as a system
      // error.
      EXPECT_EQ(err.message(), util::SysError("read", c.path, EFBIG).message()) << c.name;
      // What was read stays for the caller to wipe: one byte beyond the limit.
      EXPECT_EQ(buf.size(), c.limit + 1) << c.name;
    } else {
      EXPECT_FALSE(err) << c.name << ": " << err.message();
      EXPECT_EQ(buf.view(), "0123456789") << c.name;
    }
  }
  ::unlink(ten.c_str());
  // A file that can't be opened is reported under "open", not "read".
  util::Buffer buf;
  EXPECT_EQ(util::ReadFileAtMost("no-such-file", 10, &buf).message(),
            util::SysError("open", "no-such-file", ENOENT).message());
}

}  // namespace
