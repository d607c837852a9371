// Errors and results: what they hold and what wrapping keeps.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "util/error.h"
#include "util/result.h"
#include "util/syserr.h"

namespace {

// An errnum of 0 means that no system call failed. Wrap puts its text and ": " in front of the
// inner message and takes over the inner number: EIO under "outer" is still EIO, while a wrapped
// plain error stays at 0.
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

// A line keeps its paths apart, so that an output that escapes names can
// escape those and nothing else.
TEST(Error, RendersEachPathAsTheOutputShowsIt) {
  // The brackets stand in for an escaping function and show exactly which parts Render passes to
  // it. A path may itself contain ": ", as "p: q" does, so the path can't be found again by
  // splitting the message; the plain error "a: b" gets no brackets at all.
  auto bracket = [](std::string_view path) { return "[" + std::string(path) + "]"; };
  struct Case {
    const char* name;
    util::Error error;
    std::string message;
    std::string rendered;
    // After wrapping, these are those of the inner error: "invalid key" around a failed read of k
    // still gives "read" and "k".
    std::string op, path;
  } cases[] = {
      {"absent", util::Error(), "", "", "", ""},
      {"plain", util::Error::New("a: b"), "a: b", "a: b", "", ""},
      {"system", util::SysError("open", "p: q", ENOENT), "open p: q: no such file or directory",
       "open [p: q]: no such file or directory", "open", "p: q"},
      {"own reason", util::Error::OnPath("open", "x", "not a regular file"),
       "open x: not a regular file", "open [x]: not a regular file", "open", "x"},
      {"wrapped", util::Error::Wrap("invalid key", util::SysError("read", "k", EIO)),
       "invalid key: read k: input/output error", "invalid key: read [k]: input/output error",
       "read", "k"},
      {"wrapped on a path",
       util::Error::WrapOnPath("error writing file:", "o", util::SysError("open", "o", EACCES)),
       "error writing file: o: open o: permission denied",
       "error writing file: [o]: open [o]: permission denied", "open", "o"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message) << c.name;
    EXPECT_EQ(c.error.Render(bracket), c.rendered) << c.name;
    EXPECT_EQ(c.error.op(), c.op) << c.name;
    EXPECT_EQ(c.error.path(), c.path) << c.name;
  }
}

TEST(Result, HoldsTheValueOrTheError) {
  util::Result<std::string> value = std::string("made");
  ASSERT_TRUE(value.ok());
  // Asking a successful result for its error is allowed and gives the absent one, which tests as
  // false.
  EXPECT_FALSE(value.error());
  EXPECT_EQ(*value, "made");
  EXPECT_EQ(value->size(), 4u);
  // Calling value() on an rvalue may move the string out, so this has to stay the last use of
  // value.
  EXPECT_EQ(std::move(value).value(), "made");

  util::Result<std::string> failed = util::SysError("stat", "/z", EACCES);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "stat /z: permission denied");
  EXPECT_EQ(failed.error().errnum(), EACCES);

  // Move-only values move in and out.
  util::Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
  ASSERT_TRUE(owned.ok());
  // The dereference has to be on the moved result: a unique_ptr can't be copied out of an lvalue.
  std::unique_ptr<int> taken = *std::move(owned);
  EXPECT_EQ(*taken, 7);
}

// EXPECT_DEATH runs its statement in a child process, so failed is still usable for the second
// check. The empty pattern matches whatever is printed; only the death itself counts.
TEST(ResultDeathTest, RefusesAnAbsentErrorAndAMissingValue) {
  // A result made from an absent error would hold neither a value nor a reason, so constructing
  // one ends the process.
  EXPECT_DEATH({ util::Result<int> nothing{util::Error()}; }, "");
  util::Result<int> failed = util::Error::New("no value");
  EXPECT_DEATH({ (void)*failed; }, "");
  EXPECT_DEATH({ (void)failed.value(); }, "");
}

}  // namespace
