// Errors and results: what they hold and what wrapping keeps.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "pkg/util/error.h"
#include "pkg/util/result.h"
#include "pkg/util/syserr.h"

namespace {

TEST(Error, CarriesTheSystemErrorNumberThroughWrapping) {
  struct Case {
    const char* name;
    util::Error error;
    bool present;
    std::string message;
    int errnum;
  } cases[] = {
      {"absent", util::Error(), false, "", 0},
      {"plain", util::Error::New("bad input"), true, "bad input", 0},
      {"system", util::SysError("open", "/x", ENOENT), true, "open /x: no such file or directory",
       ENOENT},
      {"wrapped system", util::Error::Wrap("outer", util::SysError("read", "/y", EIO)), true,
       "outer: read /y: input/output error", EIO},
      {"wrapped plain", util::Error::Wrap("outer", util::Error::New("inner")), true, "outer: inner",
       0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<bool>(c.error), c.present) << c.name;
    EXPECT_EQ(c.error.message(), c.message) << c.name;
    EXPECT_EQ(c.error.errnum(), c.errnum) << c.name;
  }
}

TEST(Result, HoldsTheValueOrTheError) {
  util::Result<std::string> value = std::string("made");
  ASSERT_TRUE(value.ok());
  EXPECT_FALSE(value.error());
  EXPECT_EQ(*value, "made");
  EXPECT_EQ(value->size(), 4u);
  EXPECT_EQ(std::move(value).value(), "made");

  util::Result<std::string> failed = util::SysError("stat", "/z", EACCES);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "stat /z: permission denied");
  EXPECT_EQ(failed.error().errnum(), EACCES);

  // Move-only values move in and out.
  util::Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
  ASSERT_TRUE(owned.ok());
  std::unique_ptr<int> taken = *std::move(owned);
  EXPECT_EQ(*taken, 7);
}

TEST(ResultDeathTest, RefusesAnAbsentErrorAndAMissingValue) {
  EXPECT_DEATH({ util::Result<int> nothing{util::Error()}; }, "");
  util::Result<int> failed = util::Error::New("no value");
  EXPECT_DEATH({ (void)*failed; }, "");
  EXPECT_DEATH({ (void)failed.value(); }, "");
}

}  // namespace
